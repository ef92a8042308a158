#include "platform/window/XWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string_view>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xutil.h>

namespace platform::window {

std::optional<XWindowHandles> XWindowOf(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Other drivers would leave an error behind, which SDL's next failure should tell instead.
  if (!window || !driver || std::string_view(driver) != "x11") return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return XWindowHandles{info.info.x11.display, info.info.x11.window};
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
