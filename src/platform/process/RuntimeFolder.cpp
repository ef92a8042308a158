#include "platform/process/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Harness.h"

namespace platform {

std::filesystem::path FallbackRuntimeFolder() { return "/tmp/zandrel-" + std::to_string(getuid()); }

int OpenPrivateFolder(const std::filesystem::path& folder, std::string* refusal) {
  auto refuse = [&](const std::string& why, int fd = -1) {
    if (fd >= 0) close(fd);
    if (refusal) *refusal = folder.string() + ": " + why;
    return -1;
  };
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refuse(std::strerror(errno));
  // Looked at through the descriptor opened, never the name again: what is checked is what is used.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refuse(errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) return refuse(std::strerror(errno), fd);
  if (info.st_uid != geteuid()) return refuse("owned by user " + std::to_string(info.st_uid), fd);
  if ((info.st_mode & 077) != 0) return refuse("open to other users", fd);
  return fd;
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string* refusal) {
  const int fd = OpenPrivateFolder(folder, refusal);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

std::optional<std::filesystem::path> RuntimeFolder(std::string* refusal) {
  if (!Harness().runtimeDir.empty()) return std::filesystem::path(Harness().runtimeDir);
  std::filesystem::path folder = FallbackRuntimeFolder();
  if (!MakePrivateFolder(folder, refusal)) return std::nullopt;
  return folder;
}

}  // namespace platform
