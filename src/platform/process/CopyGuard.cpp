#include "platform/process/CopyGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Descriptors.h"
#include "platform/Diagnostics.h"
#include "platform/Trace.h"
#include "platform/process/RuntimeFolder.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFolder = "zandrel";
constexpr const char* kLockFile = "lock";
constexpr const char* kSocketFile = "socket";
constexpr size_t kMarkSize = 32;
// A start tries the copy's socket again this often while it cannot reach it.
constexpr auto kAskAgain = std::chrono::milliseconds(20);

// The guard whose running copy the windows of that copy are known by.
const CopyGuard* found = nullptr;
// This copy's mark, once it holds the guard.
std::string ownMark;

// The socket's address through the folder's descriptor: short whatever the
// folder's path, and no link put on the way to the folder is followed. With
// no /proc, the way walked to it, when it fits.
std::optional<sockaddr_un> SocketAddress(int folder, const std::filesystem::path& folderPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + kSocketFile;
  if (access("/proc/self/fd", X_OK) != 0) path = (folderPath / kSocketFile).string();
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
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

// Whether the lock is held, and by which process as the kernel names it:
// 0 where it names none this process can use (one outside its PID
// namespace, an open file description's lock, another machine's).
struct Holding {
  bool held = false;
  pid_t pid = 0;
};
Holding HolderOf(int lockFile) {
  flock lock = WholeFile(F_WRLCK);
  if (fcntl(lockFile, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return {};
  return {true, lock.l_pid > 0 ? lock.l_pid : 0};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool IsTheSameFolder(int one, int other) {
  struct stat a {};
  struct stat b {};
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && SameFile(a, b);
}

// Whether `name` in the folder is the file open as `fd`.
bool IsTheOneOpen(int folder, const char* name, int fd) {
  struct stat there {};
  struct stat open {};
  return fd >= 0 && fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         SameFile(there, open);
}

std::string NewMark() {
  unsigned char bytes[kMarkSize / 2] = {};
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) return "";
  std::string mark;
  for (const unsigned char byte : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    mark += kDigits[byte >> 4];
    mark += kDigits[byte & 15];
  }
  return mark;
}

std::string ReadMark(int lockFile) {
  char mark[kMarkSize] = {};
  const ssize_t got = lockFile >= 0 ? pread(lockFile, mark, sizeof mark, 0) : -1;
  return got == static_cast<ssize_t>(sizeof mark) ? std::string(mark, sizeof mark) : "";
}

bool WriteMark(int lockFile, const std::string& mark) {
  return ftruncate(lockFile, 0) == 0 &&
         pwrite(lockFile, mark.data(), mark.size(), 0) == static_cast<ssize_t>(mark.size());
}

std::string HomeOf(uid_t user) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir) return "";
  return result->pw_dir;
}

// In a user namespace of its own (`unshare -r`) the folders of root and of
// other users all look alike, owned by the same unmapped id.
bool InAUserNamespaceOfItsOwn() {
  std::ifstream map("/proc/self/uid_map");
  unsigned long inside = 1, outside = 1, count = 0;
  return map >> inside >> outside >> count && !(inside == 0 && outside == 0 && count == 4294967295ul);
}

}  // namespace

// The copy's side kept whole while it plays: the socket a start asks
// through, and a watch on the guard's folder. At each change there, and
// each second for changes above it, the way is walked again, and a folder,
// lock file or socket taken away is made again, the lock taken anew, so
// that the next start still finds this copy. Runs on the serving thread.
class CopyGuard::Keeper {
 public:
  explicit Keeper(CopyGuard& guard) : m_guard(guard) {
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Watch();
    Listen();
    m_server =
        std::make_unique<GuardServer>(m_listening, m_guard.m_closeAsked, m_watch, [this] { return KeepWhole(); });
  }
  ~Keeper() {
    m_server.reset();
    if (IsTheOneOpen(m_guard.m_folder, kSocketFile, m_socketFile)) unlinkat(m_guard.m_folder, kSocketFile, 0);
    CloseIfOpen(m_listening);
    CloseIfOpen(m_socketFile);
    CloseIfOpen(m_watch);
  }
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

 private:
  // The listening socket to serve from now on.
  int KeepWhole() {
    char events[4096];
    while (m_watch >= 0 && read(m_watch, events, sizeof events) > 0) {
    }
    std::string why;
    if (!KeepFolder(&why) || !KeepLock(&why)) {
      Tell("the single-instance guard cannot be kept (" + why + "): a start meanwhile may not find this copy");
      return m_listening;
    }
    if (!IsTheOneOpen(m_guard.m_folder, kSocketFile, m_socketFile)) {
      if (m_socketFile >= 0)
        Tell("the single-instance guard's socket was taken away while this copy played: it is made again");
      if (!Listen()) return m_listening;
    }
    m_said.clear();
    return m_listening;
  }

  bool KeepFolder(std::string* why) {
    const WalkedFolder base = OpenFolderOthersCannotChange(m_guard.m_base, why);
    const int folder = base.fd >= 0 ? OpenPrivateFolderIn(base, kFolder, why) : -1;
    if (base.fd >= 0) close(base.fd);
    if (folder < 0) return false;
    if (IsTheSameFolder(folder, m_guard.m_folder)) {
      close(folder);
      return true;
    }
    Tell("the single-instance guard's folder was taken away while this copy played: it is made again");
    close(m_guard.m_folder);
    m_guard.m_folder = folder;
    m_guard.m_folderPath = base.path / kFolder;
    Watch();
    return true;
  }

  // The lock file in the folder is the one this copy holds, or is taken anew.
  bool KeepLock(std::string* why) {
    if (IsTheOneOpen(m_guard.m_folder, kLockFile, m_guard.m_lock)) return true;
    const int held = std::exchange(m_guard.m_lock, -1);
    if (m_guard.OpenLock(why) && m_guard.TakeLock(why)) {
      Tell("the single-instance guard's lock was taken away while this copy played: it is taken anew");
      close(held);
      return true;
    }
    // Taken meanwhile by another start, which plays beside this copy, or not to be had.
    CloseIfOpen(m_guard.m_lock);
    m_guard.m_lock = held;
    return false;
  }

  void Watch() {
    if (m_watch < 0) return;
    const std::string folder = "/proc/self/fd/" + std::to_string(m_guard.m_folder);
    inotify_add_watch(m_watch, folder.c_str(),
                      IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR);
  }

  // Listens on the guard's socket, putting out of the way what lies in its
  // place: only the lock's holder may. False, said in the log, when it cannot.
  bool Listen() {
    CloseIfOpen(m_listening);
    CloseIfOpen(m_socketFile);
    const int folder = m_guard.m_folder;
    if (unlinkat(folder, kSocketFile, 0) != 0 && errno == EISDIR && unlinkat(folder, kSocketFile, AT_REMOVEDIR) != 0)
      renameat(folder, kSocketFile, folder, ("socket.in-the-way-" + NewMark()).c_str());
    const auto address = SocketAddress(folder, m_guard.m_folderPath);
    m_listening = NewSocket();
    if (!address || m_listening < 0 ||
        bind(m_listening, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        listen(m_listening, SOMAXCONN) != 0) {
      Tell(std::string("the single-instance guard's socket cannot be made (") +
           (address ? std::strerror(errno) : "its path is too long") +
           "): a second start's Yes cannot ask this copy to close, and ends it outright");
      CloseIfOpen(m_listening);
      return false;
    }
    m_socketFile = openat(folder, kSocketFile, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return true;
  }

  // Each trouble is told once, until the guard is whole again.
  void Tell(const std::string& line) {
    if (line == m_said) return;
    m_said = line;
    Diagnostic(line);
  }

  CopyGuard& m_guard;
  int m_watch = -1;
  int m_listening = -1;
  int m_socketFile = -1;  // the socket bound, as a file: to know it is still there
  std::string m_said;
  std::unique_ptr<GuardServer> m_server;
};

CopyGuard::CopyGuard(std::filesystem::path base, std::function<void()> closeAsked)
    : m_base(std::move(base)),
      m_closeAsked(std::move(closeAsked)),
      m_reserve(open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

CopyGuard::~CopyGuard() {
  Release();
  Forget();
  EndAsk();
  CloseIfOpen(m_reserve);
  CloseIfOpen(m_lock);
  CloseIfOpen(m_folder);
}

std::filesystem::path CopyGuard::BaseFor(uid_t user, const std::string& apart) {
  if (!apart.empty()) return apart;
  const std::string home = HomeOf(user);
  return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".cache";
}

const CopyGuard::Copy* CopyGuard::FoundCopy() { return found ? &found->m_copy : nullptr; }

std::string CopyGuard::FoundCopysMark() { return found ? ReadMark(found->m_lock) : ""; }

std::string CopyGuard::OwnMark() { return ownMark; }

CopyGuard::Claim CopyGuard::TryHold(std::string* why) {
  if (m_held) return Claim::Held;
  Forget();
  errno = 0;  // OpenLock leaves here the error that refused the guard, none where a rule did
  if (!OpenLock(why)) {
    if (OutOfDescriptors(errno)) return Claim::OutOfDescriptors;
    if (why && InAUserNamespaceOfItsOwn()) *why += " (this start runs in a user namespace of its own)";
    return Claim::Failed;
  }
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
  ownMark = NewMark();
  WriteMark(m_lock, ownMark);
  CloseIfOpen(m_reserve);
  m_keeper = std::make_unique<Keeper>(*this);
  return Claim::Held;
}

bool CopyGuard::OpenLock(std::string* why) {
  if (m_lock >= 0) return true;
  if (m_base.empty()) {
    if (why) *why = "the user has no home folder";
    return false;
  }
  if (m_folder < 0) {
    const WalkedFolder base = OpenFolderOthersCannotChange(m_base, why);
    if (base.fd < 0) return false;
    m_folder = OpenPrivateFolderIn(base, kFolder, why);
    m_folderPath = base.path / kFolder;
    close(base.fd);
    if (m_folder < 0) return false;
  }
  m_lock = openat(m_folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info {};
  if (m_lock >= 0 && fstat(m_lock, &info) == 0 && S_ISREG(info.st_mode)) return true;
  const int error = m_lock < 0 ? errno : 0;
  if (why) *why = (m_folderPath / kLockFile).string() + ": " + (m_lock < 0 ? OpenFailureText(error) : "not a file");
  CloseIfOpen(m_lock);
  errno = error;
  return false;
}

// The copy's lock made again: taken, unless another start took it first.
bool CopyGuard::TakeLock(std::string* why) {
  flock lock = WholeFile(F_WRLCK);
  if (fcntl(m_lock, F_SETLK, &lock) != 0) {
    const Holding holder = HolderOf(m_lock);
    if (why)
      *why = holder.held ? "another start took it meanwhile (process " + std::to_string(holder.pid) +
                               "; 0 when unknown here) and plays beside this copy"
                         : std::strerror(errno);
    return false;
  }
  WriteMark(m_lock, ownMark);
  return true;
}

// The holder, with a pidfd that surely is its: the kernel names the same
// holder after the pidfd was taken. False once the lock is free.
bool CopyGuard::FindCopy() {
  for (;;) {
    const Holding holder = HolderOf(m_lock);
    if (!holder.held) return false;
    const int process = holder.pid > 0 ? OpenProcess(holder.pid) : -1;
    if (holder.pid > 0 && process < 0 && errno == ESRCH) continue;  // gone meanwhile
    if (process >= 0 && HolderOf(m_lock).pid != holder.pid) {
      close(process);
      continue;
    }
    m_copy = {holder.pid, process};
    found = this;
    return true;
  }
}

// Connects to the copy's socket and sends the close line, keeping the
// connection open; false, with the reason kept, while it cannot.
bool CopyGuard::AskToClose() {
  if (m_ask < 0) m_ask = NewSocket();
  if (m_ask < 0 && (errno == EMFILE || errno == ENFILE) && m_reserve >= 0) {
    CloseIfOpen(m_reserve);
    m_ask = NewSocket();
  }
  const auto address = SocketAddress(m_folder, m_folderPath);
  const std::string_view line = guard_talk::kClose;
  const bool sent = m_ask >= 0 && address &&
                    connect(m_ask, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                    send(m_ask, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  if (sent) {
    TraceLine("the running copy is asked to close");
    return true;
  }
  m_askRefusal = !address ? "the path of its socket is too long" : std::strerror(errno);
  // A socket whose connect failed is not used again.
  CloseIfOpen(m_ask);
  return false;
}

void CopyGuard::EndAsk() { CloseIfOpen(m_ask); }

// The copy asked about no longer holds the lock: it is free, or another
// process the kernel names holds it.
bool CopyGuard::LetGo() const {
  const Holding holder = HolderOf(m_lock);
  if (!holder.held) return true;
  if (m_copy.pid == 0) return holder.pid != 0;
  return ProcessEnded(m_copy.process) || holder.pid != m_copy.pid;
}

CopyEnding CopyGuard::EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop) {
  m_asked = false;
  m_askRefusal.clear();
  bool continued = false;
  auto nextAsk = Clock::now();
  // Asked again while the copy cannot be reached; continued once, after the
  // first try (a stopped copy also makes again a socket taken away).
  const auto closed = [&] {
    if (LetGo()) return true;
    if (!m_asked && Clock::now() >= nextAsk) {
      m_asked = AskToClose();
      nextAsk = Clock::now() + kAskAgain;
    }
    if (!continued) Signal(m_copy.process, SIGCONT);
    continued = true;
    return false;
  };
  const Waited waited = WaitUntil(closed, waits.closeMs, stop);
  // Given up or answered: a request still unread is never acted on after this.
  EndAsk();
  switch (waited) {
    case Waited::Done:
      return CopyEnding::Closed;
    case Waited::Stopped:
      return CopyEnding::Stopped;
    case Waited::TimedOut:
      break;
  }
  if (!Signal(m_copy.process, SIGKILL) && !ProcessEnded(m_copy.process)) return CopyEnding::Refused;
  switch (WaitUntil([this] { return LetGo(); }, waits.killMs, stop)) {
    case Waited::Done:
      return CopyEnding::EndedOutright;
    case Waited::Stopped:
      return CopyEnding::Stopped;
    case Waited::TimedOut:
      break;
  }
  return CopyEnding::KilledStillHolding;
}

void CopyGuard::Release() {
  m_keeper.reset();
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
