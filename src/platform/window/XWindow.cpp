#include "platform/window/XWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Diagnostics.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/XErrors.h"

// Last: Xlib defines macros that other headers must not see.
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

void CatchUpWithServer(SDL_Window* window) {
  if (const auto x = XWindowOf(window)) XSync(x->display, False);
}

SDL_Renderer* CreateRenderer(SDL_Window* window, std::uint32_t flags) {
  const auto before = XWindowOf(window);
  const bool held = before && heldMap == before->window;
  WithdrawHeldMap(window);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // A window made anew has SDL's own title and no map asked for.
  WriteWindowName(window);
  if (const auto after = XWindowOf(window); held && after) AskForMap(*after);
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

struct MoveAnswer {
  unsigned long window;
  unsigned long askedSerial;  // the move request's
  bool heard = false;
};

// Looks through the queue for a ConfigureNotify that answers the move, the
// window manager's (synthetic) or the server's, and leaves every event there for SDL.
Bool NoteMoveAnswer(Display*, XEvent* event, XPointer pointer) {
  auto& answer = *reinterpret_cast<MoveAnswer*>(pointer);
  if (event->type == ConfigureNotify && event->xconfigure.window == answer.window &&
      event->xany.serial >= answer.askedSerial)
    answer.heard = true;
  return False;
}

// Asks for the window's move, its frame's corner at `frame` as the window's
// gravity (north-west) has it, and waits for the window manager to carry it
// out: the client area's corner once it has stood still for a while since
// the window manager answered or moved it (some answer first, or move the
// frame in steps), or where it stands at the bound; none when the bound is
// reached with neither, or a close signal comes.
std::optional<ScreenPoint> Move(const XWindowHandles& x, ScreenPoint frame, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kStill = std::chrono::milliseconds(150);
  auto last = CornerOnScreen(x);
  MoveAnswer answer{x.window, NextRequest(x.display)};
  XMoveWindow(x.display, x.window, frame.x, frame.y);
  bool answered = false;  // the window manager has answered the move, or moved the window
  // A window that never stands still is not waited for past the bound either.
  const auto giveUp = Clock::now() + bound;
  for (auto deadline = giveUp; CloseSignalsCaught() == 0; WaitForTheServer(x, deadline)) {
    const bool heardBefore = answer.heard;
    XEvent unused;
    XCheckIfEvent(x.display, &unused, &NoteMoveAnswer, reinterpret_cast<XPointer>(&answer));
    const auto corner = CornerOnScreen(x);
    if (!corner) return std::nullopt;
    if (corner != last || answer.heard != heardBefore) {
      answered = true;
      deadline = std::min(giveUp, Clock::now() + kStill);
    }
    last = corner;
    if (Clock::now() >= deadline) return answered ? last : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScreenPoint> ClientCornerOnScreen(SDL_Window* window) {
  const auto x = XWindowOf(window);
  return x ? CornerOnScreen(*x) : std::nullopt;
}

std::optional<FrameBorders> MeasureFrameBorders(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x || !Mapped(*x)) return std::nullopt;
  const auto corner = CornerOnScreen(*x);
  XWindowAttributes client{}, frame{};
  if (!corner || !XGetWindowAttributes(x->display, x->window, &client) ||
      !XGetWindowAttributes(x->display, TopLevelOf(x->display, x->window), &frame))
    return std::nullopt;
  // A window's place is its border's outer corner; its size leaves the border out.
  const int frameRight = frame.x + frame.width + 2 * frame.border_width;
  const int frameBottom = frame.y + frame.height + 2 * frame.border_width;
  return FrameBorders{corner->x - frame.x, corner->y - frame.y, frameRight - (corner->x + client.width),
                      frameBottom - (corner->y + client.height)};
}

void MoveClientArea(SDL_Window* window, ScreenPoint place, std::chrono::milliseconds bound) {
  const auto x = XWindowOf(window);
  const auto borders = MeasureFrameBorders(window);
  if (!x || !borders) {
    SDL_SetWindowPosition(window, place.x, place.y);
    return;
  }
  // The first ask is where the frame that the window has now would be; each
  // next one less the difference the last made. Three settle any offset a
  // window manager keeps to.
  ScreenPoint frame{place.x - borders->left, place.y - borders->top};
  auto corner = CornerOnScreen(*x);
  for (int asks = 0; asks < 3 && corner && *corner != place; ++asks) {
    corner = Move(*x, frame, bound);
    if (corner) frame = {frame.x + place.x - corner->x, frame.y + place.y - corner->y};
  }
}

bool IsCloseOfAWindowMadeAnew(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XClientMessageEvent& message = event.syswm.msg->msg.x11.event.xclient;
  const auto x = XWindowOf(window);
  if (!x || message.type != ClientMessage || message.window == x->window || message.format != 32) return false;
  return message.message_type == XInternAtom(x->display, "WM_PROTOCOLS", True) &&
         static_cast<Atom>(message.data.l[0]) == XInternAtom(x->display, "WM_DELETE_WINDOW", True);
}

}  // namespace platform::window
