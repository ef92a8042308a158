// The one writer of the player's files, and the start's sweep of the
// temporary files that saves cut short leave behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "library/util/FileFailure.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"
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

// The file a path ends at through its links, so that a save replaces what the
// link points at and the link stays; a dangling link ends at the file it names.
// Links that go round fail as the system's own lookups do (ELOOP).
std::optional<fs::path> FinalTarget(fs::path path) {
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

// Why nothing may be saved where a node of this kind stands, or 0. A plain file
// is replaced and a character device written into; anything else (a folder, a
// FIFO that would wait for a reader, a socket, a disk) must stay what it is.
int RefusalOf(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kErrIsFifo;
  if (S_ISSOCK(mode)) return kErrIsSocket;
  if (S_ISBLK(mode)) return kErrIsBlockDevice;
  return 0;
}

// Whether this user could write the file. The super-user passes every
// permission check, so for it only a file without any write bit (chmod a-w)
// is read-only.
bool MayWriteOver(const fs::path& file, const struct stat& status) {
  if (geteuid() == 0) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes all the bytes, going on after a signal; errno tells why it stopped short.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      if (wrote == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

// A character device takes the bytes in place, as a plain write would (a save
// linked to /dev/null is thrown away), but the save never waits on it: a
// device that would block fails the save.
bool WriteIntoDevice(const fs::path& device, const std::vector<std::uint8_t>& bytes) {
  const int fd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A node put in the device's place since it was looked at is not written;
  // the save may be tried again.
  struct stat opened {};
  int why = 0;
  if (fstat(fd, &opened) != 0)
    why = errno;
  else if (!S_ISCHR(opened.st_mode))
    why = EAGAIN;
  else if (!WriteAll(fd, bytes))
    why = errno;
  close(fd);
  errno = why;
  return why == 0;
}

// Writes a temporary file beside the target and renames it over the target,
// so that a crash never leaves half a file. `existing` describes the plain
// file replaced, if there is one.
bool ReplaceFile(const fs::path& target, const std::vector<std::uint8_t>& bytes, const struct stat* existing) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  thread_local std::mt19937 names{std::random_device{}()};
  const fs::path temp = folder / TempFileName(getpid(), static_cast<unsigned>(names()));
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The first step that fails gives the reason; the clean-up after it must not.
  int why = 0;
  auto step = [&why](bool done) {
    if (!done && why == 0) why = errno ? errno : EIO;
  };
  step(WriteAll(fd, bytes));
  // The new file keeps the permissions the player gave the one it replaces.
  if (existing) step(fchmod(fd, existing->st_mode & 0777) == 0);
  step(fsync(fd) == 0);
  step(close(fd) == 0);
  std::error_code error;
  if (why == 0) {
    fs::rename(temp, target, error);
    why = error.value();
  }
  if (why == 0) return true;
  fs::remove(temp, error);
  errno = why;
  return false;
}

// Saves onto what the path ends at through its links: a plain file (or none
// yet) is replaced whole, a character device written into, any other node
// refused and left as it is.
bool WriteThroughLinks(std::string_view path, const std::vector<std::uint8_t>& bytes) {
  const std::optional<fs::path> found = FinalTarget(platform::ToHostPath(path));
  if (!found) return false;
  const fs::path& target = *found;
  struct stat existing {};
  // When nothing can be found there, the write itself tells why it fails, if it does.
  if (lstat(target.c_str(), &existing) != 0) return ReplaceFile(target, bytes, nullptr);
  if (S_ISCHR(existing.st_mode)) return WriteIntoDevice(target, bytes);
  if (const int refusal = RefusalOf(existing.st_mode)) {
    errno = refusal;
    return false;
  }
  // A rename would replace a read-only file as well; it is refused as a write to it would be.
  if (!MayWriteOver(target, existing)) {
    errno = EACCES;
    return false;
  }
  return ReplaceFile(target, bytes, S_ISREG(existing.st_mode) ? &existing : nullptr);
}

// Removes the entry when it is the temporary file of a save whose writer has ended.
void RemoveIfAbandoned(const fs::directory_entry& entry) {
  std::error_code error;
  const std::optional<pid_t> writer = TempFileWriter(entry.path().filename().native());
  if (!writer || platform::ProcessExists(*writer) || !entry.is_regular_file(error)) return;
  if (fs::remove(entry.path(), error))
    RecordLog(entry.path().native() + ": removed, left by a save that was cut short");
}

// Where saves through a link write their temporary files: beside the file it
// leads to, and inside it when it leads to a folder.
void AddFoldersOfLink(const fs::path& link, std::set<fs::path>& folders) {
  const std::optional<fs::path> target = FinalTarget(link);
  if (!target) return;
  folders.insert(target->parent_path().lexically_normal());
  std::error_code error;
  if (fs::is_directory(*target, error)) folders.insert(target->lexically_normal());
}

// Visits every entry the iterator reaches, as far as the folders can be read;
// `visit` passes over an entry it cannot look at or remove.
template <typename Iterator, typename Visit>
void VisitEntries(const fs::path& folder, Visit visit) {
  std::error_code error;
  for (Iterator it(folder, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
       it.increment(error))
    visit(*it);
}

}  // namespace

bool WriteFileAtomically(std::string_view path, const std::vector<std::uint8_t>& bytes) {
  // An empty path names the file "err", as it always has.
  const std::string name = path.empty() ? std::string("err") : std::string(path);
  if (WriteThroughLinks(name, bytes)) return true;
  const int why = errno;
  RecordLog(name + ": cannot be written: " + WriteFailureText(why));
  errno = why;
  return false;
}

void RemoveAbandonedTempFiles(std::string_view folder) {
  std::set<fs::path> linkedFolders;
  VisitEntries<fs::recursive_directory_iterator>(platform::ToHostPath(folder), [&](const fs::directory_entry& entry) {
    RemoveIfAbandoned(entry);
    std::error_code error;
    if (entry.is_symlink(error)) AddFoldersOfLink(entry.path(), linkedFolders);
  });
  for (const fs::path& linked : linkedFolders) VisitEntries<fs::directory_iterator>(linked, RemoveIfAbandoned);
}
