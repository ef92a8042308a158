#include "platform/window/PointerFocus.h"

#include <SDL.h>

#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

// X tells of the pointer's focus by a FocusIn or FocusOut of detail
// NotifyPointer when the focus changes, and by the focus flag of the
// pointer's crossings while it stays. A key grab (a window manager's
// Alt+Tab) moves no focus, as SDL takes it.
bool TellsOfPointerFocus(const XEvent& event) {
  switch (event.type) {
    case FocusIn:
    case FocusOut:
      return event.xfocus.detail == NotifyPointer && event.xfocus.mode != NotifyGrab &&
             event.xfocus.mode != NotifyUngrab;
    case EnterNotify:
    case LeaveNotify:
      return event.xcrossing.focus && event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior;
    default:
      return false;
  }
}

}  // namespace

PointerFocus::PointerFocus(SDL_Window* window) : m_window(window) { SDL_AddEventWatch(&PointerFocus::Watch, this); }

PointerFocus::~PointerFocus() { SDL_DelEventWatch(&PointerFocus::Watch, this); }

// Only SDL's pump, on the main thread, queues X events; what other threads
// queue is passed over at once.
int PointerFocus::Watch(void* self, SDL_Event* event) {
  if (const XEvent* x = XEventOf(*event)) static_cast<PointerFocus*>(self)->Note(*x);
  return 1;
}

// The X focus on the window itself is SDL's own focus, SDL's to tell.
void PointerFocus::Note(const XEvent& event) {
  if (!TellsOfPointerFocus(event)) return;
  const auto handles = XWindowOf(m_window);
  if (!handles || event.xany.window != handles->window) return;
  if (SDL_GetKeyboardFocus() == m_window) m_focused = false;
  return event.type == FocusIn || event.type == EnterNotify ? Gain() : Lose();
}

void PointerFocus::Gain() {
  if (m_focused || SDL_GetKeyboardFocus() == m_window) return;
  m_focused = true;
  Tell(SDL_WINDOWEVENT_FOCUS_GAINED);
}

void PointerFocus::Lose() {
  if (!m_focused) return;
  m_focused = false;
  SDL_ResetKeyboard();
  Tell(SDL_WINDOWEVENT_FOCUS_LOST);
}

void PointerFocus::Tell(unsigned char change) {
  SDL_Event focus{};
  focus.window.type = SDL_WINDOWEVENT;
  focus.window.event = change;
  focus.window.windowID = SDL_GetWindowID(m_window);
  SDL_PushEvent(&focus);
}

}  // namespace platform::window
