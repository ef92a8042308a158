#pragma once
// The keyboard that reaches the game window through the pointer: with the X
// focus at PointerRoot (no window manager, or one that has ended) or at an
// ancestor of the window, the keys go to the window under the pointer, also
// while another client grabs the pointer. SDL passes over that focus, so here
// it becomes SDL's own focus events, the keyboard let go at its loss as SDL
// does at a focus loss of its own. Main thread only.
#include <chrono>

#include "platform/MainThread.h"

struct SDL_Window;
union SDL_Event;
union _XEvent;

namespace platform::window {

class PointerFocus {
 public:
  explicit PointerFocus(SDL_Window* window);
  ~PointerFocus();
  PointerFocus(const PointerFocus&) = delete;
  PointerFocus& operator=(const PointerFocus&) = delete;

 private:
  // Sees every event as SDL queues it, before SDL has acted on what it tells.
  static int Watch(void* self, SDL_Event* event);
  void Note(const _XEvent& event);
  void AskAgainWhileUnseen();
  void Decide();
  void Gain();
  void Lose();
  void Tell(unsigned char change);

  SDL_Window* m_window;
  TurnRegistration m_turns;
  bool m_focused = false;         // the keyboard reaches the window through the pointer
  bool m_followsPointer = false;  // the keyboard went where the pointer is, when last asked
  bool m_grabbed = false;         // another client grabbed the pointer over the window, and holds it yet
  std::chrono::steady_clock::time_point m_askedAt;
};

}  // namespace platform::window
