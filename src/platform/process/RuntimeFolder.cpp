#include "platform/process/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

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

namespace {

constexpr int kMostLinks = 40;

bool RootOrTheUser(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Why another user could rename or remove `entry` in `folder`; empty when no one but root and the user can.
std::string WhyOthersCanChange(const struct stat& folder, const struct stat& entry) {
  if (!RootOrTheUser(folder.st_uid)) return "owned by user " + std::to_string(folder.st_uid);
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  // In a sticky folder only the entry's owner (and the folder's) may rename or remove it.
  if ((folder.st_mode & S_ISVTX) != 0 && RootOrTheUser(entry.st_uid)) return "";
  return "open to other users";
}

// What `name` in the open folder is, made a folder where missing (when asked to) and the user's folder holds it.
bool LookAt(int folder, const std::string& name, struct stat& entry, Missing missing = Missing::Make) {
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) return true;
  struct stat holder {};
  if (errno != ENOENT || missing == Missing::Refuse) return false;
  if (fstat(folder, &holder) != 0 || holder.st_uid != geteuid()) return false;
  if (mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder `name` in `folder`, the very one looked at; -1 when it is another by now.
int OpenLookedAt(int folder, const std::string& name, const struct stat& entry) {
  const int fd = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened {};
  if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

std::string LinkTarget(int folder, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t size = readlinkat(folder, name.c_str(), target.data(), target.size());
  target.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return target;
}

void PutInFront(std::deque<std::string>& names, const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) parts.push_back(part.string());
  names.insert(names.begin(), parts.begin(), parts.end());
}

}  // namespace

WalkedFolder OpenFolderOthersCannotChange(const std::filesystem::path& folder, std::string* refusal, Missing missing) {
  struct Step {
    int fd;
    std::filesystem::path path;
  };
  std::vector<Step> way;
  const auto closeWay = [&way](size_t keep) {
    while (way.size() > keep) {
      close(way.back().fd);
      way.pop_back();
    }
  };
  const auto refuse = [&](const std::filesystem::path& where, const std::string& why) {
    closeWay(0);
    if (refusal) *refusal = where.string() + ": " + why;
    return WalkedFolder{};
  };
  if (!folder.is_absolute()) return refuse(folder, "not a full path");
  way.push_back({open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"});
  if (way.back().fd < 0) return refuse("/", std::strerror(errno));
  std::deque<std::string> names;
  PutInFront(names, folder);
  for (int links = 0; !names.empty();) {
    const std::string name = names.front();
    names.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      closeWay(std::max<size_t>(1, way.size() - 1));
      continue;
    }
    const int here = way.back().fd;
    const std::filesystem::path herePath = way.back().path, path = herePath / name;
    struct stat holder {};
    struct stat entry {};
    if (fstat(here, &holder) != 0) return refuse(herePath, std::strerror(errno));
    if (!RootOrTheUser(holder.st_uid)) return refuse(herePath, "owned by user " + std::to_string(holder.st_uid));
    if (!LookAt(here, name, entry, missing)) return refuse(path, std::strerror(errno));
    if (const std::string why = WhyOthersCanChange(holder, entry); !why.empty()) return refuse(herePath, why);
    if (S_ISLNK(entry.st_mode)) {
      const std::string target = LinkTarget(here, name);
      if (++links > kMostLinks || target.empty()) return refuse(path, "a link that leads nowhere");
      if (target.front() == '/') closeWay(1);
      PutInFront(names, target);
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return refuse(path, "not a folder");
    const int next = OpenLookedAt(here, name, entry);
    if (next < 0) return refuse(path, "replaced while it was looked at");
    way.push_back({next, path});
  }
  WalkedFolder walked{way.back().fd, way.back().path};
  way.pop_back();
  closeWay(0);
  return walked;
}

int OpenPrivateFolderIn(const WalkedFolder& folder, const std::string& name, std::string* refusal) {
  const std::filesystem::path path = folder.path / name;
  const auto refuse = [&](const std::string& why) {
    if (refusal) *refusal = path.string() + ": " + why;
    return -1;
  };
  struct stat holder {};
  struct stat entry {};
  if (fstat(folder.fd, &holder) != 0 || !LookAt(folder.fd, name, entry)) return refuse(std::strerror(errno));
  if (const std::string why = WhyOthersCanChange(holder, entry); !why.empty()) return refuse("its folder is " + why);
  if (!S_ISDIR(entry.st_mode)) return refuse("not a folder");
  if (entry.st_uid != geteuid()) return refuse("owned by user " + std::to_string(entry.st_uid));
  if ((entry.st_mode & 077) != 0) return refuse("open to other users");
  const int fd = OpenLookedAt(folder.fd, name, entry);
  return fd >= 0 ? fd : refuse("replaced while it was looked at");
}

}  // namespace platform
