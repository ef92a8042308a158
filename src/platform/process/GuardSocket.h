#pragma once
// A guard the kernel decides without any folder: a Unix socket in the
// abstract namespace, which only one socket in the system can be bound to
// under a name at a time, and which goes with the process that holds it.
// Any local process may bind such a name first, so the guard is the first of
// a short sequence of names that no stranger holds: copies of this program
// still meet on one name, and a process that is not one is never taken for a
// running copy. A stranger holding every name leaves the start unguarded.
#include <sys/types.h>

#include <array>
#include <string>
#include <thread>

namespace platform {

class GuardSocket {
 public:
  static constexpr int kNames = 8;

  explicit GuardSocket(std::string name);
  ~GuardSocket();
  GuardSocket(const GuardSocket&) = delete;
  GuardSocket& operator=(const GuardSocket&) = delete;

  // Binds the first name of the sequence that no stranger holds, unless a
  // copy of this program of this user holds a name; true while this one holds one.
  bool TryBind();
  bool Held() const { return m_fd >= 0; }
  // Whether the last try found a copy holding a name.
  bool HeldElsewhere() const { return m_copy > 0; }
  // Whether the last try found every name held by strangers.
  bool Squatted() const { return m_squatted; }
  // The copy holding a name, as the kernel tells it; else 0.
  pid_t HolderPid();
  void Release();

 private:
  enum class Claim { Bound, ByCopy, ByStranger, Failed };
  // The process listening on a name, as the kernel last told it.
  struct Listener {
    pid_t pid = 0;
    uid_t uid = 0;
  };

  // The name of the sequence at `index`: the first is the name given.
  std::string NameAt(int index) const;
  Claim ClaimName(int index);
  // The first copy listening on a name from `first` on; 0 when none.
  pid_t CopyFrom(int first);
  bool IsCopy(const Listener& listener) const;
  Listener ListenerOn(int index);
  void StartDraining();

  std::string m_name;
  int m_fd = -1;
  std::thread m_drain;
  int m_wake[2] = {-1, -1};  // written to end the drain
  pid_t m_copy = 0;
  bool m_squatted = false;
  // Asked of the kernel again only once the listener last told has gone or
  // let the name go: a stranger never takes the connections that wait in
  // its queue.
  std::array<Listener, kNames> m_listeners{};
  // Names found bound by a socket that never listened: not waited for again.
  std::array<bool, kNames> m_silent{};
};

}  // namespace platform
