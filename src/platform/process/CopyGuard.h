#pragma once
// The single-instance guard: one copy of the player per user. The guard is
// a folder only the user can enter (mode 0700, the user's own, no link),
// found alike by every start of the user whatever its environment or
// namespaces. A copy is the holder of a record lock on the lock file there,
// held for its whole life: the kernel's, gone with the process, held still
// by a stopped or traced one, and the kernel names its holder. The copy also
// listens on a socket there, through which another start's Yes asks it to
// close; no other user's process can reach either.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/process/GuardServer.h"
#include "platform/process/Process.h"

namespace platform {

class CopyGuard {
 public:
  enum class Claim {
    Held,    // this copy holds the guard
    ByCopy,  // a running copy holds it (RunningCopy)
    Failed,  // no usable guard folder or lock (the reason is given)
  };
  // The copy holding the lock, as the kernel names it: its id (0 where it
  // runs outside this start's PID namespace) and a descriptor that stays
  // its process's alone (a pidfd; -1 without an id).
  struct Copy {
    pid_t pid = 0;
    int process = -1;
  };

  // The guard's folder is made in `base`; `closeAsked` runs on the serving
  // thread when another start's Yes asks this copy to close.
  CopyGuard(std::filesystem::path base, std::function<void()> closeAsked);
  ~CopyGuard();
  CopyGuard(const CopyGuard&) = delete;
  CopyGuard& operator=(const CopyGuard&) = delete;

  // Takes the lock unless a copy holds it; `why` says why no guard could be had (Failed).
  Claim TryHold(std::string* why = nullptr);
  bool Held() const { return m_held; }
  // The copy the last TryHold found holding the guard.
  const Copy& RunningCopy() const { return m_copy; }
  // The running copy the guard of this process last found, for the windows
  // of that copy to be known by; none while no copy was found. Main thread.
  static const Copy* FoundCopy();

  // Asks the running copy to close through the guard's socket, continues it
  // (a stopped copy reads the request) and waits closeMs for the lock to
  // come free; one still holding it then is ended outright (SIGKILL through
  // its pidfd, never by its bare id) and waited for killMs more. A copy of
  // unknown id can only be asked (Refused when it does not close). Every
  // wait gives up once `stop` holds.
  CopyEnding EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop);
  void Release();

  // Where the guard's folder is made: the runtime folder the test harness
  // names (`apart`); else /run/user/UID where it exists, whatever
  // $XDG_RUNTIME_DIR says; else .cache in the user's home as the password
  // database gives it.
  static std::filesystem::path BaseFor(uid_t user, const std::string& apart);

 private:
  bool OpenLock(std::string* why);
  pid_t Holder() const;
  bool FindCopy();
  void Serve();
  bool AskToClose();
  bool LetGo() const;
  void Forget();

  std::filesystem::path m_base;
  std::function<void()> m_closeAsked;
  int m_folder = -1;
  int m_lock = -1;
  bool m_held = false;
  int m_listening = -1;
  std::unique_ptr<GuardServer> m_server;
  Copy m_copy;
};

}  // namespace platform
