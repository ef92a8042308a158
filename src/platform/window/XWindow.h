#pragma once
// The X side of SDL's windows, where SDL drives them through X11: what SDL
// leaves undone or wrong there. Main thread only; on any other video driver
// these do nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/MainThread.h"

struct SDL_Window;
union SDL_Event;
struct SDL_Renderer;
struct _XDisplay;
union _XEvent;

namespace platform::window {

struct XWindowHandles {
  _XDisplay* display = nullptr;
  unsigned long window = 0;
};
// The X display and window of an SDL window; none unless SDL drives it through X11.
std::optional<XWindowHandles> XWindowOf(SDL_Window* window);
// The X event an SDL window-manager event carries; null for any other event.
const _XEvent* XEventOf(const SDL_Event& event);

// Asks for the window's map as SDL's show does, but waits for it at most
// `bound`: a window manager that holds the map (one starting, or busy) would
// hold the player for ever. True once it is mapped; false when it is not by
// then, and at once while a map asked for before is still held (the window
// manager maps it later, and SDL learns of it from the map's event). Once a
// close has come (CloseHasCome) no map is asked, and one still held is
// taken back; nor is a window another client destroyed waited for.
bool MapWithin(SDL_Window* window, std::chrono::milliseconds bound);
// Asks again for a map held longer than `bound` since it was last asked
// for: a window manager may have put the request aside unheard, and sleep
// until some other request wakes it. Not once a close has come.
void RemindOfHeldMap(SDL_Window* window, std::chrono::milliseconds bound);
// Takes back a map still held, so that the window stays hidden: it is
// withdrawn as the conventions between clients and window managers have it
// (unmapped, and the window manager told). Whatever its client does, a
// window destroyed while twm still holds its map stalls twm (tests/README.md).
void WithdrawHeldMap(SDL_Window* window);

// Whether the window still stands, asked of the X server: false for one
// another client destroyed (which the error of the asking marks lost, XErrors.h).
bool XWindowStands(SDL_Window* window);

// Waits until the X server has handled every request of the window's
// connection: what it sent before (a close from the desktop) is then in the
// queue for SDL's next pump.
void CatchUpWithServer(SDL_Window* window);

// A hidden window of SDL's, made with what the renderer SDL will choose needs
// (OpenGL), so that making the renderer does not make the window anew: a
// window SDL makes anew is one other clients can find and destroy just as
// SDL's OpenGL set-up reads it unchecked. Null when SDL makes none.
SDL_Window* CreateHiddenWindow(const char* title, int width, int height);

// SDL_CreateRenderer, else SDL's software renderer; null when neither can be
// made, and for a window another client destroyed. Making one may still make
// the window anew (a renderer named that needs another kind of window): a
// map held for the window that goes is taken back from it and asked for the
// one that comes, and the new window's name is written as WriteWindowName
// does. Other clients are never held meanwhile: one that destroys the window
// in the moment between the check and SDL's OpenGL set-up crashes it still.
SDL_Renderer* CreateRenderer(SDL_Window* window, std::uint32_t flags);

// Writes the window's title into WM_NAME as the old text conventions have
// it (Latin-1, else compound text): SDL puts the UTF-8 bytes there marked as
// Latin-1, which a window manager or tool that reads only WM_NAME shows as
// garbage. _NET_WM_NAME, SDL's own, is right and stays.
void WriteWindowName(SDL_Window* window);

// The child of the root window that holds `window`: a window manager's
// frame around it, or the window itself without one.
unsigned long TopLevelOf(_XDisplay* display, unsigned long window);

// A point of the screen, in the root window's dots.
struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
// A frame's thickness on each side.
struct FrameBorders {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameBorders&) const = default;
  bool HoldTheClientArea() const { return left >= 0 && top >= 0 && right >= 0 && bottom >= 0; }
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

// The client area's corner on the screen, read from the X server (SDL's own
// idea of it misses a frame moved without a synthetic ConfigureNotify).
std::optional<ScreenPoint> ClientCornerOnScreen(SDL_Window* window);
// The frame a window manager put around the mapped window, on each side,
// measured from the window's place in its frame: twm and others tell it
// nowhere (no _NET_FRAME_EXTENTS). None while the window is not mapped.
std::optional<FrameBorders> MeasureFrameBorders(SDL_Window* window);
class ClientAreaMove;

// The client area's place on the screen, as the player puts it and keeps it
// through what window managers do with the window's frame. Moves are asked
// and their answers watched on the main thread's turns: neither the caller
// nor the game's frames wait for a window manager. Main thread only.
class ClientAreaPlace {
 public:
  explicit ClientAreaPlace(SDL_Window* window);
  ~ClientAreaPlace();
  ClientAreaPlace(const ClientAreaPlace&) = delete;
  ClientAreaPlace& operator=(const ClientAreaPlace&) = delete;

  // The place the client area takes for the place asked, given the frame
  // around it (all 0 while none is known).
  using Hold = std::function<ScreenPoint(ScreenPoint asked, const FrameBorders& frame)>;

  // Puts the client area's corner at `place`. A window manager that puts
  // the frame's corner where the client asked (twm), or adds an offset of
  // its own, is asked again less the difference it made once the window
  // stands still; an ask that no answer follows within `bound` ends the
  // move. A move takes the place of one still going on, and of a hold.
  void MoveTo(ScreenPoint place, std::chrono::milliseconds bound);
  // Puts the client area at `place` as `hold` has it, now and each time the
  // frame around the window becomes known again: once it is shown, and
  // when a window manager frames it anew.
  void Keep(ScreenPoint place, Hold hold, std::chrono::milliseconds bound);
  // The place the client area is being put at: a move going on, a frame
  // that may be coming, which the client area goes back from, or the place
  // kept while the window manager has sized the window. None otherwise.
  std::optional<ScreenPoint> Coming() const;

 private:
  // A window manager started after the window was shown frames it as it
  // stands, which moves the client area by the frame's thickness: the
  // client area goes back to its place once the framed window shows.
  void Note(const SDL_Event& event);
  void Turn();
  void LookForFrame();
  // The place asked, as the hold has it with the frame there is (none known: no frame).
  ScreenPoint Held(const std::optional<FrameBorders>& borders) const;
  void Apply();
  void Follow(const XWindowHandles& x);
  void Watch();
  bool SizedByOthers() const;
  // The window stands where it was put: what moves it from here on is watched.
  void Settle();

  SDL_Window* m_window;
  std::chrono::milliseconds m_bound{0};
  std::optional<ScreenPoint> m_place;  // where the player last asked for the client area, or the user moved it
  Hold m_hold;
  unsigned long m_xWindow = 0;  // the X window the frame's state below is of
  bool m_framed = false;
  bool m_frameToLookFor = false;  // unmapped with no frame: a window manager may be framing it
  bool m_sized = false;           // maximised, full screen or sized otherwise by the window manager
  static constexpr int kSizeAsks = 3;
  int m_sizeAsks = 0;                         // asks for a window of fixed size's own size back since it was sized
  std::optional<WindowSizing> m_sizingAsked;  // how it was sized at the last
  unsigned long m_settledFrame = 0;           // the top level the window stood at its place in; 0 while it is put there
  std::optional<FrameBorders> m_settledBorders;  // that frame's borders then
  bool m_watchDue = false;                       // an event of the window or its frame came since it was last looked at
  std::unique_ptr<ClientAreaMove> m_move;
  TurnRegistration m_events;
  TurnRegistration m_turns;
};

// Whether the event is the desktop's close (WM_DELETE_WINDOW) that came to
// an X window SDL has since made anew for the window (a renderer that needs
// another kind of window): SDL passes over what comes to a window it no
// longer has, and the close would be lost. Needs SDL_SYSWMEVENT enabled.
bool IsCloseOfAWindowMadeAnew(const SDL_Event& event, SDL_Window* window);

}  // namespace platform::window
