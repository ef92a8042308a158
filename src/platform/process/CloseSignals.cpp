#include "platform/process/CloseSignals.h"

#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/overlay/Overlay.h"
#include "platform/window/SdlWindow.h"

namespace platform {
namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGHUP, SIGINT};

sigset_t CloseSignalSet() {
  sigset_t closeSignals;
  sigemptyset(&closeSignals);
  for (const int signal : kCloseSignals) sigaddset(&closeSignals, signal);
  return closeSignals;
}

std::atomic<unsigned> caught{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read and written in a signal handler");
pthread_t windowThread;
sem_t firstCaught;  // posted by every signal; the watch waits for the first
// Taken by whichever end comes first: the orderly one (main returning) or the
// watch's. Exit's release of the statics must never run under the watch's line.
std::atomic_flag endTaken;

// Async-signal-safe only. The window thread takes every signal itself, so
// that the call it may be blocked in returns. The watch's bound starts as the
// signal comes, even while the window thread holds its signals back.
void Catch(int signal) {
  const int savedErrno = errno;
  if (pthread_equal(pthread_self(), windowThread))
    caught.fetch_add(1);
  else
    pthread_kill(windowThread, signal);
  sem_post(&firstCaught);
  errno = savedErrno;
}

void Own(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction close {};
  close.sa_handler = &Catch;
  close.sa_mask = CloseSignalSet();
  close.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns, and the close goes on
  sigaction(signal, &close, nullptr);
}

// A window thread's turn: the signals that came since the last one become one
// quit request, as SDL's own handler made it, once something hears it (the
// game window, or a box shown before it).
void PassOnSignals() {
  static unsigned passedOn = 0;
  const unsigned now = caught.load();
  if (now == passedOn || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  if (!window::BoundGameWindow() && !overlay::TopDialog()) return;
  passedOn = now;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// The line goes to the report log, which a thread stuck in a write may hold:
// it is waited for a moment only.
[[noreturn]] void EndUnclosed() {
  std::packaged_task<void()> say([] {
    Diagnostic("a close asked by a signal did not end the player in order within " +
               std::to_string(kCloseBySignalBoundMs / 1000) + " s: the player ends now");
  });
  std::future<void> said = say.get_future();
  std::thread(std::move(say)).detach();
  said.wait_for(std::chrono::seconds(1));
  EndProcessNow(0);
}

// The watch takes close signals as any thread does: one the window thread
// holds back while it puts a picture out reaches the watch when no other
// thread can take it, so the bound starts even if that present hangs.
void Watch() {
  while (sem_wait(&firstCaught) != 0) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kCloseBySignalBoundMs));
  if (endTaken.test_and_set()) return;
  EndUnclosed();
}

}  // namespace

void OwnCloseSignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  windowThread = pthread_self();
  sem_init(&firstCaught, 0, 0);
  for (const int signal : kCloseSignals) Own(signal);
  static const TurnRegistration passOn = RegisterTurnTask(&PassOnSignals);
}

void WatchCloseSignals() { std::thread(&Watch).detach(); }

void TakeOrderlyEnd() {
  if (!endTaken.test_and_set()) return;
  for (;;) pause();  // the watch's end has begun and ends the process
}

unsigned CloseSignalsCaught() { return caught.load(); }

bool CloseHasCome() { return CloseSignalsCaught() != 0 || BoxesRefused(); }

bool ShowUnlessClosed(const std::function<void()>& show) {
  const sigset_t closeSignals = CloseSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &closeSignals, &before);
  const bool shows = !CloseHasCome();
  if (shows) show();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return shows;
}

}  // namespace platform
