#include "platform/process/GuardSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>

#include "platform/Clock.h"
#include "platform/process/Process.h"

namespace platform {
namespace {

// How long a name bound by a socket that does not listen yet is looked at
// again: a copy listens at once after binding, a stranger may never.
constexpr auto kListenWait = std::chrono::milliseconds(500);

// The address of `name` in the abstract namespace: a leading zero byte, no file.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::copy_n(name.data(), length, address.sun_path + 1);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int NewSocket(int flags) { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

// Whether no socket is bound to the address: a bind to it is tried and let go at once.
bool Free(const sockaddr_un& address, socklen_t length) {
  const int fd = NewSocket(0);
  const bool free = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// Takes each connection to the listening socket and closes it, until `wake` is written.
void Drain(int listening, int wake) {
  pollfd watched[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
  while (poll(watched, 2, -1) >= 0 || errno == EINTR) {
    if (watched[1].revents != 0) return;
    if (const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0) close(connection);
  }
}

}  // namespace

GuardSocket::GuardSocket(std::string name) : m_name(std::move(name)) {}

GuardSocket::~GuardSocket() { Release(); }

std::string GuardSocket::NameAt(int index) const { return index == 0 ? m_name : m_name + "/" + std::to_string(index); }

bool GuardSocket::TryBind() {
  if (Held()) return true;
  m_copy = 0;
  m_squatted = false;
  for (int index = 0; index < kNames; ++index) {
    switch (ClaimName(index)) {
      case Claim::Bound:
        // A copy that found this name a stranger's, now gone, holds a later one.
        if ((m_copy = CopyFrom(index + 1)) == 0) return true;
        Release();
        return false;
      case Claim::ByCopy:
      case Claim::Failed:
        return false;
      case Claim::ByStranger:
        break;
    }
  }
  m_squatted = true;
  return false;
}

GuardSocket::Claim GuardSocket::ClaimName(int index) {
  sockaddr_un address;
  const socklen_t length = AbstractAddress(NameAt(index), address);
  const auto wait = m_silent[index] ? std::chrono::milliseconds(0) : kListenWait;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Never blocking, so that a connection gone before it is taken cannot hold up the drain.
    const int fd = NewSocket(SOCK_NONBLOCK);
    if (fd < 0) return Claim::Failed;
    // Listening, so that a second copy can connect and learn from the kernel who holds the name.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, SOMAXCONN) == 0) {
      m_fd = fd;
      StartDraining();
      return Claim::Bound;
    }
    const bool inUse = errno == EADDRINUSE;
    close(fd);
    if (!inUse) return Claim::Failed;
    if (const Listener listener = ListenerOn(index); listener.pid > 0) {
      if (!IsCopy(listener)) return Claim::ByStranger;
      m_copy = listener.pid;
      return Claim::ByCopy;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      m_silent[index] = true;
      return Claim::ByStranger;
    }
    Sleep(1);
  }
}

pid_t GuardSocket::CopyFrom(int first) {
  for (int index = first; index < kNames; ++index)
    if (const Listener listener = ListenerOn(index); IsCopy(listener)) return listener.pid;
  return 0;
}

// The peer's user as the kernel told it at the connection, and its executable now.
bool GuardSocket::IsCopy(const Listener& listener) const {
  return listener.pid > 0 && listener.uid == getuid() && IsThisProgramOfThisUser(listener.pid);
}

GuardSocket::Listener GuardSocket::ListenerOn(int index) {
  sockaddr_un address;
  const socklen_t length = AbstractAddress(NameAt(index), address);
  Listener& known = m_listeners[index];
  if (known.pid > 0 && ProcessExists(known.pid) && !Free(address, length)) return known;
  known = {};
  const int fd = NewSocket(SOCK_NONBLOCK);
  if (fd < 0) return known;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
    known = {peer.pid, peer.uid};
  close(fd);
  return known;
}

pid_t GuardSocket::HolderPid() { return m_copy = CopyFrom(0); }

// A connection never taken waits in the listening socket's queue: a program
// that filled it would leave a later copy no way to ask who holds the name,
// so a thread takes and closes every one. It takes no signal of the process.
void GuardSocket::StartDraining() {
  if (pipe2(m_wake, O_CLOEXEC) != 0) return;
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &kept);
  m_drain = std::thread(&Drain, m_fd, m_wake[0]);
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void GuardSocket::Release() {
  if (m_drain.joinable()) {
    [[maybe_unused]] const ssize_t written = write(m_wake[1], "", 1);
    m_drain.join();
  }
  for (int* fd : {&m_wake[0], &m_wake[1], &m_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace platform
