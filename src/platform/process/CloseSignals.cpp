#include "platform/process/CloseSignals.h"

#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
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

// The close signals the player owns: those not ignored when it started.
sigset_t owned;
// What the watch sends the window thread for each close signal it takes.
int HandOverSignal() { return SIGRTMIN; }

std::atomic<unsigned> caught{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "written in a signal handler");
pthread_t windowThread;
std::atomic<pthread_t> watchThread{};
static_assert(std::atomic<pthread_t>::is_always_lock_free, "read in a signal handler");
// Taken by whichever end comes first: the orderly one (main returning) or the
// watch's. Exit's release of the statics must never run under the watch's line.
std::atomic_flag endTaken;

// The window thread's handler of a handed-over close: async-signal-safe.
void Take(int) { caught.fetch_add(1); }

// A close signal that reaches a thread which does not hold it back (one that
// a preloaded library started before main, say) goes to the watch; before the
// watch is there, straight to the window thread.
void PassOn(int signal) {
  const pthread_t watch = watchThread.load();
  if (watch != pthread_t{})
    pthread_kill(watch, signal);
  else
    pthread_kill(windowThread, HandOverSignal());
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns, and the close goes on
  sigaction(signal, &action, nullptr);
}

bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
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

// The watch's end makes no thread and allocates nothing, as a stuck thread
// may hold the heap's or the threads' own locks: its line is written by a
// thread started beforehand, and waited for a moment only, as the report log
// may be held by a thread stuck in a write.
sem_t sayNow, said;

void SayUnclosed() {
  while (sem_wait(&sayNow) != 0) {
  }
  Diagnostic("a close asked by a signal did not end the player in order within " +
             std::to_string(kCloseBySignalBoundMs / 1000) + " s: the player ends now");
  sem_post(&said);
}

[[noreturn]] void EndUnclosed() {
  sem_post(&sayNow);
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += 1;
  while (sem_clockwait(&said, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
  }
  EndProcessNow(0);
}

// Hands each close signal to the window thread, and ends the process once the
// first has not closed it within the bound. Once the orderly end has begun,
// it takes the signals that still come and does nothing more: the thread
// stays, so that a signal passed on to it always finds it.
void Watch() {
  std::optional<std::chrono::steady_clock::time_point> bound;
  for (;;) {
    int signal = 0;
    if (!bound) {
      signal = sigwaitinfo(&owned, nullptr);
    } else {
      using std::chrono::nanoseconds;
      const auto left = std::max(nanoseconds(*bound - std::chrono::steady_clock::now()), nanoseconds(0)).count();
      const timespec wait{.tv_sec = left / 1'000'000'000, .tv_nsec = left % 1'000'000'000};
      signal = sigtimedwait(&owned, nullptr, &wait);
      if (signal < 0 && errno == EAGAIN) break;
    }
    if (signal < 0) continue;
    if (!bound) bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseBySignalBoundMs);
    pthread_kill(windowThread, HandOverSignal());
  }
  if (!endTaken.test_and_set()) EndUnclosed();
  for (;;) sigwaitinfo(&owned, nullptr);
}

}  // namespace

void OwnCloseSignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  windowThread = pthread_self();
  sigemptyset(&owned);
  for (const int signal : kCloseSignals)
    if (!Ignored(signal)) sigaddset(&owned, signal);
  // Every thread started from here on inherits them held back.
  pthread_sigmask(SIG_BLOCK, &owned, nullptr);
  Handle(HandOverSignal(), &Take);
  for (const int signal : kCloseSignals)
    if (sigismember(&owned, signal)) Handle(signal, &PassOn);
  static const TurnRegistration passOn = RegisterTurnTask(&PassOnSignals);
}

void WatchCloseSignals() {
  sem_init(&sayNow, 0, 0);
  sem_init(&said, 0, 0);
  std::thread(&SayUnclosed).detach();
  std::thread watch(&Watch);
  watchThread.store(watch.native_handle());
  watch.detach();
}

void TakeOrderlyEnd() {
  if (!endTaken.test_and_set()) return;
  for (;;) pause();  // the watch's end has begun and ends the process
}

unsigned CloseSignalsCaught() { return caught.load(); }

bool CloseHasCome() { return CloseSignalsCaught() != 0 || BoxesRefused(); }

bool ShowUnlessClosed(const std::function<void()>& show) {
  sigset_t handOver;
  sigemptyset(&handOver);
  sigaddset(&handOver, HandOverSignal());
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &handOver, &before);
  const bool shows = !CloseHasCome();
  if (shows) show();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return shows;
}

}  // namespace platform
