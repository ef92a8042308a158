#include "platform/process/GuardSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/process/Process.h"

namespace platform {
namespace {

// The address of `name` in the abstract namespace: a leading zero byte, no file.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::copy_n(name.data(), length, address.sun_path + 1);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int NewSocket(int flags) { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

}  // namespace

GuardSocket::GuardSocket(std::string name) : m_name(std::move(name)) {}

GuardSocket::~GuardSocket() { Release(); }

bool GuardSocket::TryBind() {
  if (Held()) return true;
  const int fd = NewSocket(0);
  if (fd < 0) return false;
  sockaddr_un address;
  const socklen_t length = AbstractAddress(m_name, address);
  // Listening, so that a second copy can connect and learn from the kernel who holds the name.
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  m_heldElsewhere = !bound && errno == EADDRINUSE;
  if (!bound || listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

pid_t GuardSocket::HolderPid() {
  if (m_holder > 0 && ProcessExists(m_holder)) return m_holder;
  m_holder = 0;
  const int fd = NewSocket(SOCK_NONBLOCK);
  if (fd < 0) return 0;
  sockaddr_un address;
  const socklen_t length = AbstractAddress(m_name, address);
  ucred peer{};
  socklen_t size = sizeof peer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
    m_holder = peer.pid;
  close(fd);
  return m_holder;
}

void GuardSocket::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

}  // namespace platform
