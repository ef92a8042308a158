// The one writer of the player's files, and the start's sweep of the
// temporary files that saves cut short leave behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "library/util/FileFailure.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "platform/process/Process.h"
#include "records/RecordIo.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTempPrefix[] = ".zandrel-tmp-";

// The temporary name a save writes first carries the writer's process id, so
// that one left by a save cut short can be told from one still being written.
std::string TempFileName(pid_t writer, unsigned salt) {
  std::string name;
  StrFormat(name, "%s%d-%08x.tmp", kTempPrefix, static_cast<int>(writer), salt);
  return name;
}

// The process that wrote a temporary file of that name, when it is one; a
// name that only begins alike is not.
std::optional<pid_t> TempFileWriter(std::string_view name) {
  const std::string_view prefix = kTempPrefix;
  if (!name.starts_with(prefix)) return std::nullopt;
  const char* const end = name.data() + name.size();
  pid_t writer = 0;
  const auto [dash, idError] = std::from_chars(name.data() + prefix.size(), end, writer);
  if (idError != std::errc() || writer <= 0 || dash == end || *dash != '-') return std::nullopt;
  unsigned salt = 0;
  if (std::from_chars(dash + 1, end, salt, 16).ec != std::errc()) return std::nullopt;
  if (name != TempFileName(writer, salt)) return std::nullopt;
  return writer;
}

// The file a path names through links that lead nowhere yet, so that a save
// creates what the last link names and the link stays. Links that go round
// fail as the system's own lookups do (ELOOP).
std::optional<fs::path> LinkedName(fs::path path) {
  constexpr int kMaxLinks = 40;  // the kernel's own bound on links followed
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path next = fs::read_symlink(path, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  errno = ELOOP;
  return std::nullopt;
}

// The file a path ends at, in its folder as the system resolves it (real
// names, ".." taken after the links before it): the real path of what is
// there, or where nothing is yet, the name its links lead to.
std::optional<fs::path> ResolvedTarget(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (!error) return real;
  const std::optional<fs::path> named = LinkedName(path);
  if (!named) return std::nullopt;
  const fs::path folder = fs::canonical(named->has_parent_path() ? named->parent_path() : fs::path("."), error);
  if (error) {
    errno = error.value();
    return std::nullopt;
  }
  return folder / named->filename();
}

WriteFailure SystemFailure(int error) { return {.error = error ? error : EIO}; }

// Why nothing may be saved where a node of this kind stands, if nothing may. A
// plain file is replaced and a character device written into; anything else
// (a folder, a FIFO that would wait for a reader, a socket, a disk) must stay
// what it is.
std::optional<WriteFailure> RefusalOf(mode_t mode) {
  if (S_ISDIR(mode)) return WriteFailure{.error = EISDIR};
  if (S_ISFIFO(mode)) return WriteFailure{.node = NodeRefusal::kFifo};
  if (S_ISSOCK(mode)) return WriteFailure{.node = NodeRefusal::kSocket};
  if (S_ISBLK(mode)) return WriteFailure{.node = NodeRefusal::kBlockDevice};
  return std::nullopt;
}

// Whether this user could write the file. The super-user passes every
// permission check, so for it only a file without any write bit (chmod a-w)
// is read-only.
bool MayWriteOver(const fs::path& file, const struct stat& status) {
  if (geteuid() == 0) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// How long a save waits for a device that is full for now (a terminal whose
// reader lags) to take more: one that takes nothing for this long is given up
// on. A terminal takes more only once its reader has emptied a whole buffer of
// it, some 3.5 KB, which a 9600-baud reader takes nearly 4 s to do.
constexpr auto kDeviceStallLimit = std::chrono::seconds(5);
// A full device is tried again this often: a terminal tells that it has room
// (POLLOUT) later still, once most of it is read.
constexpr int kDeviceRetryMs = 50;

std::function<bool()> saveCloseCheck;

// Whether the player is closing, so that a save that waits for a device stops:
// a close asked (a signal counts from its coming), the desktop's close waiting
// for the window thread, or this thread asked to end by its quit message. It
// only looks: serving the close here could end the window in the middle of a
// save made at its close.
bool PlayerClosing() {
  if (saveCloseCheck && saveCloseCheck()) return true;
  return platform::IsMainThread() ? platform::QuitRequestWaiting() : platform::QuitWaiting();
}

// Writes all the bytes, going on after a signal. A device full for now is
// tried again until it has taken nothing for the stall limit, or the player
// closes; the failure says why it stopped and how far.
std::optional<WriteFailure> WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  auto lastTaken = std::chrono::steady_clock::now();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    const int why = wrote < 0 ? errno : EIO;
    const WriteFailure stop{.error = why, .written = done, .total = bytes.size()};
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      lastTaken = std::chrono::steady_clock::now();
    } else if (why == EAGAIN) {
      if (PlayerClosing()) return WriteFailure{.stoppedByClose = true, .written = done, .total = bytes.size()};
      if (std::chrono::steady_clock::now() - lastTaken >= kDeviceStallLimit) return stop;
      pollfd watch{.fd = fd, .events = POLLOUT, .revents = 0};
      poll(&watch, 1, kDeviceRetryMs);
    } else if (why != EINTR) {
      return stop;
    }
  }
  return std::nullopt;
}

// A character device takes the bytes in place, as a plain write would (a save
// linked to /dev/null is thrown away); the save never waits in its open, and
// waits only while the device goes on taking the bytes.
std::optional<WriteFailure> WriteIntoDevice(const fs::path& device, const std::vector<std::uint8_t>& bytes) {
  const int fd =
      platform::RetryInterrupted([&] { return open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return SystemFailure(errno);
  // A node put in the device's place since it was looked at is not written;
  // the save may be tried again.
  struct stat opened {};
  std::optional<WriteFailure> failure;
  if (fstat(fd, &opened) != 0)
    failure = SystemFailure(errno);
  else if (!S_ISCHR(opened.st_mode))
    failure = SystemFailure(EAGAIN);
  else
    failure = WriteAll(fd, bytes);
  platform::CloseDescriptor(fd);
  return failure;
}

// Writes a temporary file beside the target and renames it over the target,
// so that a crash never leaves half a file. `existing` describes the plain
// file replaced, if there is one.
std::optional<WriteFailure> ReplaceFile(const fs::path& target, const std::vector<std::uint8_t>& bytes,
                                        const struct stat* existing) {
  thread_local std::mt19937 names{std::random_device{}()};
  const fs::path temp = target.parent_path() / TempFileName(getpid(), static_cast<unsigned>(names()));
  const int fd =
      platform::RetryInterrupted([&] { return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd < 0) return SystemFailure(errno);
  // The first step that fails gives the reason; the clean-up after it must not.
  std::optional<WriteFailure> failure = WriteAll(fd, bytes);
  auto step = [&failure](bool done) {
    if (!done && !failure) failure = SystemFailure(errno);
  };
  // The new file keeps the permissions the player gave the one it replaces.
  if (existing) step(platform::RetryInterrupted([&] { return fchmod(fd, existing->st_mode & 0777); }) == 0);
  step(platform::RetryInterrupted([fd] { return fsync(fd); }) == 0);
  step(platform::CloseDescriptor(fd));
  std::error_code error;
  if (!failure) {
    fs::rename(temp, target, error);
    if (!error) return std::nullopt;
    failure = SystemFailure(error.value());
  }
  fs::remove(temp, error);
  return failure;
}

// Saves onto what the path ends at, as the system follows its links: a plain
// file (or none yet) is replaced whole where it really is, a character device
// written into, any other node refused and left as it is.
std::optional<WriteFailure> WriteThroughLinks(std::string_view path, const std::vector<std::uint8_t>& bytes) {
  const fs::path host = platform::ToHostPath(path);
  struct stat existing {};
  const bool exists = stat(host.c_str(), &existing) == 0;
  // A path that leads nowhere yet is made; one that cannot be looked up (links
  // that go round, a file where a folder should be) is told as the system tells it.
  if (!exists && errno != ENOENT) return SystemFailure(errno);
  if (exists && S_ISCHR(existing.st_mode)) return WriteIntoDevice(host, bytes);
  if (std::optional<WriteFailure> refusal = exists ? RefusalOf(existing.st_mode) : std::nullopt) return refusal;
  const std::optional<fs::path> target = ResolvedTarget(host);
  if (!target) return SystemFailure(errno);
  // A rename would replace a read-only file as well; it is refused as a write to it would be.
  if (exists && !MayWriteOver(*target, existing)) return SystemFailure(EACCES);
  return ReplaceFile(*target, bytes, exists ? &existing : nullptr);
}

thread_local WriteFailure lastWriteFailure;

// Removes the entry when it is the temporary file of a save whose writer has
// ended: a plain file of that name, never a link that bears it. One that
// cannot be removed (its folder is not writable) is told.
void RemoveIfAbandoned(const fs::directory_entry& entry) {
  std::error_code error;
  const std::optional<pid_t> writer = TempFileWriter(entry.path().filename().native());
  if (!writer || platform::ProcessExists(*writer) || !fs::is_regular_file(entry.symlink_status(error))) return;
  if (fs::remove(entry.path(), error))
    RecordLog(entry.path().native() + ": removed, left by a save that was cut short");
  else
    RecordLog(entry.path().native() + ": left by a save that was cut short, cannot be removed: " + error.message());
}

// How far the sweep goes: folders below the top, through links included, and
// folders in all, so that links that fan out cannot make it endless.
constexpr int kSweepDepth = 16;
constexpr std::size_t kSweepFolders = 4096;

// A folder the sweep is to look in: all below it, or only its own entries
// (beside the file a link leads to, where a save through it writes).
struct SweptFolder {
  fs::path path;
  int depth;
  bool whole;
};

// The folders below the entry in which a save may write: a folder's own, and
// for a link, where it leads as the system resolves it (inside a folder, and
// beside any node).
void AddFoldersOf(const fs::directory_entry& entry, int depth, std::deque<SweptFolder>& folders) {
  std::error_code error;
  if (!entry.is_symlink(error)) {
    if (entry.is_directory(error)) folders.push_back({entry.path(), depth, true});
    return;
  }
  const std::optional<fs::path> target = ResolvedTarget(entry.path());
  if (!target) return;
  if (fs::is_directory(*target, error)) folders.push_back({*target, depth, true});
  folders.push_back({target->parent_path(), depth, false});
}

}  // namespace

bool WriteFileAtomically(std::string_view path, const std::vector<std::uint8_t>& bytes) {
  // An empty path names the file "err", as it always has.
  const std::string name = path.empty() ? std::string("err") : std::string(path);
  const std::optional<WriteFailure> failure = WriteThroughLinks(name, bytes);
  lastWriteFailure = failure.value_or(WriteFailure{});
  if (!failure) return true;
  RecordLog(name + ": cannot be written: " + WriteFailureText(*failure));
  return false;
}

const WriteFailure& LastWriteFailure() { return lastWriteFailure; }

void SetSaveCloseCheck(std::function<bool()> closing) { saveCloseCheck = std::move(closing); }

void RemoveAbandonedTempFiles(std::string_view folder) {
  std::deque<SweptFolder> folders{{platform::ToHostPath(folder), 0, true}};
  // Each real folder once, all of it the first time it is to be swept whole.
  std::set<std::pair<fs::path, bool>> swept;
  for (; !folders.empty() && swept.size() < kSweepFolders; folders.pop_front()) {
    const SweptFolder& next = folders.front();
    std::error_code error;
    const fs::path real = fs::canonical(next.path, error);
    if (error || swept.contains({real, true}) || !swept.insert({real, next.whole}).second) continue;
    const bool deeper = next.whole && next.depth < kSweepDepth;
    for (fs::directory_iterator it(real, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      RemoveIfAbandoned(*it);
      if (deeper) AddFoldersOf(*it, next.depth + 1, folders);
    }
  }
}
