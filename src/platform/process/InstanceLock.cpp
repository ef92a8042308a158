#include "platform/process/InstanceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/HostPath.h"
#include "platform/process/Process.h"
#include "platform/process/RuntimeFolder.h"

namespace platform {
namespace {

// Open-file-description locks conflict between two opens in one process too,
// so a second copy is seen even when both live in one test process.
bool LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The lock file is taken only as a plain file of its own: never through a link
// in its place, and never waiting on a FIFO put there.
int OpenLockFile(const std::filesystem::path& file, int flags) {
  return OpenPlainDescriptor(file, flags, {.permissions = 0600, .followLinks = false});
}

}  // namespace

InstanceLock::InstanceLock(std::filesystem::path file) : m_file(std::move(file)) {}

InstanceLock::~InstanceLock() { Release(); }

std::optional<std::filesystem::path> InstanceLock::DefaultFile(std::string* refusal) {
  auto folder = RuntimeFolder(refusal);
  if (!folder) return std::nullopt;
  return *folder / "zandrel.lock";
}

bool InstanceLock::TryAcquire() {
  if (Held()) return true;
  if (m_fd < 0) m_fd = OpenLockFile(m_file, O_RDWR | O_CREAT);
  if (m_fd < 0 || !LockWhole(m_fd, F_WRLCK)) return false;
  m_held = true;
  // The id is written over the last holder's and the rest cut off after it,
  // so that a reader never finds the file empty while this copy holds it.
  // Should the write fail, the lock still guards; a second copy just cannot name us.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (pwrite(m_fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
    [[maybe_unused]] int cut = ftruncate(m_fd, static_cast<off_t>(pid.size()));
  }
  return true;
}

pid_t InstanceLock::HolderPid() const {
  int fd = OpenLockFile(m_file, O_RDONLY);
  if (fd < 0) return 0;
  char buffer[32] = {};
  ssize_t got = pread(fd, buffer, sizeof buffer - 1, 0);
  close(fd);
  pid_t pid = 0;
  if (got <= 0 || std::from_chars(buffer, buffer + got, pid).ec != std::errc()) return 0;
  return pid > 0 ? pid : 0;
}

bool InstanceLock::AcquireWithin(int timeoutMs) {
  // The lock falls free the moment the holder lets it go or has gone. The
  // wait is the real world's, on the real clock whatever clock the game runs on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!TryAcquire()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

std::optional<pid_t> InstanceLock::RunningHolderWithin(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (TryAcquire()) return 0;
    const pid_t pid = HolderPid();
    if (pid != 0 && pid != getpid() && ProcessExists(pid)) return pid;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Sleep(1);
  }
}

InstanceLock::Ending InstanceLock::EndHolder(int closeWaitMs, int killWaitMs, std::string* refusal) {
  const std::optional<pid_t> holder = RunningHolderWithin(kHolderIdWaitMs);
  if (!holder) {
    if (refusal)
      *refusal = "the instance lock is held by a copy that has not named itself within " +
                 std::to_string(kHolderIdWaitMs) + " ms";
    return Ending::Refused;
  }
  const pid_t pid = *holder;
  if (pid == 0) return Ending::NoneRunning;
  auto refuse = [&](const std::string& why) {
    if (refusal) *refusal = "process " + std::to_string(pid) + " " + why;
    return Ending::Refused;
  };
  if (!IsThisProgramOfThisUser(pid)) {
    if (!ProcessExists(pid) && TryAcquire()) return Ending::NoneRunning;
    return refuse("named by the lock is not this program of this user");
  }
  if (kill(pid, SIGTERM) != 0) {
    if (errno == ESRCH && TryAcquire()) return Ending::NoneRunning;
    return refuse(std::string("cannot be asked to close (") + std::strerror(errno) + ")");
  }
  if (AcquireWithin(closeWaitMs)) return Ending::Closed;
  // The id was read before the wait: by now it may name another process.
  if (HolderPid() != pid || !IsThisProgramOfThisUser(pid)) {
    if (TryAcquire()) return Ending::Closed;
    return refuse("no longer holds the lock as this program of this user");
  }
  if (kill(pid, SIGKILL) == 0) AcquireWithin(killWaitMs);
  return Ending::EndedOutright;
}

void InstanceLock::Release() {
  if (m_fd < 0) return;
  if (m_held) LockWhole(m_fd, F_UNLCK);
  close(m_fd);
  m_fd = -1;
  m_held = false;
}

}  // namespace platform
