#pragma once
// Copies of this program known by their windows on the X display: the game
// window each copy marks as its own once it shows it, for a start that
// cannot tell a running copy by the single-instance lock, and the windows a
// question keeps the keyboard from.
#include <sys/types.h>

#include <functional>

#include "platform/MainThread.h"

struct SDL_Window;
struct _XDisplay;

namespace platform::window {

// A process of this program run by this user, other than this one, whose
// game window is on the display the player would open ($DISPLAY); 0 when
// there is none or no such display. A copy still asking its question has
// no game window, and is never taken for the running one.
pid_t CopyOnDisplay();

struct CopysWindow {
  pid_t pid = 0;
  unsigned long window = 0;
};
// The game window of another copy of this program on that display, and its process.
CopysWindow FindCopysGameWindow(_XDisplay* display);

// The process of this program run by this user on this machine that the
// window names (_NET_WM_PID, trusted only where WM_CLIENT_MACHINE names this
// machine); 0 for any other window.
pid_t ProcessOfThisProgram(_XDisplay* display, unsigned long window);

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
