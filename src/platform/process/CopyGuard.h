#pragma once
// The single-instance guard: one copy of the player per user. Every copy
// holds a Unix socket in the abstract namespace, named for the user alone
// (the kernel lets one socket hold a name, and it goes with its process),
// and serves it for its whole life. A holder is a copy only when it says
// so: the kernel tells its user, and it answers the player's greeting; it is
// never judged by its executable's file nor by what was known of the name
// before. Any local program may bind such a name, so a name held by
// anything that does not answer as a copy is passed over for the next of a
// short sequence; a start that binds a name still asks the later ones, and
// backs off when a copy answers there.
#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/process/GuardServer.h"
#include "platform/process/Process.h"

namespace platform {

class CopyGuard {
 public:
  static constexpr int kNames = 8;

  enum class Claim {
    Held,      // this copy holds the guard
    ByCopy,    // a running copy holds it (RunningCopy)
    Squatted,  // other programs hold every name: the start is unguarded
    Failed,    // no socket to be had (the reason is given)
  };
  // The copy that answered, and a descriptor that stays its process's alone (a pidfd).
  struct Copy {
    pid_t pid = 0;
    int process = -1;
  };

  // `name` is the first name of the sequence; `closeAsked` runs on the
  // serving thread when another start's Yes asks this copy to close.
  CopyGuard(std::string name, std::function<void()> closeAsked);
  ~CopyGuard();
  CopyGuard(const CopyGuard&) = delete;
  CopyGuard& operator=(const CopyGuard&) = delete;

  // Holds the first name no stranger holds, unless a copy answers on any
  // name; `why` says why no socket could be had (Failed).
  Claim TryHold(std::string* why = nullptr);
  bool Held() const { return m_held >= 0; }
  // The copy the last TryHold found holding the guard.
  const Copy& RunningCopy() const { return m_copy; }

  // Asks the running copy to close, through the guard, and waits closeMs
  // for it to let its name go; one still holding it then is ended outright
  // (SIGKILL through its pidfd, never by its bare id) and waited for killMs
  // more. Nothing is done to a process that has not answered as a copy.
  // Every wait gives up once `stop` holds.
  CopyEnding EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop);
  void Release();

  // The guard's first name: this user's, and only where the test harness
  // names a runtime folder (`apart`), that folder's real place, so that
  // tests run side by side stay apart.
  static std::string NameFor(uid_t user, const std::string& apart);

 private:
  enum class Holder { Free, Copy, Stranger };
  std::string NameAt(int index) const;
  bool Bind(int index);
  Holder Ask(int index);
  // Whether a copy answers on any name from `first` on.
  bool CopyFrom(int first);
  bool LetGo();
  void Forget();

  std::string m_name;
  std::function<void()> m_closeAsked;
  int m_fd = -1;
  int m_held = -1;  // the index of the name held
  std::unique_ptr<GuardServer> m_server;
  Copy m_copy;
  int m_copyIndex = -1;
  int m_talk = -1;  // the connection the running copy answered on
  // Names found bound by a socket that does not listen: not waited for again.
  std::array<bool, kNames> m_silent{};
};

}  // namespace platform
