#include "platform/process/CopyGuard.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Trace.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A name bound by a socket that does not listen yet is looked at again for
// this long: a copy listens at once after binding, a stranger may never.
constexpr auto kListenWait = std::chrono::milliseconds(500);
// A copy's serving thread answers at once; a holder silent this long is none.
constexpr auto kAnswerWait = std::chrono::milliseconds(1500);

// The address of `name` in the abstract namespace: a leading zero byte, no file.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::copy_n(name.data(), length, address.sun_path + 1);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Never blocking, so that no holder can hold up a start or the serving thread.
int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Whether no socket is bound to the address: a bind to it is tried and let go at once.
bool Free(const sockaddr_un& address, socklen_t length) {
  const int fd = NewSocket();
  const bool free = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (fd >= 0) close(fd);
  return free;
}

int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool ProcessEnded(int process) {
  pollfd watched{process, POLLIN, 0};
  return process >= 0 && poll(&watched, 1, 0) == 1;
}

bool Says(int fd, std::string_view line) {
  return send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

// Whether exactly `line` comes on the connection before `due`.
bool Hears(int fd, std::string_view line, Clock::time_point due) {
  std::string heard;
  while (heard.size() < line.size()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    pollfd watched{fd, POLLIN, 0};
    if (left <= 0 || (poll(&watched, 1, static_cast<int>(left)) < 0 && errno != EINTR)) return false;
    char buffer[64];
    const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, line.size() - heard.size()), 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (got > 0) heard.append(buffer, static_cast<size_t>(got));
  }
  return heard == line;
}

}  // namespace

CopyGuard::CopyGuard(std::string name, std::function<void()> closeAsked)
    : m_name(std::move(name)), m_closeAsked(std::move(closeAsked)) {}

CopyGuard::~CopyGuard() {
  Release();
  Forget();
}

std::string CopyGuard::NameFor(uid_t user, const std::string& apart) {
  std::string name = "zandrel/" + std::to_string(user);
  if (apart.empty()) return name;
  // Hashed (FNV-1a) to fit any path; one folder spelled two ways is one place.
  std::error_code error;
  const std::filesystem::path place = std::filesystem::weakly_canonical(apart, error);
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : (error ? std::filesystem::path(apart) : place).string())
    hash = (hash ^ byte) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return name + "/" + hex;
}

std::string CopyGuard::NameAt(int index) const {
  return index == 0 ? m_name : m_name + "/" + std::to_string(index);
}

CopyGuard::Claim CopyGuard::TryHold(std::string* why) {
  if (Held()) return Claim::Held;
  Forget();
  for (int index = 0; index < kNames; ++index) {
    Holder holder = Holder::Free;
    while (holder == Holder::Free && !Bind(index)) {
      if (errno != EADDRINUSE) {
        if (why) *why = std::strerror(errno);
        return Claim::Failed;
      }
      holder = Ask(index);
    }
    if (holder == Holder::Copy) return Claim::ByCopy;
    if (holder == Holder::Stranger) continue;
    // A copy that found this name a stranger's, since gone, holds a later one.
    if (!CopyFrom(index + 1)) return Claim::Held;
    Release();
    return Claim::ByCopy;
  }
  return Claim::Squatted;
}

bool CopyGuard::Bind(int index) {
  sockaddr_un address;
  const socklen_t length = AbstractAddress(NameAt(index), address);
  const int fd = NewSocket();
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  m_fd = fd;
  m_held = index;
  m_server = std::make_unique<GuardServer>(m_fd, m_closeAsked);
  return true;
}

CopyGuard::Holder CopyGuard::Ask(int index) {
  sockaddr_un address;
  const socklen_t length = AbstractAddress(NameAt(index), address);
  const auto start = Clock::now();
  const auto listenDue = start + (m_silent[index] ? Clock::duration::zero() : kListenWait);
  const auto answerDue = start + kAnswerWait;
  int fd = -1;
  for (;;) {
    if ((fd = NewSocket()) < 0) return Holder::Stranger;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) break;
    const int error = errno;
    close(fd);
    // Refused: bound by a socket that does not listen, or let go meanwhile.
    if (error == ECONNREFUSED && Free(address, length)) return Holder::Free;
    const bool waitOn = (error == ECONNREFUSED && Clock::now() < listenDue) ||  // a copy about to listen
                        (error == EAGAIN && Clock::now() < answerDue);          // a queue full for now
    if (!waitOn) {
      if (error == ECONNREFUSED) m_silent[index] = true;
      return Holder::Stranger;
    }
    Sleep(1);
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid() || peer.pid <= 0) {
    close(fd);
    return Holder::Stranger;
  }
  // Taken before the answer: an answer then proves the pidfd is the answering copy's.
  int process = OpenProcess(peer.pid);
  if (!Says(fd, guard_talk::kAsk) || !Hears(fd, guard_talk::kCopy, answerDue)) {
    close(fd);
    CloseIfOpen(process);
    return Holder::Stranger;
  }
  Forget();
  m_copy = {peer.pid, process};
  m_copyIndex = index;
  m_talk = fd;
  return Holder::Copy;
}

bool CopyGuard::CopyFrom(int first) {
  for (int index = first; index < kNames; ++index)
    if (Ask(index) == Holder::Copy) return true;
  return false;
}

bool CopyGuard::LetGo() {
  sockaddr_un address;
  const socklen_t length = AbstractAddress(NameAt(m_copyIndex), address);
  return ProcessEnded(m_copy.process) || Free(address, length);
}

CopyEnding CopyGuard::EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop) {
  if (m_copy.pid == 0) return CopyEnding::NoneRunning;
  // A copy gone before the word is let go all the same, as the wait finds.
  Says(m_talk, guard_talk::kClose);
  TraceLine("the running copy is asked to close");
  switch (WaitUntil([this] { return LetGo(); }, waits.closeMs, stop)) {
    case Waited::Done:
      return CopyEnding::Closed;
    case Waited::Stopped:
      return CopyEnding::Stopped;
    case Waited::TimedOut:
      break;
  }
  if (m_copy.process < 0) return CopyEnding::Refused;
  if (syscall(SYS_pidfd_send_signal, m_copy.process, SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
    return CopyEnding::Refused;
  if (WaitUntil([this] { return LetGo(); }, waits.killMs, stop) == Waited::Stopped) return CopyEnding::Stopped;
  return CopyEnding::EndedOutright;
}

void CopyGuard::Release() {
  m_server.reset();
  CloseIfOpen(m_fd);
  m_held = -1;
}

void CopyGuard::Forget() {
  CloseIfOpen(m_talk);
  CloseIfOpen(m_copy.process);
  m_copy = {};
  m_copyIndex = -1;
}

}  // namespace platform
