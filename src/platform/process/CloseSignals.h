#pragma once
// The signals that ask the player to close: SIGTERM (the desktop, a second
// copy's Yes), SIGHUP (the terminal it was started from closed) and SIGINT
// (Ctrl+C there). The player owns them, not SDL.
#include <functional>

namespace platform {

// The first call of main, before any thread starts. Each close signal, any
// number of times and at any moment, asks for the close in order: the window
// thread takes it as a quit request from the desktop (SDL_QUIT) at its next
// turn once a window or a box can hear it. A call the window thread is blocked
// in returns when a signal comes (it is not restarted). A signal already
// ignored when the player starts (nohup, a background job) stays ignored.
void OwnCloseSignals();

// Started next: the watch alone takes the close signals (every thread holds
// them back from the start, so no other thread is cut short by one, and none
// can sit on one) and hands each to the window thread. A close asked by a
// signal that has not ended the process within kCloseBySignalBoundMs is
// logged, and the process ends with status 0 as it stands (its single-instance
// guard goes with it), whatever the player was waiting in.
constexpr int kCloseBySignalBoundMs = 5000;
void WatchCloseSignals();
// Called as main returns: the orderly end goes on and the watch ends nothing
// from then on, unless its end has already begun; then this waits for it.
void TakeOrderlyEnd();

// How many close signals have come so far. Any thread.
unsigned CloseSignalsCaught();

// Whether the person has asked the player to close: a close signal, or a
// close the shell has heard (BoxesRefused). No window is shown from then on.
bool CloseHasCome();

// Runs `show` (a window's picture put on the screen) unless a close has come,
// with the close signals held back meanwhile: a signal is taken either before
// the look, and nothing is shown, or after the picture is out. Window thread.
// Whether it ran.
bool ShowUnlessClosed(const std::function<void()>& show);

}  // namespace platform
