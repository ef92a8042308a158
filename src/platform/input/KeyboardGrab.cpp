#include "platform/input/KeyboardGrab.h"

#include <SDL.h>

#include "platform/window/RawXInput.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace platform {

KeyboardGrabWatch::KeyboardGrabWatch(SDL_Window* window) : m_window(window) {
  const auto handles = window::XWindowOf(window);
  if (!handles) return;
  m_display = handles->display;
  m_xWindow = handles->window;
  m_rawOpcode = window::RawEventsOpcode(m_display);
  SDL_AddEventWatch(&KeyboardGrabWatch::OnSdlEvent, this);
}

KeyboardGrabWatch::~KeyboardGrabWatch() {
  if (m_display) SDL_DelEventWatch(&KeyboardGrabWatch::OnSdlEvent, this);
}

// Only SDL's pump, on the main thread, queues X events; what other threads
// queue is passed over at once.
int KeyboardGrabWatch::OnSdlEvent(void* self, SDL_Event* event) {
  if (const XEvent* x = window::XEventOf(*event)) static_cast<KeyboardGrabWatch*>(self)->Note(*x);
  return 1;
}

void KeyboardGrabWatch::Note(const XEvent& event) {
  if (m_rawReleases) {
    const auto raw = window::RawEventOf(event, *m_rawOpcode);
    if (raw && raw->type == XI_RawKeyRelease && m_heard.test(raw->detail)) LetGo(raw->detail);
  }
  if (event.xany.window != m_xWindow) return;
  if (event.type == KeyPress) m_heard.set(event.xkey.keycode);
  if (event.type == KeyRelease) m_heard.reset(event.xkey.keycode);
  if (event.type == FocusIn || event.type == FocusOut) NoteFocus(event);
}

// A grab taken from the window tells it FocusOut of mode NotifyGrab (SDL,
// as the keyboard's focus has not moved, keeps the window active), and may
// tell more of that mode as the focus goes to the grabbing window; its end,
// FocusIn of mode NotifyUngrab. The focus moving on meanwhile ends the watch
// as well: the window is then inactive, and SDL lets its keys go.
void KeyboardGrabWatch::NoteFocus(const XEvent& event) {
  const int mode = event.xfocus.mode;
  if (event.type == FocusOut && mode == NotifyGrab && !m_grabbed) return GrabTaken();
  if (!m_grabbed) return;
  if (event.type == FocusIn && (mode == NotifyUngrab || mode == NotifyNormal)) return GrabEnded(true);
  if (event.type == FocusOut && (mode == NotifyNormal || mode == NotifyWhileGrabbed)) GrabEnded(false);
}

void KeyboardGrabWatch::GrabTaken() {
  m_grabbed = true;
  if (m_rawOpcode && m_heard.any())
    m_rawReleases =
        std::make_unique<window::RawEventSelection>(m_display, std::initializer_list<int>{XI_RawKeyRelease});
}

// With the keys back at the window, those it still holds that the keyboard
// has up were let go unseen (no raw events, or released as the grab ended).
void KeyboardGrabWatch::GrabEnded(bool keysBack) {
  m_grabbed = false;
  m_rawReleases.reset();
  if (!keysBack || m_heard.none()) return;
  const KeyCodes down = KeysDownOnDisplay(m_display);
  for (unsigned code = 0; code < m_heard.size(); ++code)
    if (m_heard.test(code) && !down.test(code)) LetGo(code);
}

// The release is put back in front of the connection's queue as the
// window's own, for SDL's pump to take next as it takes any release.
void KeyboardGrabWatch::LetGo(unsigned keyCode) {
  m_heard.reset(keyCode);
  XEvent release{};
  release.xkey.type = KeyRelease;
  release.xkey.display = m_display;
  release.xkey.window = m_xWindow;
  release.xkey.root = DefaultRootWindow(m_display);
  release.xkey.time = CurrentTime;
  release.xkey.keycode = keyCode;
  release.xkey.same_screen = True;
  XPutBackEvent(m_display, &release);
}

}  // namespace platform
