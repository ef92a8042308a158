#pragma once
// The bridge between stored paths (CP932, backslashes, any letter case, as the
// project files and the program hold them) and the host file system.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/CloseSignals.h"

namespace platform {

// Decodes CP932 first (a trail byte may be 0x5C), then takes both '\' and '/'
// as separators and resolves every existing component without regard to
// letter case (ASCII letters, as the names of the projects use them).
// An absolute path under the working folder keeps that folder as the host
// names it, a '\' in its names included. Components that do not exist are
// kept as written. Resolved components are cached; a cached name is checked
// again before it is used. A relative path is resolved under base (the
// current folder when empty) and joined to it.
std::filesystem::path ToHostPath(std::string_view stored, const std::filesystem::path& base = {});

// A host path as the program holds it: CP932 with the host's '/' separators.
// None, with a log line, when CP932 cannot hold the name.
std::optional<std::string> FromHostPath(const std::filesystem::path& host);
// The same, but a path CP932 cannot hold whole is given relative to the
// current folder where that form can be held (a project kept under a folder
// named in another script).
std::optional<std::string> FromHostPathOrRelative(const std::filesystem::path& host);

// The names in a stored folder as CP932, sorted; a name no stored path can
// name (one CP932 cannot hold, one holding a '\') is skipped with a log line.
std::vector<std::string> ListDirectory(std::string_view storedFolder);

// A directory entry's name as a stored path names it: CP932, and none when
// CP932 cannot hold it or it holds a '\', which a stored path takes for a
// separator, so that the file could not be opened by that name.
std::optional<std::string> StoredEntryName(const std::string& entry);

// Whether two host names (UTF-8) are the same name without regard to case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// A directory entry's name as UTF-8, for comparing with a decoded stored name:
// a name in CP932 bytes (unpacked from a Windows archive as it was) decoded.
std::string HostNameAsUtf8(const std::string& entry);

inline constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

// What the one open refuses of the node it finds, besides a folder, which the
// system has a number for (EISDIR).
enum class OpenRefusal { kNone, kNotRegularFile, kTooLarge };

// Why a file could not be opened or read: the system's error number, or the
// open's refusal of the node it found, with the size the reader held it to.
struct ReadFailure {
  int error = 0;
  OpenRefusal refusal = OpenRefusal::kNone;
  std::uint64_t maxBytes = kAnySize;

  bool operator==(const ReadFailure&) const = default;
};

// What an open of a plain file takes besides one.
struct PlainOpen {
  mode_t permissions = 0666;          // of a file the open creates
  bool followLinks = true;            // false: a link in the file's place is refused (ELOOP)
  bool writableDevice = false;        // a character device opened to be written, kept non-blocking
  bool truncate = false;              // emptied once known to be a plain file
  std::uint64_t maxBytes = kAnySize;  // a larger plain file is refused as too large
};

// open(2) of a host path that takes plain files only and never waits in the
// open (a FIFO's other end) nor reads what it refuses: a folder is refused
// with EISDIR, any other node as no plain file. The descriptor, or -1 with
// the reason in `failure` when given (errno holds only a system error).
int OpenPlainDescriptor(const std::filesystem::path& host, int flags, const PlainOpen& rules = {},
                        ReadFailure* failure = nullptr);

// fopen on a stored path, for plain files only: a folder is refused with
// EISDIR, anything else that is no plain file without waiting for it (a
// FIFO's other end) or reading it (a device), and a plain file larger than
// maxBytes unread; `failure`, when given, says why. A refusal of a read-only
// open is logged once as "PATH: is not a regular file".
// ZANDREL_FAIL=file:PATH makes the open of that stored path fail (compared
// without regard to case and separator); ZANDREL_FAIL=hang:PATH opens it as
// the host opens any file, so that a FIFO there waits for its writer.
std::FILE* OpenFile(std::string_view stored, const char* mode, std::uint64_t maxBytes = kAnySize,
                    ReadFailure* failure = nullptr);

// Makes a system call again for as long as a signal interrupts it (-1 with
// EINTR) without asking the player to close: a hang-up, which the player
// takes as a close, interrupts calls, and a file's open or flush must not fail
// for any other signal, nor hold the close up on a file that does not answer.
template <typename Call>
auto RetryInterrupted(Call call) {
  decltype(call()) result;
  while ((result = call()) == -1 && errno == EINTR && !CloseSignalsCaught()) {
  }
  return result;
}

// close(2), told as done when a signal interrupts it: the descriptor is gone
// then, and closing it again could close another thread's new one.
inline bool CloseDescriptor(int descriptor) { return close(descriptor) == 0 || errno == EINTR; }

// Whether the stored path names a plain file (through its links).
bool IsRegularFile(std::string_view stored);

}  // namespace platform
