#include "platform/window/XWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/LossCrashes.h"
#include "platform/window/XErrors.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::window {

namespace {

// The window whose map a window manager holds, asked for and not yet done.
unsigned long heldMap = 0;
std::chrono::steady_clock::time_point heldMapAsked;

void AskForMap(const XWindowHandles& x) {
  XMapRaised(x.display, x.window);
  XFlush(x.display);
  heldMap = x.window;
  heldMapAsked = std::chrono::steady_clock::now();
}

std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

bool Mapped(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  const bool mapped = XGetWindowAttributes(x.display, x.window, &attributes) && attributes.map_state != IsUnmapped;
  if (mapped && heldMap == x.window) heldMap = 0;
  return mapped;
}

// IsViewable: mapped, and so is every window it stands in (a window
// manager's frame); IsUnviewable: mapped in a window not shown; IsUnmapped.
int MapState(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x.display, x.window, &attributes) ? attributes.map_state : IsUnmapped;
}

bool Viewable(const XWindowHandles& x) { return MapState(x) == IsViewable; }

// The log tells why the start took the bound longer, or why a window never came.
void TellMapHeld(const XWindowHandles& x, std::chrono::milliseconds bound) {
  Diagnostic("the window manager holds the map of window " + Hex(x.window) + " past " + std::to_string(bound.count()) +
             " ms: the player goes on, and the window shows once it is mapped");
}

// Until the connection has more to read, the bound is reached or a signal comes.
void WaitForTheServer(const XWindowHandles& x, std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd connection{ConnectionNumber(x.display), POLLIN, 0};
  poll(&connection, 1, static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 50)));
}

}  // namespace

std::optional<XWindowHandles> XWindowOf(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Other drivers would leave an error behind, which SDL's next failure should tell instead.
  if (!window || !driver || std::string_view(driver) != "x11") return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return XWindowHandles{info.info.x11.display, info.info.x11.window};
}

const XEvent* XEventOf(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return nullptr;
  return &event.syswm.msg->msg.x11.event;
}

bool MapWithin(SDL_Window* window, std::chrono::milliseconds bound) {
  const auto x = XWindowOf(window);
  if (!x || Mapped(*x)) return true;
  if (heldMap == x->window || CloseHasCome()) return false;
  AskForMap(*x);
  // Each pass reads what the server sent into the queue, for SDL's pump.
  for (const auto deadline = std::chrono::steady_clock::now() + bound; !Mapped(*x);) {
    if (IsXWindowLost(window)) return false;
    if (CloseHasCome()) {
      WithdrawHeldMap(window);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      TellMapHeld(*x, bound);
      return false;
    }
    WaitForTheServer(*x, deadline);
  }
  return true;
}

void RemindOfHeldMap(SDL_Window* window, std::chrono::milliseconds bound) {
  const auto x = XWindowOf(window);
  if (!x || heldMap != x->window || std::chrono::steady_clock::now() - heldMapAsked < bound || Mapped(*x)) return;
  if (CloseHasCome()) return WithdrawHeldMap(window);
  AskForMap(*x);
}

void WithdrawHeldMap(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x || heldMap != x->window) return;
  XWithdrawWindow(x->display, x->window, DefaultScreen(x->display));
  XFlush(x->display);
  heldMap = 0;
}

bool XWindowStands(SDL_Window* window) {
  const auto x = XWindowOf(window);
  Window root = 0;
  int left = 0, top = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  return !x || XGetGeometry(x->display, x->window, &root, &left, &top, &width, &height, &border, &depth) != 0;
}

void CatchUpWithServer(SDL_Window* window) {
  if (const auto x = XWindowOf(window)) XSync(x->display, False);
}

namespace {

// Whether SDL will draw into the window through OpenGL: its first renderer
// is OpenGL unless one is named.
bool DrawnThroughOpenGl() {
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return !driver || *driver == '\0' || std::string_view(driver) == "opengl";
}

}  // namespace

SDL_Window* CreateHiddenWindow(const char* title, int width, int height) {
  const auto create = [&](Uint32 flags) {
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            SDL_WINDOW_HIDDEN | flags);
  };
  SDL_Window* window = DrawnThroughOpenGl() ? create(SDL_WINDOW_OPENGL) : nullptr;
  if (!window) window = create(0);  // a display without OpenGL
  NoteDisplayConnection(window);
  return window;
}

SDL_Renderer* CreateRenderer(SDL_Window* window, std::uint32_t flags) {
  const auto before = XWindowOf(window);
  // SDL's OpenGL set-up reads the attributes of the window it draws into and
  // uses them unchecked: a window another client destroyed would crash it.
  if (!XWindowStands(window)) {
    SDL_SetError("another program destroyed the window");
    return nullptr;
  }
  const bool mapHeld = before && heldMap == before->window;
  WithdrawHeldMap(window);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // A window made anew has SDL's own title and no map asked for.
  WriteWindowName(window);
  if (const auto after = XWindowOf(window); mapHeld && after) AskForMap(*after);
  return renderer;
}

void WriteWindowName(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x) return;
  char* title = const_cast<char*>(SDL_GetWindowTitle(window));
  XTextProperty name{};
  // A positive result counts characters no charset could hold, written as the default character.
  if (Xutf8TextListToTextProperty(x->display, &title, 1, XStdICCTextStyle, &name) < Success) return;
  XSetWMName(x->display, x->window, &name);
  XFree(name.value);
  XFlush(x->display);
}

unsigned long TopLevelOf(_XDisplay* display, unsigned long window) {
  const Window rootWindow = DefaultRootWindow(display);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  while (window && window != rootWindow && XQueryTree(display, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == rootWindow) return window;
    window = parent;
  }
  return window;
}

namespace {

std::optional<ScreenPoint> CornerOnScreen(const XWindowHandles& x) {
  Window child = 0;
  int screenX = 0, screenY = 0;
  if (!XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &screenX, &screenY, &child))
    return std::nullopt;
  return ScreenPoint{screenX, screenY};
}

}  // namespace

std::optional<ScreenPoint> ClientCornerOnScreen(SDL_Window* window) {
  const auto x = XWindowOf(window);
  return x ? CornerOnScreen(*x) : std::nullopt;
}

std::optional<FrameBorders> MeasureFrameBorders(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x || !Mapped(*x)) return std::nullopt;
  const Window topLevel = TopLevelOf(x->display, x->window);
  XWindowAttributes client{}, frame{};
  int inFrameX = 0, inFrameY = 0;
  Window child = 0;
  // Measured inside the frame, so that a move of the frame between the asks
  // (the user's, as the window is looked at) reads as no change of borders.
  if (!XGetWindowAttributes(x->display, x->window, &client) || !XGetWindowAttributes(x->display, topLevel, &frame) ||
      !XTranslateCoordinates(x->display, x->window, topLevel, 0, 0, &inFrameX, &inFrameY, &child))
    return std::nullopt;
  // A window's place is its border's outer corner; its size leaves the border out.
  const int left = frame.border_width + inFrameX, top = frame.border_width + inFrameY;
  return FrameBorders{left, top, frame.width + 2 * frame.border_width - left - client.width,
                      frame.height + 2 * frame.border_width - top - client.height};
}

// One move of the client area's corner to a place. Each ask puts the
// frame's corner where it would hold the client area at the place, as the
// window's gravity (north-west) has it; the first with the frame the window
// has now, each next one less the difference the last made. Three settle
// any offset a window manager keeps to.
class ClientAreaMove {
 public:
  // A client area already at the place asks nothing: the move is over.
  ClientAreaMove(const XWindowHandles& x, ScreenPoint place, const FrameBorders& borders, ScreenPoint corner,
                 std::chrono::milliseconds bound)
      : m_x(x), m_place(place), m_frame{place.x - borders.left, place.y - borders.top}, m_bound(bound) {
    if (corner != place) Ask(corner);
  }

  ScreenPoint Place() const { return m_place; }

  // A ConfigureNotify that answers the last ask: the window manager's
  // (synthetic, which tells the client area's place on the screen) or the
  // server's. One that puts the client area at the place ends the move,
  // however soon the user moves the window on.
  void Note(const XEvent& event) {
    const XConfigureEvent& configure = event.xconfigure;
    if (event.type != ConfigureNotify || configure.window != m_x.window || event.xany.serial < m_askedSerial) return;
    Answered();
    if (configure.send_event && ScreenPoint{configure.x, configure.y} == m_place) m_reached = true;
  }

  // True once the move is over: the client area stands at its place, the
  // asks are used up, no answer to the last came within the bound, or the
  // window is gone. Once at its place, the window is the user's: a move
  // after that is not undone. The window manager may answer first, or move
  // the frame in steps: a corner not at the place is asked again only once
  // it has stood still.
  bool Over() {
    const auto corner = CornerOnScreen(m_x);
    if (!corner || *corner == m_place || m_reached) return true;
    if (*corner != m_last) {
      m_last = *corner;
      Answered();
    }
    if (Clock::now() < m_still) return false;
    if (!m_answered || m_asks == kAsks) return true;
    m_frame = {m_frame.x + m_place.x - corner->x, m_frame.y + m_place.y - corner->y};
    Ask(*corner);
    return false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kAsks = 3;
  static constexpr std::chrono::milliseconds kStill{150};

  void Ask(ScreenPoint corner) {
    ++m_asks;
    m_last = corner;
    m_answered = false;
    m_askedSerial = NextRequest(m_x.display);
    XMoveWindow(m_x.display, m_x.window, m_frame.x, m_frame.y);
    XFlush(m_x.display);
    // A window that never stands still is not waited for past the bound either.
    m_giveUp = m_still = Clock::now() + m_bound;
  }

  void Answered() {
    m_answered = true;
    m_still = std::min(m_giveUp, Clock::now() + kStill);
  }

  XWindowHandles m_x;
  ScreenPoint m_place;
  ScreenPoint m_frame;  // the frame's corner last asked for
  std::chrono::milliseconds m_bound;
  int m_asks = 0;
  unsigned long m_askedSerial = 0;  // the last ask's request
  ScreenPoint m_last;               // the client area's corner last seen
  bool m_answered = false;          // the window manager has answered the last ask, or moved the window
  bool m_reached = false;           // the window manager told the client area at the place
  Clock::time_point m_giveUp, m_still;
};

namespace {

// The size a window of fixed size keeps, as its size hints fix it; none
// for a window that may change size.
std::optional<ClientSize> FixedSize(const XWindowHandles& x) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(x.display, x.window, &hints, &supplied)) return std::nullopt;
  const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
                     hints.min_height == hints.max_height;
  return fixed ? std::optional(ClientSize{hints.min_width, hints.min_height}) : std::nullopt;
}

// The window's _NET_WM_STATE.
std::vector<Atom> States(const XWindowHandles& x) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> states;
  if (XGetWindowProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    states.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return states;
}

WindowSizing SizingOf(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(x.display, x.window, &attributes);
  const std::vector<Atom> states = States(x);
  const auto has = [&](const char* state) {
    return std::find(states.begin(), states.end(), XInternAtom(x.display, state, False)) != states.end();
  };
  return {{attributes.width, attributes.height},
          has("_NET_WM_STATE_MAXIMIZED_VERT") || has("_NET_WM_STATE_MAXIMIZED_HORZ"),
          has("_NET_WM_STATE_FULLSCREEN"),
          FixedSize(x)};
}

// Asks the window manager to take states away, as an application does.
void DropStates(const XWindowHandles& x, const char* state, const char* other = nullptr) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x.window;
  event.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x.display, state, False));
  event.xclient.data.l[2] = other ? static_cast<long>(XInternAtom(x.display, other, False)) : 0;
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// A window of fixed size asks for its own size back: maximised, or sized
// otherwise. Full screen at its own size is the player's own.
void AskForOwnSize(const XWindowHandles& x, const WindowSizing& sizing) {
  if (!sizing.fixed) return;
  if (sizing.maximised) DropStates(x, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  if (sizing.size != *sizing.fixed) {
    DropStates(x, "_NET_WM_STATE_FULLSCREEN");
    XResizeWindow(x.display, x.window, static_cast<unsigned>(sizing.fixed->width),
                  static_cast<unsigned>(sizing.fixed->height));
  }
  XFlush(x.display);
}

}  // namespace

ClientAreaPlace::ClientAreaPlace(SDL_Window* window)
    : m_window(window),
      m_events(RegisterSdlEventHandler([this](const SDL_Event& event) { Note(event); })),
      m_turns(RegisterTurnTask([this] { Turn(); })) {
  // The frame's coming and the moves' answers are X events of the window.
  if (XWindowOf(window)) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

ClientAreaPlace::~ClientAreaPlace() = default;

void ClientAreaPlace::MoveTo(ScreenPoint place, std::chrono::milliseconds bound) { Keep(place, {}, bound); }

void ClientAreaPlace::Keep(ScreenPoint place, Hold hold, std::chrono::milliseconds bound) {
  m_place = place;
  m_hold = std::move(hold);
  m_bound = bound;
  Apply();
}

ScreenPoint ClientAreaPlace::Held(const std::optional<FrameBorders>& borders) const {
  return m_hold ? m_hold(*m_place, borders.value_or(FrameBorders{})) : *m_place;
}

// A window not shown yet is put at the place as it stands, and put there
// again once it shows, when the frame around it is known.
void ClientAreaPlace::Apply() {
  m_move.reset();
  m_settledFrame = 0;
  const auto x = XWindowOf(m_window);
  const auto borders = MeasureFrameBorders(m_window);
  const ScreenPoint place = Held(borders);
  const auto corner = x ? CornerOnScreen(*x) : std::nullopt;
  if (!borders || !corner) {
    SDL_SetWindowPosition(m_window, place.x, place.y);
    if (x) Follow(*x);
    m_frameToLookFor = x.has_value();
    return;
  }
  m_move = std::make_unique<ClientAreaMove>(*x, place, *borders, *corner, m_bound);
}

std::optional<ScreenPoint> ClientAreaPlace::Coming() const {
  if (m_move) return m_move->Place();
  if (m_frameToLookFor && m_place) return Held(MeasureFrameBorders(m_window));
  return m_place && SizedByOthers() ? m_place : std::nullopt;
}

namespace {

// The events by which a window's place, size or frame change; a window
// manager's maximise or full screen sizes the window as well.
bool MayMoveOrSize(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
    case ReparentNotify:
    case MapNotify:
    case UnmapNotify:
    case GravityNotify:
      return true;
    default:
      return false;
  }
}

}  // namespace

// SDL passes over the reparent and the map that follow an unmap (a window
// manager framing a window shown), so the frame is looked for once the
// window is mapped again.
void ClientAreaPlace::Note(const SDL_Event& event) {
  const XEvent* xevent = XEventOf(event);
  const auto x = XWindowOf(m_window);
  if (!xevent || !x) return;
  // The frame's moves and the window's own are looked at on the next turn;
  // keys and the pointer's motion ask the server nothing.
  const bool ofTheWindow = xevent->xany.window == x->window;
  if ((ofTheWindow || xevent->xany.window == m_settledFrame) && MayMoveOrSize(*xevent)) m_watchDue = true;
  if (!ofTheWindow) return;
  Follow(*x);
  if (m_move) m_move->Note(*xevent);
  if (xevent->type == ReparentNotify) m_framed = xevent->xreparent.parent != DefaultRootWindow(x->display);
  if (xevent->type == UnmapNotify && !m_framed) m_frameToLookFor = true;
}

// A window made anew (a renderer that needs another kind) starts unmapped on the root window.
void ClientAreaPlace::Follow(const XWindowHandles& x) {
  if (m_xWindow == x.window) return;
  m_xWindow = x.window;
  m_framed = m_frameToLookFor = m_sized = false;
  m_settledFrame = 0;
  m_sizeAsks = 0;
  m_sizingAsked.reset();
}

// A window the window manager maximises or makes full screen during a move
// stands where it puts it: the move ends there, and the watch puts the
// window back once it has its own size again.
void ClientAreaPlace::Turn() {
  if (m_frameToLookFor) LookForFrame();
  if (m_move && ((m_watchDue && SizedByOthers()) || m_move->Over())) {
    m_move.reset();
    Settle();
  }
  if (!m_move && !m_frameToLookFor && std::exchange(m_watchDue, false)) Watch();
}

bool ClientAreaPlace::SizedByOthers() const {
  const auto x = XWindowOf(m_window);
  return x && SizingOf(*x).ByOthers();
}

// A frame's moves come to the client as a window manager tells them, which
// not every one does: the frame's own are heard as well.
void ClientAreaPlace::Settle() {
  const auto x = XWindowOf(m_window);
  m_settledFrame = x ? TopLevelOf(x->display, x->window) : 0;
  m_settledBorders = MeasureFrameBorders(m_window);
  if (x && m_settledFrame != x->window) XSelectInput(x->display, m_settledFrame, StructureNotifyMask);
}

// Once the window has stood at its place, the place it is moved to in the
// same frame is the user's, kept from then on. A frame that comes anew (a
// window manager restarted or replaced) or changes its borders is the
// window manager's doing: the client area goes back to the place kept. A
// window the window manager sized stands where it puts it, one of fixed
// size asks for its own size back, and each goes back to the place kept
// once it has its own size again.
void ClientAreaPlace::Watch() {
  const auto x = XWindowOf(m_window);
  if (!x) return;
  // Framed anew, its frame not shown yet: SDL passes over the map that
  // follows an unmap, so the frame is looked for until it shows. A window
  // unmapped (hidden, minimised) is watched again at its own map.
  if (const int state = MapState(*x); state != IsViewable) {
    m_frameToLookFor = state == IsUnviewable;
    return;
  }
  const unsigned long frame = TopLevelOf(x->display, x->window);
  const auto corner = CornerOnScreen(*x);
  if (const WindowSizing sizing = SizingOf(*x); sizing.ByOthers()) {
    m_sized = true;
    // Asked again as the window manager goes on sizing it, not for ever.
    if (m_sizeAsks < kSizeAsks && sizing != m_sizingAsked) {
      ++m_sizeAsks;
      m_sizingAsked = sizing;
      AskForOwnSize(*x, sizing);
    }
    return;
  }
  const auto borders = MeasureFrameBorders(m_window);
  // A frame that does not hold the client area is shown in passing (the
  // animation of a minimise or a restore): no place is read off it.
  if (borders && !borders->HoldTheClientArea()) return;
  m_sizeAsks = 0;
  m_sizingAsked.reset();
  const bool resized = std::exchange(m_sized, false);
  if (!corner || resized || frame != m_settledFrame || borders != m_settledBorders)
    return m_place ? Apply() : Settle();
  if (frame == TopLevelOf(x->display, x->window)) m_place = *corner;
}

// The frame is known once the window shows: a window manager maps its frame
// last, when it has placed it.
void ClientAreaPlace::LookForFrame() {
  const auto x = XWindowOf(m_window);
  if (!x || !Viewable(*x)) return;
  m_frameToLookFor = false;
  m_framed = TopLevelOf(x->display, x->window) != x->window;
  // A maximised or full-screen window stands where the window manager puts
  // it, until it has its own size again.
  m_sized = SizingOf(*x).ByOthers();
  m_watchDue = m_sized;
  if (m_sized) return;
  if (m_place)
    Apply();
  else
    Settle();
}

bool IsCloseOfAWindowMadeAnew(const SDL_Event& event, SDL_Window* window) {
  const XEvent* xevent = XEventOf(event);
  if (!xevent) return false;
  const XClientMessageEvent& message = xevent->xclient;
  const auto x = XWindowOf(window);
  if (!x || message.type != ClientMessage || message.window == x->window || message.format != 32) return false;
  return message.message_type == XInternAtom(x->display, "WM_PROTOCOLS", True) &&
         static_cast<Atom>(message.data.l[0]) == XInternAtom(x->display, "WM_DELETE_WINDOW", True);
}

}  // namespace platform::window
