#pragma once
// A box's own window, shown before the game has one (the double-start
// question), kept in front of the player's other windows. Main thread only;
// on any other video driver than X11 it does nothing.
#include <memory>
#include <optional>
#include <set>

#include "platform/MainThread.h"
#include "platform/window/XWindow.h"

struct SDL_Window;
union SDL_Event;

namespace platform::window {

class RootEventSelection;

// While it lives, the window stands above the windows mapped after it (a
// window manager keeps it so, and each such window is answered by raising it
// again) and has the keyboard: it takes it once it is shown, and takes it
// back whenever a window of the running copy takes it (its game window
// coming up under it), but never from another program, nor from another
// start's question. At its end, where no window manager hands the focus on,
// the focus it holds goes back to the window that had it before, or, that
// one gone, to the running copy's game window.
class KeepInFront {
 public:
  explicit KeepInFront(SDL_Window* window);
  ~KeepInFront();
  KeepInFront(const KeepInFront&) = delete;
  KeepInFront& operator=(const KeepInFront&) = delete;

 private:
  void Note(const SDL_Event& event);
  void WatchTheRunningCopysWindows(unsigned long top);
  void TakeFocusBackFromTheRunningCopy();
  void TakeFocus();
  void GiveFocusBack();
  bool HoldsFocus(unsigned long focus) const;

  SDL_Window* m_window;
  std::optional<XWindowHandles> m_x;
  std::unique_ptr<RootEventSelection> m_rootEvents;  // windows mapped are heard of
  int m_reportedXEvents = 0;
  std::set<unsigned long> m_watched;  // the running copy's windows, whose focus is heard of
  unsigned long m_focusBefore = 0;    // the window that had the focus before this one took it
  TurnRegistration m_events;
};

}  // namespace platform::window
