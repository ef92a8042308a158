#include "platform/window/LossCrashes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/SignalStack.h"
#include "platform/Thread.h"
#include "platform/window/WindowQuery.h"
#include "platform/window/XErrors.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

constexpr int kExitClosed = 0;
constexpr int kExitDisplayLost = 1;
constexpr const char* kDisplayLostLine = "the connection to the X display is lost: the player ends";

struct CrashSignal {
  int number;
  const char* told;
};
constexpr std::array<CrashSignal, 2> kCrashSignals{{{SIGSEGV, "a crash (SIGSEGV)"}, {SIGBUS, "a crash (SIGBUS)"}}};
// A crashed thread waits this long at most for the judge, then its crash goes on.
constexpr std::int64_t kCrashWaitMs = 1000;
// The server's word on the window is waited for within the crash's wait.
constexpr auto kAskBound = std::chrono::milliseconds(800);

// Set before the handlers are, and only read after.
std::array<struct sigaction, kCrashSignals.size()> earlierHandlers{};
int crashes[2] = {-1, -1};   // a pipe: a crashed thread sends its signal's number to the judge
int verdicts[2] = {-1, -1};  // a pipe: the judge answers that no loss is behind it
std::atomic<pid_t> judgeThread{0};
// The main thread's handlers run on it, for the process's life.
const SignalStack* mainThreadStack = nullptr;

struct ServerSocket {
  sockaddr_un address{};
  socklen_t length = 0;  // 0: none known
};
std::array<ServerSocket, 2> serverSockets;       // the socket file, and the abstract name
enum class Display { kNone, kTried, kOpened };
std::atomic<Display> display{Display::kNone};    // by SDL's X11 video
std::atomic<int> connection{-1};                 // the display's socket, once known
std::atomic<pid_t> serverProcess{0};             // the server it was opened on; 0: not known
std::atomic<WindowQuery*> ownQuery{nullptr};     // the judge's own connection, once open
// A call into OpenGL's driver with the window under way: since when, and what.
std::atomic<std::int64_t> driverCallSinceMs{0};  // 0: none under way
std::atomic<const char*> driverCallTold{""};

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

// How a socket of the display's answers a connection now: refused (no
// server behind it), or taken by the process the kernel tells (0 where it
// tells none: a server held or full, one in another namespace).
struct SocketAnswer {
  bool refused = false;
  pid_t listener = 0;
};

SocketAnswer Probe(const ServerSocket& socket) {
  SocketAnswer answer;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return answer;
  if (connect(probe, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) == 0) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) answer.listener = peer.pid;
  } else {
    answer.refused = errno == ECONNREFUSED || errno == ENOENT;
  }
  close(probe);
  return answer;
}

// The server the display's sockets lead to now; 0 where none tells.
pid_t ServerProcessNow() {
  for (const ServerSocket& socket : serverSockets)
    if (socket.length != 0)
      if (const pid_t listener = Probe(socket).listener) return listener;
  return 0;
}

enum class Listener { kNone, kAnother, kTheServer };

// Only a socket with no server behind it refuses: a server that is held or
// full (its backlog, its clients) still takes connections, and is not gone.
// One that answers as another process than the server the display was
// opened on has taken the display's number after it (sessions and tests
// that start servers of their own take the lowest free one).
Listener ListenerNow() {
  bool another = false;
  for (const ServerSocket& socket : serverSockets) {
    if (socket.length == 0) return Listener::kTheServer;  // a server elsewhere: not known gone
    const SocketAnswer answer = Probe(socket);
    if (answer.refused) continue;
    const pid_t opened = serverProcess.load();
    if (answer.listener == 0 || opened == 0 || answer.listener == opened) return Listener::kTheServer;
    another = true;
  }
  return another ? Listener::kAnother : Listener::kNone;
}

// A local socket's name: a path's ends at its first zero, an abstract one's
// (a zero first) is every byte given.
std::string_view NameOf(const sockaddr_un& address, socklen_t length) {
  const size_t size = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
  if (size > 0 && address.sun_path[0] != '\0') return {address.sun_path, strnlen(address.sun_path, size)};
  return {address.sun_path, size};
}

bool ConnectedToTheServer(int descriptor) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
    return false;
  for (const ServerSocket& socket : serverSockets)
    if (socket.length != 0 && NameOf(socket.address, socket.length) == NameOf(peer, length)) return true;
  return false;
}

// The descriptor an entry of /proc/self/fd names; -1 for "." and "..".
int DescriptorNamed(const char* name) {
  int descriptor = 0;
  for (const char* digit = name; *digit; ++digit) {
    if (*digit < '0' || *digit > '9') return -1;
    descriptor = descriptor * 10 + (*digit - '0');
  }
  return *name ? descriptor : -1;
}

// Whether a try has made its connection to the display's server: a socket of
// the process stands connected to it (one whose server has gone since
// included). The descriptors are listed without memory, in a buffer of the
// stack; none is known where the list cannot be read.
bool TriedConnectionStands() {
  const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool stands = false;
  alignas(8) char entries[4096];
  for (long read; !stands && (read = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0;) {
    for (long at = 0; !stands && at < read;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const int descriptor = DescriptorNamed(entry->d_name);
      stands = descriptor >= 0 && descriptor != folder && ConnectedToTheServer(descriptor);
    }
  }
  close(folder);
  return stands;
}

bool ConnectionGone() {
  pollfd socket{connection.load(), 0, 0};
  return socket.fd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0;
}

// A loss found behind a crash: how the player ends, and the log's lines.
struct Loss {
  int exitCode;
  const char* what;
  const char* why;
  const char* told;  // the end's own line
};

std::optional<Loss> DisplayLoss() {
  if (ConnectionGone()) return Loss{kExitDisplayLost, "the display's loss", "its connection is cut", kDisplayLostLine};
  switch (ListenerNow()) {
    case Listener::kNone:
      return Loss{kExitDisplayLost, "the display's loss", "its server takes no connections", kDisplayLostLine};
    case Listener::kAnother:
      return Loss{kExitDisplayLost, "the display's loss", "another X server has taken its place", kDisplayLostLine};
    case Listener::kTheServer:
      return std::nullopt;
  }
  return std::nullopt;
}

// A loss is only of what the player has had: a connection to the display, a
// window that stood. Before that (a start still waiting for its X server,
// which takes no connections yet, and each of its tries that fails to
// connect) a crash is the crash it is.
bool LossPossible(const WatchedForJudge& watched) {
  const Display now = display.load();
  return now == Display::kOpened || (now == Display::kTried && TriedConnectionStands()) || watched.standing != 0 ||
         watched.lossSeen != nullptr;
}

// Decided from what was gathered beforehand and what takes no lock, no
// memory and no wait beyond the bound: a server that does not answer in
// time (another client's grab) finds no loss.
std::optional<Loss> FindLoss() {
  const WatchedForJudge watched = WatchedWindowForJudge();
  if (!LossPossible(watched)) return std::nullopt;
  if (auto loss = DisplayLoss()) return loss;
  if (watched.lossSeen)
    return Loss{kExitClosed, "the window's loss", "another program's destruction of it was seen", watched.lossSeen};
  WindowQuery* query = ownQuery.load();
  if (watched.standing && query &&
      query->Ask(watched.standing, std::chrono::steady_clock::now() + kAskBound) == WindowAnswer::kGone)
    return Loss{kExitClosed, "the window's loss", "the X server says it is gone", watched.told};
  return DisplayLoss();  // the server may have gone while it was asked
}

// The first to end tells why; another that comes meanwhile waits a moment
// for that end, then ends the process alike.
bool FirstToEnd() {
  static std::atomic<bool> taken{false};
  if (!taken.exchange(true)) return true;
  timespec moment{1, 0};
  while (nanosleep(&moment, &moment) != 0) {
  }
  return false;
}

[[noreturn]] void EndFor(const Loss& loss, const char* judged) {
  if (FirstToEnd()) {
    DiagnosticNow({judged, " is judged ", loss.what, ": ", loss.why});
    DiagnosticNow({loss.told});
  }
  EndProcessNow(loss.exitCode);
}

void JudgeCrash(int signal) {
  for (const CrashSignal& crash : kCrashSignals)
    if (crash.number == signal)
      if (const auto loss = FindLoss()) EndFor(*loss, crash.told);
  const char none = 0;
  while (write(verdicts[1], &none, 1) < 0 && errno == EINTR) {
  }
}

// Between crashes, a driver's call under way for longer than the bound is judged.
bool DriverCallTooLong() {
  std::int64_t since = driverCallSinceMs.load();
  const std::int64_t now = NowMs();
  if (since == 0 || now - since < kDriverCallBoundMs) return false;
  // The same call is judged again a bound later; one that has ended is not.
  return driverCallSinceMs.compare_exchange_strong(since, now);
}

void JudgeEachCrash() {
  judgeThread = gettid();
  for (;;) {
    pollfd crash{crashes[0], POLLIN, 0};
    char signal = 0;
    if (poll(&crash, 1, 250) == 1 && read(crashes[0], &signal, 1) == 1)
      JudgeCrash(signal);
    else if (DriverCallTooLong())
      if (const auto loss = FindLoss()) EndFor(*loss, driverCallTold.load());
  }
}

// The judge's word, waited for a bounded time: only what a signal handler may call.
void AskTheJudge(int signal) {
  const char sent = static_cast<char>(signal);
  if (write(crashes[1], &sent, 1) != 1) return;
  char verdict = 0;
  pollfd answer{verdicts[0], POLLIN, 0};
  for (const std::int64_t due = NowMs() + kCrashWaitMs;;) {
    const std::int64_t left = due - NowMs();
    if (left <= 0) return;
    if (poll(&answer, 1, static_cast<int>(left)) == 1) {
      (void)read(verdicts[0], &verdict, 1);
      return;
    }
  }
}

// The crash goes on as the crash it is, for certain: the handler before the
// judge's is put back (the default where the signal was ignored), and the
// same signal with its whole siginfo (the faulting address) is queued to this
// thread, to come as the handler returns. Running the faulting instruction
// again would not do: another thread may have mapped its page meanwhile.
void GoOnAsTheCrash(int signal, siginfo_t* info) {
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i].number != signal) continue;
    struct sigaction earlier = earlierHandlers[i];
    if ((earlier.sa_flags & SA_SIGINFO) == 0 && earlier.sa_handler == SIG_IGN) earlier.sa_handler = SIG_DFL;
    sigaction(signal, &earlier, nullptr);
  }
  if (syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), signal, info) != 0) raise(signal);
}

// A crash on the judge's own thread has none to judge it. A loss ends the
// process meanwhile; a crash comes back here and goes on.
void OnCrash(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (gettid() != judgeThread.load()) AskTheJudge(signal);
  GoOnAsTheCrash(signal, info);
  errno = savedErrno;
}

}  // namespace

void EndForLostDisplay() {
  if (FirstToEnd()) DiagnosticNow({kDisplayLostLine});
  EndProcessNow(kExitDisplayLost);
}

void JudgeCrashes() {
  static const bool judged = [] {
    if (pipe2(crashes, O_CLOEXEC) != 0 || pipe2(verdicts, O_CLOEXEC) != 0) return false;
    FindServerSockets(std::getenv("DISPLAY"));
    std::thread(&JudgeEachCrash).detach();
    mainThreadStack = new SignalStack;
    struct sigaction action {};
    action.sa_sigaction = &OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCrashSignals.size(); ++i) sigaction(kCrashSignals[i].number, &action, &earlierHandlers[i]);
    return true;
  }();
  (void)judged;
}

void NoteDisplayTry(bool trying) {
  if (trying) serverProcess = ServerProcessNow();
  display = trying ? Display::kTried : Display::kNone;
}

void NoteDisplayOpened() {
  serverProcess = ServerProcessNow();
  display = Display::kOpened;
}

void NoteDisplayConnection(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x) return;
  NoteDisplayOpened();
  connection = ConnectionNumber(x->display);
  // Opened once, while memory, locks and the server may still be waited for.
  static WindowQuery* query = new WindowQuery;
  if (!ownQuery.load() && query->Open(DisplayString(x->display))) ownQuery = query;
}

template <typename Call>
auto DriverCallJudged(const char* told, Call call) {
  driverCallTold.store(told);
  driverCallSinceMs.store(NowMs());
  const auto result = call();
  driverCallSinceMs.store(0);
  return result;
}

SDL_Renderer* CreateRendererJudged(SDL_Window* window, std::uint32_t flags) {
  return DriverCallJudged("the renderer's making under way for over a second",
                          [&] { return SDL_CreateRenderer(window, -1, flags); });
}

void PresentJudged(SDL_Renderer* renderer) {
  DriverCallJudged("a present under way for over a second", [&] {
    SDL_RenderPresent(renderer);
    return true;
  });
}

}  // namespace platform::window
