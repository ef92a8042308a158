#pragma once
// A guard the kernel decides without any folder: a Unix socket in the
// abstract namespace, which only one socket in the system can be bound to
// under a name at a time, and which goes with the process that holds it.
#include <sys/types.h>

#include <string>

namespace platform {

class GuardSocket {
 public:
  explicit GuardSocket(std::string name);
  ~GuardSocket();
  GuardSocket(const GuardSocket&) = delete;
  GuardSocket& operator=(const GuardSocket&) = delete;

  // Binds the name when no other socket has it; true while this one holds it.
  bool TryBind();
  bool Held() const { return m_fd >= 0; }
  // Whether the last try found the name bound by another socket.
  bool HeldElsewhere() const { return m_heldElsewhere; }
  // The process holding the name as the kernel tells it, when it runs for
  // this user; else 0. Asked again only once the holder last told has gone:
  // a connection the holder never accepts waits in its queue, which must not fill.
  pid_t HolderPid();
  void Release();

 private:
  std::string m_name;
  int m_fd = -1;
  bool m_heldElsewhere = false;
  pid_t m_holder = 0;
};

}  // namespace platform
