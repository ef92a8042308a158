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
  if (heldMap == x->window) return false;
  AskForMap(*x);
  // Each pass reads what the server sent into the queue, for SDL's pump.
  for (const auto deadline = std::chrono::steady_clock::now() + bound; !Mapped(*x);) {
    if (CloseSignalsCaught() != 0) return false;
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
  AskForMap(*x);
}

void WithdrawHeldMap(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x || heldMap != x->window) return;
  XWithdrawWindow(x->display, x->window, DefaultScreen(x->display));
  XFlush(x->display);
  heldMap = 0;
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

KeepInFront::KeepInFront(SDL_Window* window) : m_window(window), m_x(XWindowOf(window)) {
  if (!m_x) return;
  SDL_SetWindowAlwaysOnTop(m_window, SDL_TRUE);
  m_reportedXEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XWindowAttributes root{};
  XGetWindowAttributes(m_x->display, DefaultRootWindow(m_x->display), &root);
  m_rootEvents = root.your_event_mask;
  XSelectInput(m_x->display, DefaultRootWindow(m_x->display), m_rootEvents | SubstructureNotifyMask);
  XFlush(m_x->display);
  m_events = RegisterSdlEventHandler([this](const SDL_Event& event) { Note(event); });
}

KeepInFront::~KeepInFront() {
  if (!m_x) return;
  m_events = {};
  XSelectInput(m_x->display, DefaultRootWindow(m_x->display), m_rootEvents);
  XFlush(m_x->display);
  SDL_EventState(SDL_SYSWMEVENT, m_reportedXEvents);
  SDL_SetWindowAlwaysOnTop(m_window, SDL_FALSE);
}

void KeepInFront::Note(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // Menus and tooltips (override-redirect windows) come and go over any window: they are left alone.
  if (x.type == MapNotify && x.xmap.event == DefaultRootWindow(m_x->display) && !x.xmap.override_redirect &&
      x.xmap.window != TopLevelOf(m_x->window)) {
    m_newcomers.insert(x.xmap.window);
    BringToFront();
  } else if (x.type == FocusOut && x.xfocus.window == m_x->window && x.xfocus.mode == NotifyNormal) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_x->display, &focus, &revert);
    if (focus > PointerRoot && m_newcomers.erase(TopLevelOf(focus)) != 0) BringToFront();
  }
}

void KeepInFront::BringToFront() {
  SDL_RaiseWindow(m_window);
  SDL_SetWindowInputFocus(m_window);
}

// The child of the root window that holds `window` (a window manager's frame, or the window itself).
unsigned long KeepInFront::TopLevelOf(unsigned long window) const {
  const Window rootWindow = DefaultRootWindow(m_x->display);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  while (window && window != rootWindow && XQueryTree(m_x->display, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == rootWindow) return window;
    window = parent;
  }
  return window;
}

}  // namespace platform::window
