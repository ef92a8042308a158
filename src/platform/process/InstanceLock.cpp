#include "platform/process/InstanceLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The lock file's place with the links and dots of its folder resolved, as
// far as the folder exists: one folder spelled two ways is one place.
std::filesystem::path RealPlace(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(file.parent_path(), error);
  return error ? file.lexically_normal() : folder / file.filename();
}

// The socket's name: this user's, and the lock file's real place (hashed,
// FNV-1a, to fit any path), so that copies kept apart by their runtime
// folders stay apart.
std::string SocketName(const std::filesystem::path& file) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : RealPlace(file).string()) hash = (hash ^ byte) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "zandrel/%u/%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

InstanceLock::InstanceLock(std::filesystem::path file) : m_file(std::move(file)), m_socket(SocketName(m_file)) {}

InstanceLock::~InstanceLock() { Release(); }

std::optional<std::filesystem::path> InstanceLock::DefaultFile(std::string* refusal) {
  auto folder = RuntimeFolder(refusal);
  if (!folder) return std::nullopt;
  return *folder / "zandrel.lock";
}

bool InstanceLock::TryAcquire() {
  if (Held()) return true;
  // Which guard is used is settled by the first try, never changed within a wait.
  if (m_fd < 0 && !m_bySocket) m_bySocket = (m_fd = OpenLockFile(m_file, O_RDWR | O_CREAT)) < 0;
  if (m_bySocket) return m_socket.TryBind();
  if (!LockWhole(m_fd, F_WRLCK)) return false;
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

bool InstanceLock::Usable() const { return ByFile() || m_socket.Held() || m_socket.HeldElsewhere(); }

pid_t InstanceLock::HolderPid() {
  if (!ByFile()) return m_socket.HolderPid();
  int fd = OpenLockFile(m_file, O_RDONLY);
  if (fd < 0) return 0;
  char buffer[32] = {};
  ssize_t got = pread(fd, buffer, sizeof buffer - 1, 0);
  close(fd);
  pid_t pid = 0;
  if (got <= 0 || std::from_chars(buffer, buffer + got, pid).ec != std::errc()) return 0;
  return pid > 0 ? pid : 0;
}

pid_t InstanceLock::NamedHolder() {
  const pid_t pid = HolderPid();
  // The kernel names a socket's holder itself; a file may still name the last one.
  const bool holds = !ByFile() || HasFileOpen(pid, m_fd);
  return pid != getpid() && holds ? pid : 0;
}

InstanceLock::Ending InstanceLock::EndHolder(const CopyEndingWaits& waits, const StopAsked& stop,
                                             std::string* refusal) {
  pid_t holder = 0;
  switch (WaitUntil([&] { return TryAcquire() || (holder = NamedHolder()) != 0; }, waits.namedMs, stop)) {
    case Waited::Stopped:
      return Ending::Stopped;
    case Waited::TimedOut:
      if (refusal)
        *refusal = "the instance lock is held by a copy that has not named itself within " +
                   std::to_string(waits.namedMs) + " ms";
      return Ending::Refused;
    case Waited::Done:
      break;
  }
  if (Held()) return Ending::NoneRunning;
  pid_t taker = 0;
  const auto lockGoes = [&] {
    if (TryAcquire()) return true;
    const pid_t named = NamedHolder();
    if (named != holder) taker = named;
    return taker != 0;
  };
  const Ending ending = EndCopy(
      holder, waits, lockGoes, [&] { return NamedHolder() == holder; }, stop, refusal);
  if (ending == Ending::Refused || ending == Ending::Stopped || Held() || taker == 0) return ending;
  if (refusal) *refusal = "the instance lock was taken by process " + std::to_string(taker) + ", another copy";
  return Ending::TakenByAnother;
}

void InstanceLock::Release() {
  m_socket.Release();
  if (m_fd < 0) return;
  if (m_held) LockWhole(m_fd, F_UNLCK);
  close(m_fd);
  m_fd = -1;
  m_held = false;
}

}  // namespace platform
