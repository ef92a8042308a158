#pragma once
// The game window's life: SDL video started, the window made, its events
// turned into messages to the handle bound to it (GameWindow.h), and all of
// it ended again. Main thread only.
#include <memory>

#include "platform/MainThread.h"

struct SDL_Window;

namespace platform {

class InputEvents;
class KeyboardGrabWatch;
namespace window {
class CloseOnLoss;
class GameWindowMark;
class PointerFocus;
}  // namespace window

class WindowSession {
 public:
  WindowSession();
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Starts video (the dummy drivers when headless) and makes the window,
  // hidden and centred on the desktop; a window a box opened early becomes
  // it. False when there is no display or no window (SDL's error says why).
  bool Open();

 private:
  SDL_Window* m_window = nullptr;
  std::unique_ptr<InputEvents> m_input;
  // Focus comes to the window through the pointer as well (no window manager).
  std::unique_ptr<window::PointerFocus> m_pointerFocus;
  // A key let go while another client grabs the keyboard is up at once.
  std::unique_ptr<KeyboardGrabWatch> m_keyboardGrab;
  TurnRegistration m_events;
  // A window lost to another client becomes a quit request, as the desktop's close is.
  std::unique_ptr<window::CloseOnLoss> m_loss;
  // Another start finds the running copy by this window, never by a question's.
  std::unique_ptr<window::GameWindowMark> m_mark;
};

}  // namespace platform
