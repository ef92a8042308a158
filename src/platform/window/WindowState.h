#pragma once
// The game window's place, size and frame as the X server tells them, and
// the record of them that the place's watch keeps from the window's events:
// each fact about the window read one way. Main thread only; on any other
// video driver there is nothing to read.
#include <algorithm>
#include <optional>

#include "platform/window/XWindow.h"

namespace platform::window {

// A point of the screen, in the root window's dots.
struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
// How far the client area stands from `place`, along the axis it is further on.
int DistanceOff(ScreenPoint corner, ScreenPoint place);

// A frame's thickness on each side.
struct FrameBorders {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameBorders&) const = default;
  int Widest() const { return std::max({left, top, right, bottom}); }
  // The client area stands at the same place in both: a frame that only
  // grows or shrinks past it (sized with it) moves it nowhere.
  bool PlaceTheClientAlike(const FrameBorders& other) const { return left == other.left && top == other.top; }
};

// Further from `place` than the frame's thickness puts the client area from
// where a window manager was asked to put it: not the window manager's doing.
// One that takes the frame's corner asked for the client area's may then
// put its frame past it (twm's title bar counts twice): twice the frame's
// widest side is its doing at most.
bool BeyondTheFrame(ScreenPoint corner, ScreenPoint place, const FrameBorders& frame);

// The frame a window manager put around the mapped window (its top-level
// window): its borders as measured from the window's place in it, which twm
// and others tell nowhere, and the part of them it shows, as it tells it
// (_NET_FRAME_EXTENTS), which is what it places by the window's gravity and
// keeps on the screen: metacity's frame also has borders that show nothing
// and only take the pointer. The measured borders where none are told.
struct Frame {
  unsigned long window = 0;
  FrameBorders measured, shown;
  bool operator==(const Frame&) const = default;
  // The client area stands inside it, and, in the frame that held it
  // `before`, so does the part that shows nothing: a frame shown in passing
  // (an animation's, or one the window manager has not yet sized back
  // around the client area) measures otherwise than it tells, however wide.
  bool HoldsTheClientArea(const std::optional<Frame>& before) const;
};

struct ClientSize {
  int width = 0, height = 0;
  bool operator==(const ClientSize&) const = default;
};
// How the window is sized: its size, the window manager's states that size
// it, and the size its hints fix it at (none when it may change size).
struct WindowSizing {
  ClientSize size;
  bool maximised = false, fullScreen = false;
  std::optional<ClientSize> fixed;
  bool operator==(const WindowSizing&) const = default;
  // Maximised, full screen, or of fixed size at another size: the window
  // manager (or another program) sized it, and it stands where they put it.
  bool ByOthers() const { return maximised || fullScreen || (fixed && size != *fixed); }
};

// The window as the player knows it, kept from the X events of the window
// and its frame on the main thread's turns, and read by everyone else
// instead of asking the server.
struct WindowState {
  // The user's place: where the client area last stood in a frame that
  // holds it, or where the player is putting it. None before it is known.
  std::optional<ScreenPoint> place;
  // The size the player or the user gave the client area: what a maximise
  // or full screen sized it from.
  ClientSize ownSize;
  WindowSizing sizing;  // as last read
  // Mapped (shown, though perhaps in a frame not shown yet), and held
  // minimised by the window manager, as last read.
  bool mapped = false;
  bool minimised = false;
};

// The client area's corner on the screen, read from the X server (SDL's own
// idea of it misses a frame moved without a synthetic ConfigureNotify).
std::optional<ScreenPoint> CornerOnScreen(const XWindowHandles& x);
// The frame around the window as it is now. None while the window is not mapped.
std::optional<Frame> ReadFrame(SDL_Window* window);
// The borders of the frame `topLevel` around the window, measured from the
// window's place in it, shown or not.
std::optional<FrameBorders> MeasureFrameBorders(const XWindowHandles& x, unsigned long topLevel);
// How the window is sized now.
WindowSizing SizingOf(const XWindowHandles& x);
// Whether the window manager shows the window shaded: its frame's title bar only.
bool Shaded(const XWindowHandles& x);
// IsViewable: mapped, and so is every window it stands in (a window
// manager's frame); IsUnviewable: mapped in a window not shown; IsUnmapped.
int MapState(const XWindowHandles& x);
// Whether events of the window's map, frame or place wait in the queue, not
// yet handed on: its record lags behind what the server answers now.
bool StructureEventsQueued(const XWindowHandles& x);
// What a window manager tells of a window it does not show: in WM_STATE,
// which every one keeps, and in _NET_WM_STATE, where it tells states.
struct HiddenSigns {
  bool statesTold = false;  // it names the hidden state among those it tells (_NET_SUPPORTED)
  bool iconic = false, hidden = false, shaded = false;
};
// Whether the window is minimised. Where the window manager tells states,
// hidden and not shaded: iconic alone is a window on another workspace or
// shaded (openbox, metacity, fluxbox), and metacity tells a shaded window
// hidden too. Without one (twm, none), iconic.
bool MinimisedBy(const HiddenSigns& signs);
// Whether the window manager holds the window minimised now.
bool HeldMinimised(const XWindowHandles& x);
// Whether a window manager runs that tells it maximises windows
// (_NET_SUPPORTED): without one (none, or twm) a maximise asked never
// comes. Off X, SDL's own maximise stands in for one.
bool WindowManagerMaximises(SDL_Window* window);
// A window of fixed size asks for its own size back: maximised, or sized
// otherwise. Full screen at its own size is the player's own.
void AskForOwnSize(const XWindowHandles& x, const WindowSizing& sizing);

}  // namespace platform::window
