#pragma once
// The keyboard that reaches the game window through the pointer: with the X
// focus at PointerRoot (no window manager, or one that has ended) or at an
// ancestor of the window, the keys go to the window under the pointer, also
// while another client grabs the pointer. SDL passes over that focus, so here
// it becomes SDL's own focus events, the keyboard let go at its loss as SDL
// does at a focus loss of its own. The server is asked only as events tell
// of a change: nothing is asked while nothing moves. Main thread only.
#include <chrono>
#include <memory>
#include <optional>

#include "platform/MainThread.h"

struct SDL_Window;
struct _XDisplay;
union SDL_Event;
union _XEvent;

namespace platform::window {

class RawEventSelection;
class RootEventSelection;

class PointerFocus {
 public:
  explicit PointerFocus(SDL_Window* window);
  ~PointerFocus();
  PointerFocus(const PointerFocus&) = delete;
  PointerFocus& operator=(const PointerFocus&) = delete;

 private:
  // Sees every event as SDL queues it, before SDL has acted on what it tells.
  static int OnSdlEvent(void* self, SDL_Event* event);
  void Note(const _XEvent& event);
  void NoteSdlFocus(const SDL_Event& event);
  bool MayMissThePointer() const;
  void AskIfDue();
  void Decide();
  bool GrabbedElsewhereYet(_XDisplay* display) const;
  void Gain();
  void Lose();
  void Tell(unsigned char change);

  SDL_Window* m_window;
  TurnRegistration m_turns;
  std::optional<int> m_rawOpcode;  // XInput's, for the pointer's raw motion, which comes through any grab
  std::unique_ptr<RawEventSelection> m_rawMotion;
  std::unique_ptr<RootEventSelection> m_rootEvents;
  bool m_focused = false;         // the keyboard reaches the window through the pointer
  bool m_followsPointer = false;  // the keyboard went where the pointer is, when last asked
  bool m_grabbed = false;         // another client grabbed the pointer over the window or on the root, and holds it yet
  bool m_telling = false;         // a focus event of this watch's own is being queued
  bool m_askDue = false;          // something may have moved the keyboard since the server was last asked
  std::chrono::steady_clock::time_point m_askedAt;
};

}  // namespace platform::window
