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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Descriptors.h"
#include "platform/Diagnostics.h"
#include "platform/Trace.h"
#include "platform/process/RemakeRule.h"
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

bool IsTheSameFile(int one, int other) {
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

// Whether this process holds its record lock on the file, as the kernel
// tells: an open file description's lock conflicts with every record lock,
// this process's own too, and is told the holder's id.
bool HoldsItsLock(int lockFile) {
  flock lock = WholeFile(F_WRLCK);
  return fcntl(lockFile, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK && lock.l_pid == getpid();
}

// The regular file `there` (an O_PATH descriptor) opened anew to be locked
// and written, the very file looked at; -1 for anything else.
int OpenToLock(int there) {
  struct stat info {};
  if (fstat(there, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return open(("/proc/self/fd/" + std::to_string(there)).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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

// This copy's lock taken on the file, and its mark written there; false,
// saying why, where it cannot be (another start took it meanwhile).
bool TakeLock(int lockFile, std::string* why) {
  flock lock = WholeFile(F_WRLCK);
  if (fcntl(lockFile, F_SETLK, &lock) != 0) {
    const Holding holder = HolderOf(lockFile);
    *why = holder.held ? "another start took it meanwhile (process " + std::to_string(holder.pid) +
                             "; 0 when unknown here) and plays beside this copy"
                       : std::strerror(errno);
    return false;
  }
  WriteMark(lockFile, ownMark);
  return true;
}

// What lies at `name` in the folder renamed out of the way; its new name.
std::string MoveAside(int folder, const char* name) {
  const std::string aside = std::string(name) + ".in-the-way-" + NewMark();
  renameat(folder, name, folder, aside.c_str());
  return aside;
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
// through, and watches on the guard's folder and the folder above it. Each
// second, and soon after each change there, the way is looked at without
// making anything; what was found taken away (the folder, the lock file, the
// socket) is made again along the way as it then leads, when the remaking
// rule says: a removal or a move is let finish first. Every descriptor of
// the held lock file stays open: a record lock is its process's on the
// file, and closing any descriptor of the file would let it go. After its
// start, only the serving thread uses it.
class CopyGuard::Keeper {
 public:
  struct Held {
    std::filesystem::path base;
    Walk walk;
    int folder;
    std::filesystem::path folderPath;
    int lock;
  };
  explicit Keeper(Held held)
      : m_base(std::move(held.base)),
        m_walk(std::move(held.walk)),
        m_folder(held.folder),
        m_folderPath(std::move(held.folderPath)),
        m_lock(held.lock),
        m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    WatchFolder();
    Listen();
  }
  ~Keeper() {
    if (IsTheOneOpen(m_folder, kSocketFile, m_socketFile)) unlinkat(m_folder, kSocketFile, 0);
    // Closing the lock file lets the lock go.
    for (int* fd : {&m_listening, &m_socketFile, &m_watch, &m_lock, &m_folder}) CloseIfOpen(*fd);
  }
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  // For the serving thread's start: its turns tell it the listening socket after.
  int Listening() const { return m_listening; }
  int Watched() const { return m_watch; }

  // The serving thread's turn: changes heard, and a look or a remaking when due.
  KeeperTurn Turn() {
    const auto now = Clock::now();
    if (ReadChanges()) {
      m_rule.Heard(now);
      // A burst of changes costs one look.
      if (!m_rule.Broken()) m_lookDue = std::min(m_lookDue, std::max(now, m_lastLook + kLookSpacing));
    }
    const auto due = m_rule.Broken() ? m_rule.RemakeAt() : m_lookDue;
    if (now < due) return {m_listening, Until(due)};
    m_lastLook = now;
    m_lookDue = now + kLookEvery;
    if (m_rule.Broken())
      Remake(now);
    else if (Look())
      m_said.clear();
    else
      HoldOff(now);
    return {m_listening, Until(m_rule.Broken() ? m_rule.RemakeAt() : m_lookDue)};
  }

  // What the serving thread is doing in the file system now; empty when nothing. Any thread.
  std::string Step() const {
    std::lock_guard lock(m_stepMutex);
    return m_step;
  }

 private:
  static constexpr auto kLookEvery = std::chrono::seconds(1);
  static constexpr auto kLookSpacing = std::chrono::milliseconds(100);

  static std::chrono::milliseconds Until(Clock::time_point due) {
    return std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
  }

  void SetStep(const std::string& step) {
    std::lock_guard lock(m_stepMutex);
    m_step = step;
  }

  // Whether anything changed in the watched folders since the last turn.
  bool ReadChanges() {
    char events[4096];
    bool read = false;
    while (m_watch >= 0 && ::read(m_watch, events, sizeof events) > 0) read = true;
    return read;
  }

  // Whether the way still leads to the folder, lock and socket this copy
  // holds, and it still holds the lock as the kernel tells. Makes nothing.
  bool Look() {
    SetStep("its look along the way to " + (m_base / kFolder).string());
    std::string why;
    const WalkedFolder base = m_walk(m_base, &why, Missing::Refuse);
    bool whole = false;
    if (base.fd >= 0) {
      const int folder = openat(base.fd, kFolder, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
      whole = folder >= 0 && IsTheSameFile(folder, m_folder) && IsTheOneOpen(m_folder, kLockFile, m_lock) &&
              HoldsItsLock(m_lock) && IsTheOneOpen(m_folder, kSocketFile, m_socketFile);
      // Where the way leads now (a link made for a folder moved away) is what is watched.
      if (whole) WatchBase(base.fd);
      if (folder >= 0) close(folder);
      close(base.fd);
    }
    SetStep("");
    return whole;
  }

  void HoldOff(Clock::time_point now) {
    m_rule.FoundBroken(now);
    Tell("the single-instance guard " + (m_base / kFolder).string() +
         " was found taken away or changed while this copy played: it is made again once its folders have stood "
         "still for a second, within " +
         std::to_string(RemakeRule::kLongestWait.count()) + " s; a start meanwhile does not find this copy");
  }

  void Remake(Clock::time_point now) {
    std::string why;
    if (!Repair(&why)) {
      m_rule.Failed(now);
      Tell("the single-instance guard cannot be kept (" + why + "): a start meanwhile may not find this copy");
      return;
    }
    m_rule.Whole();
    Tell("the single-instance guard is whole again: a start from now on finds this copy");
  }

  // The guard made whole again along the way as it now leads.
  bool Repair(std::string* why) {
    SetStep("its walk to " + (m_base / kFolder).string());
    const WalkedFolder base = m_walk(m_base, why, Missing::Make);
    const int folder = base.fd >= 0 ? OpenPrivateFolderIn(base, kFolder, why) : -1;
    if (base.fd >= 0) {
      WatchBase(base.fd);
      close(base.fd);
    }
    const bool whole = folder >= 0 && KeepFolder(folder, base.path / kFolder) && KeepLock(why) && KeepSocket();
    SetStep("");
    return whole;
  }

  bool KeepFolder(int folder, const std::filesystem::path& path) {
    if (IsTheSameFile(folder, m_folder)) {
      close(folder);
      return true;
    }
    Tell("the single-instance guard's folder was taken away while this copy played: it is made again");
    close(m_folder);
    m_folder = folder;
    m_folderPath = path;
    WatchFolder();
    return true;
  }

  // The lock file at its name is the one held, locked by this process;
  // else what is there is locked anew, or moved aside when it is no file.
  bool KeepLock(std::string* why) {
    int there = openat(m_folder, kLockFile, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (there < 0 && PutBackTheHeldLock()) {
      Tell("the single-instance guard's lock was found moved away while this copy played: it is put back at its name");
      there = openat(m_folder, kLockFile, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (there >= 0 && IsTheSameFile(there, m_lock)) {
      close(there);
      if (HoldsItsLock(m_lock)) return true;
      Tell("the single-instance guard's lock was found let go while this copy played: it is taken again");
      return TakeLock(m_lock, why);
    }
    int fresh = there >= 0 ? OpenToLock(there) : -1;
    if (there >= 0 && fresh < 0) {
      const std::string aside = MoveAside(m_folder, kLockFile);
      Tell(
          "something that is no file was put in the place of the single-instance guard's lock while this copy "
          "played: it is moved aside (" +
          aside + ") and the lock made again");
    }
    if (there >= 0) close(there);
    if (fresh < 0)
      fresh = openat(m_folder, kLockFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fresh < 0) {
      *why = (m_folderPath / kLockFile).string() + ": " + std::strerror(errno);
      return false;
    }
    if (!TakeLock(fresh, why)) {
      close(fresh);
      return false;
    }
    Tell("the single-instance guard's lock was taken away while this copy played: it is taken anew");
    // Another file than the one now held: closing it lets go only of the lock on it.
    close(m_lock);
    m_lock = fresh;
    return true;
  }

  // The held lock file, moved away but not removed (a backup tool renaming
  // it away and back), linked again at the lock's name: the lock stays held,
  // and the tool's rename back finds the same file there.
  bool PutBackTheHeldLock() {
    struct stat held {};
    const std::string open = "/proc/self/fd/" + std::to_string(m_lock);
    return fstat(m_lock, &held) == 0 && held.st_nlink > 0 &&
           linkat(AT_FDCWD, open.c_str(), m_folder, kLockFile, AT_SYMLINK_FOLLOW) == 0;
  }

  bool KeepSocket() {
    if (IsTheOneOpen(m_folder, kSocketFile, m_socketFile)) return true;
    if (m_socketFile >= 0)
      Tell("the single-instance guard's socket was taken away while this copy played: it is made again");
    return Listen();
  }

  // The folder above the guard's, as the way now leads; the one watched before is no longer.
  void WatchBase(int base) { m_baseWatch = WatchAgain(base, m_baseWatch, IN_CREATE | IN_MOVED_TO | kGoneOrChanged); }
  void WatchFolder() { m_folderWatch = WatchAgain(m_folder, m_folderWatch, IN_CREATE | IN_MOVED_TO | kGoneOrChanged); }
  int WatchAgain(int folder, int watched, uint32_t events) {
    if (m_watch < 0) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    const int watch = inotify_add_watch(m_watch, path.c_str(), events | IN_ONLYDIR);
    if (watched >= 0 && watched != watch) inotify_rm_watch(m_watch, watched);
    return watch;
  }
  static constexpr uint32_t kGoneOrChanged = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;

  // Listens on the guard's socket, putting out of the way what lies in its
  // place: only the lock's holder may. False, said in the log, when it cannot.
  bool Listen() {
    CloseIfOpen(m_listening);
    CloseIfOpen(m_socketFile);
    if (unlinkat(m_folder, kSocketFile, 0) != 0 && errno == EISDIR &&
        unlinkat(m_folder, kSocketFile, AT_REMOVEDIR) != 0)
      MoveAside(m_folder, kSocketFile);
    const auto address = SocketAddress(m_folder, m_folderPath);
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
    m_socketFile = openat(m_folder, kSocketFile, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    return true;
  }

  // Each trouble is told once, until the guard is whole again.
  void Tell(const std::string& line) {
    if (line == m_said) return;
    m_said = line;
    Diagnostic(line);
  }

  // Every field is the serving thread's once it has started (made before,
  // on the thread that took the guard), but the step it publishes.
  const std::filesystem::path m_base;
  const Walk m_walk;
  int m_folder;
  std::filesystem::path m_folderPath;  // the guard's folder as walked, links resolved
  int m_lock;                          // the lock file held: closed only for another one held
  int m_watch;
  int m_baseWatch = -1;
  int m_folderWatch = -1;
  int m_listening = -1;
  int m_socketFile = -1;  // the socket bound, as a file: to know it is still there
  Clock::time_point m_lastLook = Clock::now();
  Clock::time_point m_lookDue = Clock::now() + kLookEvery;
  RemakeRule m_rule;
  std::string m_said;
  // Published to the thread that lets the guard go.
  mutable std::mutex m_stepMutex;
  std::string m_step;
};

CopyGuard::CopyGuard(std::filesystem::path base, std::function<void()> closeAsked, Walk walk)
    : m_base(std::move(base)),
      m_closeAsked(std::move(closeAsked)),
      m_walk(std::move(walk)),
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
  return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".local" / "state";
}

const CopyGuard::Copy* CopyGuard::FoundCopy() { return found ? &found->m_copy : nullptr; }

std::string CopyGuard::FoundCopysMark() { return found ? ReadMark(found->m_lock) : ""; }

std::string CopyGuard::OwnMark() { return ownMark; }

CopyGuard::Claim CopyGuard::TryHold(std::string* why) {
  if (m_held) return Claim::Held;
  Forget();
  // Walked anew each time: the guard may have been taken away and made again
  // since the last try (while the double-start question was open).
  CloseIfOpen(m_lock);
  CloseIfOpen(m_folder);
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
  m_keeper = std::make_shared<Keeper>(Keeper::Held{m_base, m_walk, std::exchange(m_folder, -1),
                                                   std::exchange(m_folderPath, {}), std::exchange(m_lock, -1)});
  m_server = std::make_unique<GuardServer>(m_keeper->Listening(), m_closeAsked, m_keeper->Watched(),
                                           [keeper = m_keeper] { return keeper->Turn(); });
  return Claim::Held;
}

bool CopyGuard::OpenLock(std::string* why) {
  if (m_base.empty()) {
    if (why) *why = "the user has no home folder";
    return false;
  }
  const WalkedFolder base = m_walk(m_base, why, Missing::Make);
  if (base.fd < 0) return false;
  m_folder = OpenPrivateFolderIn(base, kFolder, why);
  m_folderPath = base.path / kFolder;
  close(base.fd);
  if (m_folder < 0) return false;
  m_lock = openat(m_folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info {};
  if (m_lock >= 0 && fstat(m_lock, &info) == 0 && S_ISREG(info.st_mode)) return true;
  const int error = m_lock < 0 ? errno : 0;
  if (why) *why = (m_folderPath / kLockFile).string() + ": " + (m_lock < 0 ? OpenFailureText(error) : "not a file");
  CloseIfOpen(m_lock);
  errno = error;
  return false;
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

// The copy asked about no longer holds the lock: it ended, or the lock at
// the guard's name is free or held by another process the kernel names. The
// copy may have made its guard again meanwhile (taken away while it played):
// the lock file that then stands at the guard's name is the one judged.
bool CopyGuard::LetGo() {
  if (m_copy.pid != 0 && ProcessEnded(m_copy.process)) return true;
  return LetGoOf(m_lock) && (!FollowTheGuard() || LetGoOf(m_lock));
}

bool CopyGuard::LetGoOf(int lockFile) const {
  const Holding holder = HolderOf(lockFile);
  if (!holder.held) return true;
  return m_copy.pid == 0 ? holder.pid != 0 : holder.pid != m_copy.pid;
}

// Whether another lock file than the one open now stands at the guard's
// name; it is then the one open, with its folder. Makes nothing.
bool CopyGuard::FollowTheGuard() {
  const WalkedFolder base = m_walk(m_base, nullptr, Missing::Refuse);
  if (base.fd < 0) return false;
  const int folder = openat(base.fd, kFolder, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  close(base.fd);
  const int there = folder >= 0 ? openat(folder, kLockFile, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  const int lock = there >= 0 && !IsTheSameFile(there, m_lock) ? OpenToLock(there) : -1;
  if (there >= 0) close(there);
  if (lock < 0) {
    if (folder >= 0) close(folder);
    return false;
  }
  CloseIfOpen(m_lock);
  CloseIfOpen(m_folder);
  m_lock = lock;
  m_folder = folder;
  m_folderPath = base.path / kFolder;
  return true;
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
  if (m_server && !m_server->EndWithin(std::chrono::milliseconds(kLetGoMs))) {
    const std::string step = m_keeper->Step();
    Diagnostic("the single-instance guard could not be let go in order: its keeper " +
               (step.empty() ? "did not end within " + std::to_string(kLetGoMs) + " ms"
                             : "is held in the file system (" + step + ")") +
               " and is left to it; the guard goes as the process ends");
  }
  // A keeper left running keeps what it holds, the lock among it.
  m_server.reset();
  m_keeper.reset();
  m_held = false;
}

void CopyGuard::Forget() {
  if (found == this) found = nullptr;
  CloseIfOpen(m_copy.process);
  m_copy = {};
}

}  // namespace platform
