#include "platform/window/LossCrashes.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/Thread.h"
#include "platform/window/XErrors.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

constexpr int kExitClosed = 0;
constexpr int kExitDisplayLost = 1;
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS};

// Set before the handlers are, and only read after.
std::array<struct sigaction, kCrashSignals.size()> earlierHandlers{};
sem_t crashes;              // a crashed thread asks the judge
int verdicts[2] = {-1, -1};  // a pipe: the judge answers through it

struct ServerSocket {
  sockaddr_un address{};
  socklen_t length = 0;  // 0: none known
};
std::array<ServerSocket, 2> serverSockets;  // the socket file, and the abstract name
std::atomic<int> connection{-1};            // the display's socket, once known
std::atomic<std::int64_t> presentingSinceMs{0};  // 0: no present under way

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The local sockets an X server of display ":N" listens on; none for a display elsewhere.
void FindServerSockets(const char* display) {
  if (!display || display[0] != ':') return;
  const std::string path = "/tmp/.X11-unix/X" + std::string(display + 1, std::strcspn(display + 1, "."));
  // An abstract name is the path after a zero byte.
  for (size_t offset = 0; offset < serverSockets.size(); ++offset) {
    ServerSocket& socket = serverSockets[offset];
    if (offset + path.size() >= sizeof socket.address.sun_path) return;
    socket.address.sun_family = AF_UNIX;
    std::memcpy(socket.address.sun_path + offset, path.data(), path.size());
    socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  }
}

bool ServerTakesConnections() {
  for (const ServerSocket& socket : serverSockets) {
    if (socket.length == 0) return true;  // a server elsewhere: not known gone
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool taken =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) == 0;
    if (probe >= 0) close(probe);
    if (taken) return true;
  }
  return false;
}

bool ConnectionGone() {
  pollfd socket{connection.load(), 0, 0};
  return socket.fd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0;
}

// Only what a signal handler may call: the crashed thread asks the judge,
// since a judgement takes locks, memory and the server, and waits. A loss
// ends the process meanwhile; a crash comes back here and goes on as it
// would have: a fault once its instruction runs again, a signal sent raised again.
void OnCrash(int signal, siginfo_t* info, void*) {
  char verdict = 0;
  if (sem_post(&crashes) == 0)
    while (read(verdicts[0], &verdict, 1) != 1) {
    }
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    if (kCrashSignals[i] == signal) sigaction(signal, &earlierHandlers[i], nullptr);
  if (info->si_code <= 0) raise(signal);
}

// The loss behind a crash ends the process; a crash with none behind it is answered.
void Judge() {
  if (ConnectionGone() || !ServerTakesConnections()) EndForLostDisplay();
  Display* own = XOpenDisplay(nullptr);
  if (!own) EndForLostDisplay();
  const auto windowLoss = WatchedWindowLossOn(own);
  XCloseDisplay(own);
  if (windowLoss) {
    Diagnostic(*windowLoss);
    EndProcessNow(kExitClosed);
  }
}

// Between crashes, a present under way for longer than the bound is judged.
bool PresentTooLong() {
  std::int64_t since = presentingSinceMs.load();
  const std::int64_t now = NowMs();
  if (since == 0 || now - since < kPresentBoundMs) return false;
  // The same present is judged again a bound later; one that has ended is not.
  return presentingSinceMs.compare_exchange_strong(since, now);
}

void JudgeEachCrash() {
  for (const char crash = 1;;) {
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_nsec += 250'000'000;
    if (due.tv_nsec >= 1'000'000'000) due.tv_sec += 1, due.tv_nsec -= 1'000'000'000;
    if (sem_clockwait(&crashes, CLOCK_MONOTONIC, &due) != 0) {
      if (PresentTooLong()) Judge();
      continue;
    }
    Judge();
    while (write(verdicts[1], &crash, 1) != 1) {
    }
  }
}

}  // namespace

void EndForLostDisplay() {
  static std::atomic<bool> told{false};
  if (told.exchange(true))
    for (;;) pause();
  Diagnostic("the connection to the X display is lost: the player ends");
  EndProcessNow(kExitDisplayLost);
}

void JudgeCrashes() {
  static const bool judged = [] {
    if (sem_init(&crashes, 0, 0) != 0 || pipe2(verdicts, O_CLOEXEC) != 0) return false;
    FindServerSockets(std::getenv("DISPLAY"));
    std::thread(&JudgeEachCrash).detach();
    struct sigaction action {};
    action.sa_sigaction = &OnCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i], &action, &earlierHandlers[i]);
    return true;
  }();
  (void)judged;
}

void NoteDisplayConnection(SDL_Window* window) {
  if (const auto x = XWindowOf(window)) connection = ConnectionNumber(x->display);
}

void PresentJudged(SDL_Renderer* renderer) {
  presentingSinceMs.store(NowMs());
  SDL_RenderPresent(renderer);
  presentingSinceMs.store(0);
}

}  // namespace platform::window
