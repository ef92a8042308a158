/*
 * Reads the game window's place, frame, map state, sizing and window-manager states straight from
 * the X server, and asks the window manager to drop states. Most reads go through
 * XGetWindowAttributes, XTranslateCoordinates and PropertyItems, and each failed read yields an
 * empty or default answer rather than an error. A Frame pairs borders measured from the window's
 * place in its top-level window with the borders _NET_FRAME_EXTENTS tells, clamped to the measured
 * ones. HeldMinimised and SizingOf turn WM_STATE and _NET_WM_STATE into the HiddenSigns and
 * WindowSizing that callers compare. AskForOwnSize sends _NET_WM_STATE removals to the root, then
 * resizes and flushes.
 */
#include "platform/window/WindowState.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::window {

// The larger of the two axis distances: a corner at (100,50) and a place at (103,40) are 10 apart.
int DistanceOff(ScreenPoint corner, ScreenPoint place) {
  return std::max(std::abs(corner.x - place.x), std::abs(corner.y - place.y));
}

bool BeyondTheFrame(ScreenPoint corner, ScreenPoint place, const FrameBorders& frame) {
  // With a widest side of 20, only a distance above 40 counts as beyond the frame.
  return DistanceOff(corner, place) > 2 * frame.Widest();
}

bool Frame::HoldsTheClientArea(const std::optional<Frame>& before) const {
  // The hidden part of each side is the measured border less the shown one: measured {10,30,10,10}
  // and shown {5,25,5,5} hide {5,5,5,5}.
  const auto hidden = [](const Frame& frame) {
    const FrameBorders& m = frame.measured;
    const FrameBorders& s = frame.shown;
    return FrameBorders{m.left - s.left, m.top - s.top, m.right - s.right, m.bottom - s.bottom};
  };
  const bool inside = std::min({measured.left, measured.top, measured.right, measured.bottom}) >= 0;
  // A negative measured side puts the client area outside the frame. A first read, or a read of
  // another frame window, has nothing to compare against, so it holds.
  return inside && (!before || before->window != window || hidden(*before) == hidden(*this));
}

std::optional<ScreenPoint> CornerOnScreen(const XWindowHandles& x) {
  Window child = 0;
  int screenX = 0, screenY = 0;
  // Translates the client's own origin (0,0) into root coordinates; a failed translation gives
  // none.
  if (!XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &screenX, &screenY, &child))
    return std::nullopt;
  return ScreenPoint{screenX, screenY};
}

std::optional<FrameBorders> MeasureFrameBorders(const XWindowHandles& x, unsigned long topLevel) {
  XWindowAttributes client{}, frame{};
  int inFrameX = 0, inFrameY = 0;
  Window child = 0;
  // Measured inside the frame, so that a move of the frame between the asks
  // (the user's, as the window is looked at) reads as no change of borders.
  if (!XGetWindowAttributes(x.display, x.window, &client) || !XGetWindowAttributes(x.display, topLevel, &frame) ||
      !XTranslateCoordinates(x.display, x.window, topLevel, 0, 0, &inFrameX, &inFrameY, &child))
    return std::nullopt;
  // A window's place is its border's outer corner; its size leaves the border out.
  const int left = frame.border_width + inFrameX, top = frame.border_width + inFrameY;
  // XTranslateCoordinates is relative to the inside of the frame's border, so the border width is
  // added to reach its outer corner. With border 0, a frame of 820x640 and a 800x600 client at
  // (10,30), the result is left 10, top 30, right 10, bottom 10.
  return FrameBorders{left, top, frame.width + 2 * frame.border_width - left - client.width,
                      frame.height + 2 * frame.border_width - top - client.height};
}

int MapState(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  // A failed query reads as IsUnmapped.
  return XGetWindowAttributes(x.display, x.window, &attributes) ? attributes.map_state : IsUnmapped;
}

bool StructureEventsQueued(const XWindowHandles& x) {
  std::pair<Window, bool> seen{x.window, false};
  // Xlib's queue is read through a test that takes nothing out of it.
  const auto note = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto& [window, queued] = *reinterpret_cast<std::pair<Window, bool>*>(arg);
    const int type = event->type;
    const bool structure =
        type == ConfigureNotify || type == MapNotify || type == UnmapNotify || type == ReparentNotify;
    queued = queued || (structure && event->xany.window == window);
    // Returning False always keeps the scan going over the whole queue and takes no event out; the
    // lambda only records a match in the pair.
    return False;
  };
  XEvent unused;
  XCheckIfEvent(x.display, &unused, note, reinterpret_cast<XPointer>(&seen));
  return seen.second;
}

namespace {

// The size a window of fixed size keeps, as its size hints fix it; none
// for a window that may change size.
std::optional<ClientSize> FixedSize(const XWindowHandles& x) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(x.display, x.window, &hints, &supplied)) return std::nullopt;
  // Fixed only when both minimum and maximum are supplied and equal on both axes; hints without
  // either flag allow resizing.
  const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
                     hints.min_height == hints.max_height;
  return fixed ? std::optional(ClientSize{hints.min_width, hints.min_height}) : std::nullopt;
}

// A window's property of 32-bit items (atoms, windows), `most` of them at most.
std::vector<unsigned long> PropertyItems(Display* display, Window window, const char* property, Atom type, long most) {
  Atom typeGot = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // `most` counts 32-bit units. A missing property, another type or another format leaves the list
  // empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, most, False, type, &typeGot,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // Xlib stores format-32 items as longs, so `count` unsigned longs are copied.
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

// The window's _NET_WM_STATE.
std::vector<Atom> States(const XWindowHandles& x) {
  return PropertyItems(x.display, x.window, "_NET_WM_STATE", XA_ATOM, 32);
}

bool Holds(const XWindowHandles& x, const std::vector<Atom>& states, const char* state) {
  return std::find(states.begin(), states.end(), XInternAtom(x.display, state, False)) != states.end();
}

// A window manager runs that names `state` among the states it tells (_NET_SUPPORTED).
bool WindowManagerTells(Display* display, const char* state) {
  const Window root = DefaultRootWindow(display);
  const std::vector<Atom> supported = PropertyItems(display, root, "_NET_SUPPORTED", XA_ATOM, 1024);
  // _NET_SUPPORTING_WM_CHECK on the root is required as well, so a _NET_SUPPORTED left on the root
  // with no window manager running tells nothing.
  return !PropertyItems(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty() &&
         std::find(supported.begin(), supported.end(), XInternAtom(display, state, False)) != supported.end();
}

}  // namespace

std::optional<Frame> ReadFrame(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x || !Mapped(*x)) return std::nullopt;
  const unsigned long topLevel = TopLevelOf(x->display, x->window);
  const auto measured = MeasureFrameBorders(*x, topLevel);
  if (!measured) return std::nullopt;
  // Shown starts equal to measured, which is what is returned when no extents are told.
  Frame frame{topLevel, *measured, *measured};
  const std::vector<unsigned long> told = PropertyItems(x->display, x->window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (told.size() != 4) return frame;
  // No side is shown wider than the frame is.
  const auto side = [](unsigned long shown, int measuredSide) {
    // The told value is clamped to INT_MAX before the cast, then to the measured side.
    return std::min(static_cast<int>(std::min<unsigned long>(shown, INT_MAX)), measuredSide);
  };
  // Told as left, right, top, bottom.
  frame.shown = {side(told[0], measured->left), side(told[2], measured->top), side(told[1], measured->right),
                 side(told[3], measured->bottom)};
  return frame;
}

// Where states are told, hidden and shaded reads as not minimised, and iconic is ignored;
// otherwise iconic alone decides.
bool MinimisedBy(const HiddenSigns& signs) { return signs.statesTold ? signs.hidden && !signs.shaded : signs.iconic; }

bool HeldMinimised(const XWindowHandles& x) {
  const Atom wmState = XInternAtom(x.display, "WM_STATE", False);
  // WM_STATE's property type is the WM_STATE atom itself, and its first item is the state.
  const std::vector<unsigned long> state = PropertyItems(x.display, x.window, "WM_STATE", wmState, 1);
  const std::vector<Atom> states = States(x);
  return MinimisedBy({WindowManagerTells(x.display, "_NET_WM_STATE_HIDDEN"), !state.empty() && state[0] == IconicState,
                      Holds(x, states, "_NET_WM_STATE_HIDDEN"), Holds(x, states, "_NET_WM_STATE_SHADED")});
}

bool Shaded(const XWindowHandles& x) { return Holds(x, States(x), "_NET_WM_STATE_SHADED"); }

WindowSizing SizingOf(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  // A failed query leaves the size at the zero the attributes were initialised with.
  XGetWindowAttributes(x.display, x.window, &attributes);
  const std::vector<Atom> states = States(x);
  return {{attributes.width, attributes.height},
          Holds(x, states, "_NET_WM_STATE_MAXIMIZED_VERT") || Holds(x, states, "_NET_WM_STATE_MAXIMIZED_HORZ"),
          Holds(x, states, "_NET_WM_STATE_FULLSCREEN"),
          FixedSize(x)};
}

namespace {

// Asks the window manager to take states away, as an application does.
void DropStates(const XWindowHandles& x, const char* state, const char* other = nullptr) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x.window;
  event.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  // Per _NET_WM_STATE, l[0] is the action, l[1] and l[2] the states (0 for none) and l[3] the
  // source.
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x.display, state, False));
  event.xclient.data.l[2] = other ? static_cast<long>(XInternAtom(x.display, other, False)) : 0;
  event.xclient.data.l[3] = 1;  // from an application
  // Sent to the root with the substructure masks, where the window manager listens for such
  // requests.
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

bool WindowManagerMaximises(SDL_Window* window) {
  const auto x = XWindowOf(window);
  // Off X there are no handles, and the answer is true so that SDL's own maximise is used.
  return !x || WindowManagerTells(x->display, "_NET_WM_STATE_MAXIMIZED_VERT");
}

void AskForOwnSize(const XWindowHandles& x, const WindowSizing& sizing) {
  // Windows that may change size are left alone.
  if (!sizing.fixed) return;
  if (sizing.maximised) DropStates(x, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  // Only a size other than the fixed one drops full screen and resizes, so full screen at the
  // fixed size stays.
  if (sizing.size != *sizing.fixed) {
    DropStates(x, "_NET_WM_STATE_FULLSCREEN");
    XResizeWindow(x.display, x.window, static_cast<unsigned>(sizing.fixed->width),
                  static_cast<unsigned>(sizing.fixed->height));
  }
  // Flushed so the requests reach the server without waiting for the next flush.
  XFlush(x.display);
}

}  // namespace platform::window
