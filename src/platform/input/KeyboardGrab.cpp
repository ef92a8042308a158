#include "platform/input/KeyboardGrab.h"

#include <SDL.h>

#include <utility>

#include "platform/MainThread.h"
#include "platform/input/Input.h"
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
  m_places = PlacesOnDisplay(m_display);
  SDL_AddEventWatch(&KeyboardGrabWatch::OnSdlEvent, this);
}

KeyboardGrabWatch::~KeyboardGrabWatch() {
  if (m_display) SDL_DelEventWatch(&KeyboardGrabWatch::OnSdlEvent, this);
}

// Only SDL's pump, on the main thread, queues X events and SDL's focus
// changes of the window; what other threads queue is passed over at once.
int KeyboardGrabWatch::OnSdlEvent(void* self, SDL_Event* event) {
  auto* watch = static_cast<KeyboardGrabWatch*>(self);
  if (const XEvent* x = window::XEventOf(*event)) watch->Note(*x);
  if (event->type == SDL_WINDOWEVENT && IsMainThread()) watch->NoteSdlFocus(*event);
  return 1;
}

void KeyboardGrabWatch::Note(const XEvent& event) {
  if (m_rawReleases) {
    const auto raw = window::RawEventOf(event, *m_rawOpcode);
    if (raw && raw->type == XI_RawKeyRelease && KeyCodesHeld().test(raw->detail)) PutBack(raw->detail, false);
  }
  if (event.xany.window != m_xWindow) return;
  if (event.type == FocusIn || event.type == FocusOut) NoteFocus(event);
}

// A grab taken from the window tells it FocusOut of mode NotifyGrab (SDL,
// as the keyboard's focus has not moved, keeps the window active), and may
// tell more of that mode as the focus goes to the grabbing window; the focus
// coming to the window during a grab (a switcher that returns from another
// window) tells FocusIn of mode NotifyWhileGrabbed. The grab's end tells
// FocusIn of mode NotifyUngrab, whatever came before. The focus moving on
// meanwhile ends the watch as well: the window is then inactive, and SDL
// lets its keys go.
void KeyboardGrabWatch::NoteFocus(const XEvent& event) {
  const int mode = event.xfocus.mode;
  if (event.type == FocusIn) {
    if (mode == NotifyWhileGrabbed) return GrabTaken();
    if (mode == NotifyUngrab || (mode == NotifyNormal && m_grabbed)) return KeyboardBack();
    return;
  }
  if (mode == NotifyGrab) return GrabTaken();
  if (mode == NotifyNormal || mode == NotifyWhileGrabbed) KeyboardGone();
}

// SDL's focus gained (or the pointer's, PointerFocus.h) is the window
// activated: the keyboard is back unless another client holds it yet, and a
// key held from another window, whose press went there, is read as down.
void KeyboardGrabWatch::NoteSdlFocus(const SDL_Event& event) {
  if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && event.window.windowID == SDL_GetWindowID(m_window) &&
      !m_grabbed)
    KeyboardBack();
}

void KeyboardGrabWatch::GrabTaken() {
  if (std::exchange(m_grabbed, true)) return;
  if (m_rawOpcode && KeyCodesHeld().any())
    m_rawReleases =
        std::make_unique<window::RawEventSelection>(m_display, std::initializer_list<int>{XI_RawKeyRelease});
}

void KeyboardGrabWatch::KeyboardGone() {
  m_grabbed = false;
  m_rawReleases.reset();
}

void KeyboardGrabWatch::KeyboardBack() {
  KeyboardGone();
  ReadKeysAsTheyAreNow();
}

// With the keys back at the window, a key let go, or pressed, while another
// client had them (no raw events, a release or a press after the last one
// heard, or one as the grab ended) is told as the window's own.
void KeyboardGrabWatch::ReadKeysAsTheyAreNow() {
  const KeyCodes down = KeysDownOnDisplay(m_display);
  const KeyCodes held = KeyCodesHeld();
  const KeyCodes gameKeys = KeyCodesOf(KeysTheGameReads(), m_places);
  for (unsigned code = 0; code < held.size(); ++code) {
    if (held.test(code) && !down.test(code)) PutBack(code, false);
    if (!held.test(code) && down.test(code) && gameKeys.test(code)) PutBack(code, true);
  }
}

// The event is put back in front of the connection's queue as the window's
// own, for SDL's pump to take next as it takes any key event.
void KeyboardGrabWatch::PutBack(unsigned keyCode, bool down) {
  XEvent key{};
  key.xkey.type = down ? KeyPress : KeyRelease;
  key.xkey.display = m_display;
  key.xkey.window = m_xWindow;
  key.xkey.root = DefaultRootWindow(m_display);
  key.xkey.time = CurrentTime;
  key.xkey.keycode = keyCode;
  key.xkey.same_screen = True;
  XPutBackEvent(m_display, &key);
}

}  // namespace platform
