#include "platform/window/KeepInFront.h"

#include <SDL.h>

#include "platform/window/RootEvents.h"
#include "platform/window/RunningCopyWindows.h"
#include "platform/window/XErrors.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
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

// The activation request of the window-manager conventions, as a pager sends
// it for the user: an application's own is put aside by focus-stealing
// prevention, and this one is the user's answer being asked for.
void AskWindowManagerToActivate(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager, for the user
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

KeepInFront::KeepInFront(SDL_Window* window) : m_window(window), m_x(XWindowOf(window)) {
  if (!m_x) return;
  SDL_SetWindowAlwaysOnTop(m_window, SDL_TRUE);
  m_reportedXEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const Window root = DefaultRootWindow(m_x->display);
  m_rootEvents = std::make_unique<RootEventSelection>(m_x->display, SubstructureNotifyMask);
  WatchTheRunningCopysWindows(root);
  if (const Window focus = FocusNow(m_x->display); focus > PointerRoot && !HoldsFocus(focus)) m_focusBefore = focus;
  if (Viewable(m_x->display, m_x->window)) TakeFocus();
  XFlush(m_x->display);
  m_events = RegisterSdlEventHandler([this](const SDL_Event& event) { Note(event); });
}

KeepInFront::~KeepInFront() {
  if (!m_x) return;
  m_events = {};
  for (const unsigned long window : m_watched) XSelectInput(m_x->display, window, NoEventMask);
  m_rootEvents.reset();
  SDL_EventState(SDL_SYSWMEVENT, m_reportedXEvents);
  // The window may yet become this copy's game window.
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
  if (x.type == MapNotify && x.xmap.event == DefaultRootWindow(m_x->display)) {
    // This window shown, in a window manager's frame or without one: it takes the keyboard.
    if (x.xmap.window == TopLevelOf(m_x->display, m_x->window)) return TakeFocus();
    // Menus and tooltips (override-redirect windows) come and go over any
    // window: they are not raised over. Fluxbox's frames are such windows too.
    // Raised only: SDL's raise would ask for the focus too, and the window may be another program's.
    if (!x.xmap.override_redirect) XRaiseWindow(m_x->display, m_x->window);
    WatchTheRunningCopysWindows(x.xmap.window);
    TakeFocusBackFromTheRunningCopy();
  } else if (x.type == FocusOut && x.xfocus.window == m_x->window && x.xfocus.mode == NotifyNormal) {
    TakeFocusBackFromTheRunningCopy();
  } else if (x.type == FocusIn && m_watched.contains(x.xfocus.window) && x.xfocus.detail != NotifyPointer) {
    TakeFocusBackFromTheRunningCopy();
  }
}

// Every window of the running copy at or below `top` is heard of when it takes the focus.
void KeepInFront::WatchTheRunningCopysWindows(unsigned long top) {
  WalkWindows(m_x->display, top, [this](unsigned long window) {
    if (OfTheRunningCopy(m_x->display, window) && m_watched.insert(window).second)
      XSelectInput(m_x->display, window, FocusChangeMask);
    return false;
  });
}

void KeepInFront::TakeFocusBackFromTheRunningCopy() {
  const Window focus = FocusNow(m_x->display);
  if (focus <= PointerRoot || HoldsFocus(focus)) return;
  const Window focusTop = TopLevelOf(m_x->display, focus);
  for (const unsigned long window : m_watched) {
    if (TopLevelOf(m_x->display, window) != focusTop) continue;
    TakeFocus();
    return;
  }
}

// Raised, and given the focus once it can take it (viewable): through the
// window manager where one runs (twm hears no such request, so the focus is
// set as well). The window that had the focus first is kept, to have it back.
void KeepInFront::TakeFocus() {
  SDL_RaiseWindow(m_window);
  if (!Viewable(m_x->display, m_x->window)) return;
  const Window focus = FocusNow(m_x->display);
  if (focus > PointerRoot && !HoldsFocus(focus) && !Viewable(m_x->display, m_focusBefore)) m_focusBefore = focus;
  if (WindowManagerRuns(m_x->display)) AskWindowManagerToActivate(m_x->display, m_x->window);
  XSetInputFocus(m_x->display, m_x->window, RevertToParent, CurrentTime);
  XFlush(m_x->display);
}

// Without a window manager nothing hands the focus on when this window goes:
// it would be left on nothing, and the window that had it deaf.
void KeepInFront::GiveFocusBack() {
  const Window focus = FocusNow(m_x->display);
  const bool heldHere = focus == None || focus == DefaultRootWindow(m_x->display) || HoldsFocus(focus);
  if (!heldHere || WindowManagerRuns(m_x->display)) return;
  Window next = m_focusBefore;
  if (!Viewable(m_x->display, next)) next = RunningCopysGameWindow(m_x->display);
  if (Viewable(m_x->display, next))
    XSetInputFocus(m_x->display, next, RevertToPointerRoot, CurrentTime);
  else
    XSetInputFocus(m_x->display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

bool KeepInFront::HoldsFocus(unsigned long focus) const { return focus == m_x->window; }

}  // namespace platform::window
