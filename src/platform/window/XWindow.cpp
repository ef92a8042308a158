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
#include "platform/window/LossCrashes.h"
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

bool Mapped(const XWindowHandles& x) {
  XWindowAttributes attributes{};
  const bool mapped = XGetWindowAttributes(x.display, x.window, &attributes) && attributes.map_state != IsUnmapped;
  if (mapped && heldMap == x.window) heldMap = 0;
  return mapped;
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
  if (!WindowStands(window)) {
    SDL_SetError("another program destroyed the window");
    return nullptr;
  }
  const bool mapHeld = before && heldMap == before->window;
  WithdrawHeldMap(window);
  SDL_Renderer* renderer = CreateRendererJudged(window, flags);
  if (!renderer) renderer = CreateRendererJudged(window, SDL_RENDERER_SOFTWARE);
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
