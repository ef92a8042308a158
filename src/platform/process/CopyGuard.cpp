#include "platform/process/CopyGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Trace.h"
#include "platform/process/RuntimeFolder.h"

namespace platform {
namespace {

constexpr const char* kFolder = "zandrel";
constexpr const char* kLockFile = "lock";
constexpr const char* kSocketFile = "socket";

// The guard whose running copy the windows of that copy are known by.
const CopyGuard* found = nullptr;

// The socket's address through the folder's descriptor: short whatever the
// folder's path, and no link put on the way to the folder is followed.
sockaddr_un SocketAddress(int folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, kSocketFile);
  return address;
}

// Never blocking, so that no holder can hold up a start or the serving thread.
int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool Signal(int process, int signal) {
  return process >= 0 && syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0) == 0;
}

bool ProcessEnded(int process) {
  pollfd watched{process, POLLIN, 0};
  return process >= 0 && poll(&watched, 1, 0) == 1;
}

flock WholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

std::string HomeOf(uid_t user) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir) return "";
  return result->pw_dir;
}

}  // namespace

CopyGuard::CopyGuard(std::filesystem::path base, std::function<void()> closeAsked)
    : m_base(std::move(base)), m_closeAsked(std::move(closeAsked)) {}

CopyGuard::~CopyGuard() {
  Release();
  Forget();
  CloseIfOpen(m_lock);
  CloseIfOpen(m_folder);
}

std::filesystem::path CopyGuard::BaseFor(uid_t user, const std::string& apart) {
  if (!apart.empty()) return apart;
  const std::filesystem::path runtime = "/run/user/" + std::to_string(user);
  struct stat info {};
  if (stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  const std::string home = HomeOf(user);
  return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".cache";
}

const CopyGuard::Copy* CopyGuard::FoundCopy() { return found ? &found->m_copy : nullptr; }

CopyGuard::Claim CopyGuard::TryHold(std::string* why) {
  if (m_held) return Claim::Held;
  Forget();
  if (!OpenLock(why)) return Claim::Failed;
  for (;;) {
    flock lock = WholeFile(F_WRLCK);
    if (fcntl(m_lock, F_SETLK, &lock) == 0) break;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      if (why) *why = std::strerror(errno);
      return Claim::Failed;
    }
    // Held: the holder is the copy, unless it let go meanwhile and the lock is tried again.
    if (FindCopy()) return Claim::ByCopy;
  }
  m_held = true;
  Serve();
  return Claim::Held;
}

bool CopyGuard::OpenLock(std::string* why) {
  if (m_lock >= 0) return true;
  if (m_base.empty()) {
    if (why) *why = "the user has no home folder";
    return false;
  }
  // The base may be missing (.cache in a new home); the guard's folder is checked, whatever the base is.
  mkdir(m_base.c_str(), 0700);
  if (m_folder < 0 && (m_folder = OpenPrivateFolder(m_base / kFolder, why)) < 0) return false;
  m_lock = openat(m_folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info {};
  if (m_lock >= 0 && fstat(m_lock, &info) == 0 && S_ISREG(info.st_mode)) return true;
  if (why) *why = (m_base / kFolder / kLockFile).string() + ": " + (m_lock < 0 ? std::strerror(errno) : "not a file");
  CloseIfOpen(m_lock);
  return false;
}

// The process holding the lock as the kernel names it: -1 for none, 0 for
// one outside this start's PID namespace.
pid_t CopyGuard::Holder() const {
  flock lock = WholeFile(F_WRLCK);
  if (fcntl(m_lock, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return -1;
  return lock.l_pid;
}

// The holder, with a pidfd that surely is its: the kernel names the same
// holder after the pidfd was taken. False once the lock is free.
bool CopyGuard::FindCopy() {
  for (;;) {
    const pid_t pid = Holder();
    if (pid < 0) return false;
    int process = pid > 0 ? OpenProcess(pid) : -1;
    if (pid > 0 && process < 0 && errno == ESRCH) continue;  // gone meanwhile
    if (process >= 0 && Holder() != pid) {
      close(process);
      continue;
    }
    m_copy = {pid, process};
    found = this;
    return true;
  }
}

// Listens on the guard's socket; a stale one left by a copy that ended is
// taken away, which only the lock's holder may do.
void CopyGuard::Serve() {
  unlinkat(m_folder, kSocketFile, 0);
  const sockaddr_un address = SocketAddress(m_folder);
  m_listening = NewSocket();
  if (m_listening < 0 || bind(m_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listening, SOMAXCONN) != 0) {
    TraceLine(std::string("the guard's socket cannot be made: ") + std::strerror(errno));
    CloseIfOpen(m_listening);
    return;
  }
  m_server = std::make_unique<GuardServer>(m_listening, m_closeAsked);
}

bool CopyGuard::AskToClose() {
  const sockaddr_un address = SocketAddress(m_folder);
  const int fd = NewSocket();
  const std::string_view line = guard_talk::kClose;
  const bool sent = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  if (fd >= 0) close(fd);
  if (sent) TraceLine("the running copy is asked to close");
  return sent;
}

// The copy asked about no longer holds the lock.
bool CopyGuard::LetGo() const { return ProcessEnded(m_copy.process) || Holder() != m_copy.pid; }

CopyEnding CopyGuard::EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop) {
  bool asked = false, continued = false;
  // Asked again while the copy does not listen yet; continued once, after the first ask.
  const auto closed = [&] {
    if (LetGo()) return true;
    if (!asked) asked = AskToClose();
    if (!continued) Signal(m_copy.process, SIGCONT);
    continued = true;
    return false;
  };
  switch (WaitUntil(closed, waits.closeMs, stop)) {
    case Waited::Done:
      return CopyEnding::Closed;
    case Waited::Stopped:
      return CopyEnding::Stopped;
    case Waited::TimedOut:
      break;
  }
  if (!Signal(m_copy.process, SIGKILL) && !ProcessEnded(m_copy.process)) return CopyEnding::Refused;
  if (WaitUntil([this] { return LetGo(); }, waits.killMs, stop) == Waited::Stopped) return CopyEnding::Stopped;
  return CopyEnding::EndedOutright;
}

void CopyGuard::Release() {
  m_server.reset();
  if (m_held) unlinkat(m_folder, kSocketFile, 0);
  CloseIfOpen(m_listening);
  // Closing the lock file lets the lock go.
  if (m_held) CloseIfOpen(m_lock);
  m_held = false;
}

void CopyGuard::Forget() {
  if (found == this) found = nullptr;
  CloseIfOpen(m_copy.process);
  m_copy = {};
}

}  // namespace platform
