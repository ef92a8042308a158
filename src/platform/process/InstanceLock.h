#pragma once
// The single-instance guard: a lock file in the runtime folder, held for the
// life of the program, that records the holder's process id.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process/Process.h"

namespace platform {

class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock when no other copy holds it. The file is never opened
  // through a symlink and must be a plain file; Opened() tells a lock held
  // elsewhere from one that cannot be used at all.
  bool TryAcquire();
  bool Opened() const { return m_fd >= 0; }
  bool Held() const { return m_fd >= 0 && m_held; }
  // The process id the current holder wrote, or 0 when none is known.
  pid_t HolderPid() const;
  enum class Ending { NoneRunning, Closed, EndedOutright, Refused };
  // Ends the holding process, taking the lock once it has gone. The holder is
  // the running process the file names; while it names none (as in the moment
  // between a holder's taking the lock and writing its id) the file is read
  // again for at most kHolderIdWaitMs, and a held lock that names none all
  // that time is Refused, never taken for a free one. The holder is first
  // asked to close in order (SIGTERM, which the program takes as its window's
  // close) and given closeWaitMs to let the lock go; only then is it ended
  // outright (SIGKILL) and waited for at most killWaitMs. Only this program
  // run by this user is ended: any other process named in the file is left
  // alone (Refused, with the reason in `refusal`), and so is one that the id
  // names by the time of the SIGKILL. A holder that outlives both waits
  // counts as ended outright, the lock still not taken.
  Ending EndHolder(int closeWaitMs, int killWaitMs, std::string* refusal);
  void Release();

  // The lock file of the runtime folder; nothing when the folder is refused.
  static std::optional<std::filesystem::path> DefaultFile(std::string* refusal);

 private:
  // A holder writes its id at once after taking the lock.
  static constexpr int kHolderIdWaitMs = 1000;

  // Tries to take the lock for at most timeoutMs.
  bool AcquireWithin(int timeoutMs);
  // The running process the lock file names while the lock is held, read
  // again until one is named for at most timeoutMs; 0 once the lock has
  // fallen free and is taken, nothing when none is named in time.
  std::optional<pid_t> RunningHolderWithin(int timeoutMs);

  std::filesystem::path m_file;
  int m_fd = -1;
  bool m_held = false;
};

}  // namespace platform
