#pragma once
// The single-instance guard: a lock file in the runtime folder, held for the
// life of the program, that records the holder's process id. Where that file
// cannot be used (a FIFO or a folder in its place, no folder at all), a
// socket named for the user and the file takes its place.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process/GuardSocket.h"
#include "platform/process/Process.h"

namespace platform {

class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock when no other copy holds it. The file is never opened
  // through a symlink and must be a plain file; ByFile() tells whether it is
  // the guard, and Usable() a lock held elsewhere from one that cannot be
  // used at all (no socket to be had).
  bool TryAcquire();
  bool ByFile() const { return !m_bySocket; }
  bool Usable() const;
  // Whether the lock is unusable because strangers hold every name of the socket.
  bool Squatted() const { return m_socket.Squatted(); }
  bool Held() const { return m_bySocket ? m_socket.Held() : m_fd >= 0 && m_held; }
  // The process id the file holds, or the socket's holder; 0 when none.
  pid_t HolderPid();
  using Ending = CopyEnding;
  // Ends the holding process, taking the lock once it has gone. The holder
  // is the process the file names while that process has this lock file
  // open: a holder writes its id at once after taking the lock, so a file
  // that names no such process (the last holder's id, still there in that
  // moment) is read again for at most waits.namedMs, and a held lock that
  // names none all that time is Refused, never taken for a free one. The
  // holder is then ended as EndCopy does, up to the lock's falling free; a
  // lock taken meanwhile by yet another copy ends the wait at once
  // (TakenByAnother). `stop` ends any of these waits at once (Stopped).
  Ending EndHolder(const CopyEndingWaits& waits, const StopAsked& stop, std::string* refusal);
  void Release();

  // The lock file of the runtime folder; nothing when the folder is refused.
  static std::optional<std::filesystem::path> DefaultFile(std::string* refusal);

 private:
  // Another process holding the lock: the one the file names when it has
  // this lock file open, or the socket's holder; else 0.
  pid_t NamedHolder();

  std::filesystem::path m_file;
  int m_fd = -1;
  bool m_held = false;
  bool m_bySocket = false;
  GuardSocket m_socket;
};

}  // namespace platform
