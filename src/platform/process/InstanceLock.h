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
  // Ends the holding process, taking the lock once it has gone. It is first
  // asked to close in order (SIGTERM, which the program takes as its window's
  // close) and given closeWaitMs to let the lock go; only then is it ended
  // outright (SIGKILL) and waited for at most killWaitMs. Only this program
  // run by this user is ended: any other process named in the file is left
  // alone (Refused, with the reason in `refusal`), and so is one that the id
  // names by the time of the SIGKILL. A holder that outlives both waits
  // counts as ended outright.
  Ending EndHolder(int closeWaitMs, int killWaitMs, std::string* refusal);
  void Release();

  // The lock file of the runtime folder; nothing when the folder is refused.
  static std::optional<std::filesystem::path> DefaultFile(std::string* refusal);

 private:
  // Tries to take the lock for at most timeoutMs.
  bool AcquireWithin(int timeoutMs);

  std::filesystem::path m_file;
  int m_fd = -1;
  bool m_held = false;
};

}  // namespace platform
