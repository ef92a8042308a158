#include "platform/window/KeepInFront.h"

#include <SDL.h>

#include "platform/window/XErrors.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A window manager is the client that redirects the root window's children.
bool WindowManagerRuns(Display* display) {
  XWindowAttributes root{};
  return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

Window FocusNow(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

}  // namespace

KeepInFront::KeepInFront(SDL_Window* window) : m_window(window), m_x(XWindowOf(window)) {
  if (!m_x) return;
  SDL_SetWindowAlwaysOnTop(m_window, SDL_TRUE);
  m_reportedXEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  XWindowAttributes root{};
  XGetWindowAttributes(m_x->display, DefaultRootWindow(m_x->display), &root);
  m_rootEvents = root.your_event_mask;
  XSelectInput(m_x->display, DefaultRootWindow(m_x->display), m_rootEvents | SubstructureNotifyMask);
  if (const Window focus = FocusNow(m_x->display); focus > PointerRoot && !HoldsFocus(focus)) m_focusBefore = focus;
  if (Viewable(m_x->display, m_x->window)) TakeFocus();
  XFlush(m_x->display);
  m_events = RegisterSdlEventHandler([this](const SDL_Event& event) { Note(event); });
}

KeepInFront::~KeepInFront() {
  if (!m_x) return;
  m_events = {};
  XSelectInput(m_x->display, DefaultRootWindow(m_x->display), m_rootEvents);
  SDL_EventState(SDL_SYSWMEVENT, m_reportedXEvents);
  if (!IsXWindowLost(m_window)) SDL_SetWindowAlwaysOnTop(m_window, SDL_FALSE);
  GiveFocusBack();
  // Handled before the program goes on to its end: a server that sees the
  // connection close may drop the requests still unread on it.
  XSync(m_x->display, False);
}

void KeepInFront::Note(const SDL_Event& event) {
  const XEvent* xevent = XEventOf(event);
  if (!xevent) return;
  const XEvent& x = *xevent;
  // Menus and tooltips (override-redirect windows) come and go over any window: they are left alone.
  if (x.type == MapNotify && x.xmap.event == DefaultRootWindow(m_x->display) && !x.xmap.override_redirect) {
    // This window shown, in a window manager's frame or without one; else another come after it.
    if (x.xmap.window != TopLevelOf(m_x->display, m_x->window)) m_newcomers.insert(x.xmap.window);
    TakeFocus();
  } else if (x.type == FocusOut && x.xfocus.window == m_x->window && x.xfocus.mode == NotifyNormal) {
    const Window focus = FocusNow(m_x->display);
    if (focus > PointerRoot && m_newcomers.erase(TopLevelOf(m_x->display, focus)) != 0) TakeFocus();
  }
}

// Raised, and given the focus once it can take it (viewable); the window
// that had the focus is kept, to have it back.
void KeepInFront::TakeFocus() {
  SDL_RaiseWindow(m_window);
  if (!Viewable(m_x->display, m_x->window)) return;
  if (const Window focus = FocusNow(m_x->display); focus > PointerRoot && !HoldsFocus(focus)) m_focusBefore = focus;
  XSetInputFocus(m_x->display, m_x->window, RevertToParent, CurrentTime);
  XFlush(m_x->display);
}

// Without a window manager nothing hands the focus on when this window goes:
// it would be left on nothing, and the window that had it deaf.
void KeepInFront::GiveFocusBack() {
  const Window focus = FocusNow(m_x->display);
  const bool heldHere = focus == None || focus == DefaultRootWindow(m_x->display) || HoldsFocus(focus);
  if (!heldHere || WindowManagerRuns(m_x->display)) return;
  if (m_focusBefore && Viewable(m_x->display, m_focusBefore))
    XSetInputFocus(m_x->display, m_focusBefore, RevertToPointerRoot, CurrentTime);
  else
    XSetInputFocus(m_x->display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

bool KeepInFront::HoldsFocus(unsigned long focus) const { return focus == m_x->window; }

}  // namespace platform::window
