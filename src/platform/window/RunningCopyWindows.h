#pragma once
// The windows of the copy of this program that holds the single-instance
// guard (the copy the guard found), as a second start's question sees them
// on the X display: the question keeps the keyboard from them, and a No
// hands it back to the running copy's game window, which each copy marks
// with the mark it wrote in the guard's folder (CopyGuard::OwnMark).

#include <functional>

#include "platform/MainThread.h"

struct SDL_Window;
struct _XDisplay;

namespace platform::window {

// Whether the window is the running copy's: it bears that copy's mark, or
// its _NET_WM_PID names that process and its WM_CLIENT_MACHINE this
// machine. Main thread.
bool OfTheRunningCopy(_XDisplay* display, unsigned long window);

// The running copy's game window on that display, the one bearing its
// mark; 0 when it shows none.
unsigned long RunningCopysGameWindow(_XDisplay* display);

// Visits `top` and every window below it, a window manager's frames
// included, until `visit` returns true.
void WalkWindows(_XDisplay* display, unsigned long top, const std::function<bool(unsigned long)>& visit);

// While it lives, the window is marked as the game's each time it is shown:
// a window SDL makes anew for a renderer comes without the mark. Main thread.
class GameWindowMark {
 public:
  explicit GameWindowMark(SDL_Window* window);
  GameWindowMark(const GameWindowMark&) = delete;
  GameWindowMark& operator=(const GameWindowMark&) = delete;

 private:
  TurnRegistration m_events;
};

}  // namespace platform::window
