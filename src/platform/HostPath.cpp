#include "platform/HostPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> SplitComponents(std::string_view utf8) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : utf8) {
    if (c == '\\' || c == '/') {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
  return folded;
}

// Remembers which directory entry answered a name written in another case, so
// that a path is not resolved by reading its folders again at every open.
class ComponentCache {
 public:
  std::optional<std::string> Find(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
  }
  void Store(const std::string& key, const std::string& entry) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kLimit) m_entries.clear();
    m_entries[key] = entry;
  }

 private:
  static constexpr size_t kLimit = 4096;
  std::mutex m_mutex;
  std::unordered_map<std::string, std::string> m_entries;
};

ComponentCache& Cache() {
  static ComponentCache cache;
  return cache;
}

// The directory entry of dir named like name, or name itself when none is.
std::string ResolveComponent(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return name;
  const fs::path folder = dir.empty() ? fs::path(".") : dir;
  std::string key = folder.string() + '\0' + Folded(name);
  if (auto cached = Cache().Find(key); cached && fs::exists(dir / *cached, ec)) return *cached;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (!SameNameIgnoringCase(HostNameAsUtf8(entry), name)) continue;
    Cache().Store(key, entry);
    return entry;
  }
  return name;
}

// A stored path reduced for comparison: decoded, '/' separators, folded case,
// no leading "./".
std::string ComparablePath(std::string_view stored) {
  std::string text = Folded(Cp932ToUtf8(stored));
  std::replace(text.begin(), text.end(), '\\', '/');
  while (text.starts_with("./")) text.erase(0, 2);
  return text;
}

// Whether ZANDREL_FAIL names this stored path after the prefix ("file:", "hang:").
bool InjectedFor(std::string_view prefix, std::string_view stored) {
  const std::string& step = Harness().failStep;
  if (!step.starts_with(prefix)) return false;
  return ComparablePath(std::string_view(step).substr(prefix.size())) == ComparablePath(stored);
}

// Name by name, as one folder's name can be UTF-8 and the next CP932.
std::optional<std::string> HeldInCp932(const fs::path& host) {
  std::string converted;
  for (const fs::path& part : host) {
    std::optional<std::string> name = HostNameToCp932(part.string());
    if (!name) return std::nullopt;
    if (!converted.empty() && converted.back() != '/') converted += '/';
    converted += *name;
  }
  return converted;
}

// Whether a directory entry's name holds a '\', which a stored path would take
// for a separator.
bool HoldsBackslash(const std::string& entry) { return HostNameAsUtf8(entry).find('\\') != std::string::npos; }

// The stored path's part that names the working folder (as FromHostPath holds
// it) with the separators after it: none when the path is not under it.
std::optional<size_t> WorkingFolderLength(std::string_view stored) {
  if (!stored.starts_with('/')) return std::nullopt;
  std::error_code error;
  const std::optional<std::string> working = HeldInCp932(fs::current_path(error));
  if (error || !working || !stored.starts_with(*working)) return std::nullopt;
  size_t length = working->size();
  if (length < stored.size() && stored[length] != '/' && stored[length] != '\\') return std::nullopt;
  while (length < stored.size() && (stored[length] == '/' || stored[length] == '\\')) ++length;
  return length;
}

fs::path ResolveUnder(const fs::path& base, std::string_view stored) {
  std::vector<std::string> parts = SplitComponents(Cp932ToUtf8(stored));
  bool absolute = parts.size() > 1 && parts.front().empty();
  fs::path result = absolute ? fs::path("/") : base;
  bool current = false;
  for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    current = current || part == ".";
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      result /= "..";
      continue;
    }
    result /= ResolveComponent(result, part);
  }
  // ".\" names the current folder, which an empty path would not.
  if (result.empty() && current) return ".";
  return result;
}

struct OpenMode {
  int flags = 0;
  bool truncate = false;
};

bool ReadsOnly(std::string_view mode) { return mode.starts_with('r') && mode.find('+') == std::string_view::npos; }

// The open(2) flags of an fopen mode. A file opened to be written anew is
// emptied only once it is known to be a plain file.
std::optional<OpenMode> ParseOpenMode(std::string_view mode) {
  const bool update = mode.find('+') != std::string_view::npos;
  const int access = update ? O_RDWR : O_WRONLY;
  switch (mode.empty() ? '\0' : mode.front()) {
    case 'r':
      return OpenMode{update ? O_RDWR : O_RDONLY, false};
    case 'w':
      return OpenMode{access | O_CREAT, true};
    case 'a':
      return OpenMode{access | O_CREAT | O_APPEND, false};
    default:
      return std::nullopt;
  }
}

// Why an open node is not to be read or written; none when it is a plain file
// of an accepted size, or a character device to be written in place (a log
// linked to /dev/null is thrown away).
ReadFailure RefusalOf(const struct stat& status, const PlainOpen& rules) {
  if (S_ISCHR(status.st_mode) && rules.writableDevice) return {};
  if (S_ISDIR(status.st_mode)) return {.error = EISDIR};
  if (!S_ISREG(status.st_mode)) return {.refusal = OpenRefusal::kNotRegularFile};
  if (static_cast<std::uint64_t>(status.st_size) > rules.maxBytes)
    return {.refusal = OpenRefusal::kTooLarge, .maxBytes = rules.maxBytes};
  return {};
}

// The open's own steps once the node is known: a plain file waits again as
// files do, and is emptied when asked.
int PreparePlainFile(int descriptor, const struct stat& status, const PlainOpen& rules) {
  if (!S_ISREG(status.st_mode)) return 0;
  if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) return errno;
  if (rules.truncate && ftruncate(descriptor, 0) != 0) return errno;
  return 0;
}

// Why the open failed as the system tells it.
ReadFailure SystemFailure(int error) { return {.error = error}; }

// Why the system refused an open: a socket, and a FIFO opened to be written
// while no one reads it, are refused (ENXIO) for being what they are, which
// is no plain file.
ReadFailure OpenRefused(const fs::path& host, int error) {
  struct stat status {};
  if (error == ENXIO && stat(host.c_str(), &status) == 0 && (S_ISSOCK(status.st_mode) || S_ISFIFO(status.st_mode)))
    return {.refusal = OpenRefusal::kNotRegularFile};
  return SystemFailure(error);
}

// Why the node an open took is not to be used, after the open's own steps on
// it; none when it is.
ReadFailure CheckOpened(int descriptor, const PlainOpen& rules) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return SystemFailure(errno);
  const ReadFailure refusal = RefusalOf(status, rules);
  return refusal == ReadFailure{} ? SystemFailure(PreparePlainFile(descriptor, status, rules)) : refusal;
}

// fopen's open through the one plain-file open.
std::FILE* OpenPlainFile(const fs::path& host, const char* mode, std::uint64_t maxBytes, ReadFailure& failure) {
  const std::optional<OpenMode> parsed = ParseOpenMode(mode);
  if (!parsed) {
    failure = SystemFailure(errno = EINVAL);
    return nullptr;
  }
  const bool writes = !ReadsOnly(mode);
  const PlainOpen rules{.writableDevice = writes, .truncate = parsed->truncate, .maxBytes = maxBytes};
  const int descriptor = OpenPlainDescriptor(host, parsed->flags, rules, &failure);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, mode);
  if (!file) {
    failure = SystemFailure(errno);
    close(descriptor);
    errno = failure.error;
  }
  return file;
}

}  // namespace

int OpenPlainDescriptor(const fs::path& host, int flags, const PlainOpen& rules, ReadFailure* failure) {
  const int linkFlag = rules.followLinks ? 0 : O_NOFOLLOW;
  const int descriptor = RetryInterrupted(
      [&] { return open(host.c_str(), flags | linkFlag | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, rules.permissions); });
  const ReadFailure why = descriptor < 0 ? OpenRefused(host, errno) : CheckOpened(descriptor, rules);
  if (why == ReadFailure{}) return descriptor;
  if (descriptor >= 0) close(descriptor);
  errno = why.error;
  if (failure) *failure = why;
  return -1;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string HostNameAsUtf8(const std::string& entry) { return IsCp932HostName(entry) ? Cp932ToUtf8(entry) : entry; }

fs::path ToHostPath(std::string_view stored, const fs::path& base) {
  if (const std::optional<size_t> working = WorkingFolderLength(stored)) {
    std::error_code error;
    return ResolveUnder(fs::current_path(error), stored.substr(*working));
  }
  return ResolveUnder(base, stored);
}

std::optional<std::string> FromHostPath(const fs::path& host) {
  std::optional<std::string> converted = HeldInCp932(host);
  if (!converted) Diagnostic("path skipped: CP932 cannot hold the name " + Utf8ToCp932Lossy(host.string()));
  return converted;
}

std::optional<std::string> FromHostPathOrRelative(const fs::path& host) {
  if (std::optional<std::string> whole = HeldInCp932(host)) return whole;
  std::error_code ec;
  const fs::path relative = fs::relative(host, fs::current_path(ec), ec);
  return FromHostPath(ec || relative.empty() ? host : relative);
}

std::vector<std::string> ListDirectory(std::string_view storedFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ToHostPath(storedFolder), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path().filename();
    if (HoldsBackslash(entry.string())) {
      Diagnostic("path skipped: a stored path cannot name " + Utf8ToCp932Lossy(entry.string()));
    } else if (auto name = FromHostPath(entry)) {
      names.push_back(std::move(*name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> StoredEntryName(const std::string& entry) {
  if (HoldsBackslash(entry)) return std::nullopt;
  return HostNameToCp932(entry);
}

std::FILE* OpenFile(std::string_view stored, const char* mode, std::uint64_t maxBytes, ReadFailure* failure) {
  ReadFailure why;
  std::FILE* file = nullptr;
  if (InjectedFor("file:", stored)) {
    Diagnostic("ZANDREL_FAIL: the open of " + std::string(stored) + " fails");
    why = SystemFailure(errno = ENOENT);
  } else if (InjectedFor("hang:", stored)) {
    // A file on a share that does not answer, as the tests make one: opened as
    // the host opens any file, a FIFO there holds its reader until a writer comes.
    file = std::fopen(ToHostPath(stored).c_str(), mode);
    if (!file) why = SystemFailure(errno);
  } else {
    file = OpenPlainFile(ToHostPath(stored), mode, maxBytes, why);
    // Only a read is told here: the logs write through this same open.
    if (!file && why.refusal == OpenRefusal::kNotRegularFile && ReadsOnly(mode))
      Diagnostic(std::string(stored) + ": is not a regular file");
  }
  if (!file && failure) *failure = why;
  return file;
}

bool IsRegularFile(std::string_view stored) {
  std::error_code error;
  return fs::is_regular_file(ToHostPath(stored), error);
}

}  // namespace platform
