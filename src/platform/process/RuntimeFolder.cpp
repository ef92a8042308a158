#include "platform/process/RuntimeFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/Descriptors.h"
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

std::string WhyTheGroupIsNotPrivate(const GroupFacts& facts) {
  const auto other = [&facts](const std::string& member) { return member != facts.user; };
  if (std::any_of(facts.members.begin(), facts.members.end(), other) || !facts.alsoPrimaryOf.empty())
    return "which has other members";
  if (facts.group != facts.primary) return "which is not the user's primary group";
  if (facts.name != facts.user) return "which is not named after the user";
  if (!facts.usersReadWhole) return "whose members cannot all be known: the password database was not read whole";
  return "";
}

namespace {

constexpr int kMostLinks = 40;
// The password and group databases' entries are read into buffers this large at first, larger where one needs it.
constexpr size_t kEntryBuffer = 16384;
constexpr size_t kLargestEntryBuffer = size_t{1} << 24;

// The name and listed members of the group; the number as its name where the database has no entry for it.
void LookUpGroup(GroupFacts& facts) {
  std::vector<char> buffer(kEntryBuffer);
  group entry{};
  group* found = nullptr;
  while (getgrgid_r(facts.group, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < kLargestEntryBuffer)
    buffer.resize(buffer.size() * 2);
  facts.name = found ? found->gr_name : std::to_string(facts.group);
  for (char** member = found ? found->gr_mem : nullptr; member && *member; ++member)
    facts.members.emplace_back(*member);
}

// The other users of the password database whose primary group is the user's.
void LookUpUsersOfThePrimaryGroup(GroupFacts& facts) {
  std::vector<char> buffer(kEntryBuffer);
  passwd entry{};
  passwd* found = nullptr;
  setpwent();
  for (int error = 0; (error = getpwent_r(&entry, buffer.data(), buffer.size(), &found)) != ENOENT;) {
    if (error == ERANGE && buffer.size() < kLargestEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found) {
      facts.usersReadWhole = false;
      break;
    }
    if (found->pw_gid == facts.primary && found->pw_uid != geteuid()) facts.alsoPrimaryOf.emplace_back(found->pw_name);
  }
  endpwent();
}

// The facts of the user's primary group, gathered once per process: the
// walk of the whole password database is not made at every look.
const GroupFacts& PrimaryGroupFacts() {
  static const GroupFacts facts = [] {
    GroupFacts gathered;
    std::vector<char> buffer(kEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return gathered;
    gathered.user = found->pw_name;
    gathered.primary = gathered.group = found->pw_gid;
    LookUpGroup(gathered);
    LookUpUsersOfThePrimaryGroup(gathered);
    return gathered;
  }();
  return facts;
}

// Why others than the user may write in a folder of `group`, which may; empty where no one else is in it.
std::string WhyTheGroupCanWrite(gid_t group) {
  GroupFacts facts = PrimaryGroupFacts();
  if (group != facts.group) {
    facts.group = group;
    facts.members.clear();
    facts.alsoPrimaryOf.clear();
    LookUpGroup(facts);
  }
  const std::string why = WhyTheGroupIsNotPrivate(facts);
  return why.empty() ? "" : "writable by group " + facts.name + ", " + why;
}

bool RootOrTheUser(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::string Owner(uid_t owner) { return owner == 0 ? "root" : "user " + std::to_string(owner); }

// Why another user could rename or remove `entry` in `folder`; empty when no one but root and the user can.
std::string WhyOthersCanChange(const struct stat& folder, const struct stat& entry) {
  if (!RootOrTheUser(folder.st_uid)) return "owned by " + Owner(folder.st_uid);
  // In a sticky folder only the entry's owner (and the folder's) may rename or remove it.
  if ((folder.st_mode & S_ISVTX) != 0 && RootOrTheUser(entry.st_uid)) return "";
  if ((folder.st_mode & S_IWOTH) != 0) return "writable by other users";
  if ((folder.st_mode & S_IWGRP) != 0) return WhyTheGroupCanWrite(folder.st_gid);
  return "";
}

// What `name` in the open folder is, made a folder where missing (when asked
// to) and the user's folder holds it; why not, empty when looked at.
std::string LookAt(int folder, const std::filesystem::path& folderPath, const struct stat& holder,
                   const std::string& name, struct stat& entry, Missing missing = Missing::Make) {
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) return "";
  if (errno != ENOENT || missing == Missing::Refuse) return std::strerror(errno);
  // Made only in a folder of the user's own: where others may make names too, another user could make it first.
  if (holder.st_uid != geteuid())
    return "cannot be made: " + folderPath.string() + " is " + Owner(holder.st_uid) + "'s, not the user's";
  if (mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST)
    return std::string("cannot be made: ") + std::strerror(errno);
  return fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? "" : std::strerror(errno);
}

// The folder `name` in `folder`, the very one looked at; -1 when it cannot
// be opened (errno says why) or is another by now (errno 0).
int OpenLookedAt(int folder, const std::string& name, const struct stat& entry) {
  const int fd = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino) return fd;
  close(fd);
  errno = 0;
  return -1;
}

// Why the folder looked at was not opened: gone or another by now, unless descriptors ran out.
std::string WhyNotOpened(int error) {
  return OutOfDescriptors(error) ? OpenFailureText(error) : "replaced while it was looked at";
}

// Says "where: why" of a refusal, errno left as the error that refused it (0 for a rule's refusal).
void Refuse(std::string* refusal, const std::filesystem::path& where, const std::string& why, int error) {
  if (refusal) *refusal = where.string() + ": " + why;
  errno = error;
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
  const auto refuse = [&](const std::filesystem::path& where, const std::string& why, int error = 0) {
    closeWay(0);
    Refuse(refusal, where, why, error);
    return WalkedFolder{};
  };
  if (!folder.is_absolute()) return refuse(folder, "not a full path");
  way.push_back({open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"});
  if (const int error = errno; way.back().fd < 0) return refuse("/", OpenFailureText(error), error);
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
    if (!RootOrTheUser(holder.st_uid)) return refuse(herePath, "owned by " + Owner(holder.st_uid));
    if (const std::string why = LookAt(here, herePath, holder, name, entry, missing); !why.empty())
      return refuse(path, why);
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
    if (const int error = errno; next < 0) return refuse(path, WhyNotOpened(error), error);
    way.push_back({next, path});
  }
  WalkedFolder walked{way.back().fd, way.back().path};
  way.pop_back();
  closeWay(0);
  return walked;
}

int OpenPrivateFolderIn(const WalkedFolder& folder, const std::string& name, std::string* refusal) {
  const std::filesystem::path path = folder.path / name;
  const auto refuse = [&](const std::string& why, int error = 0) {
    Refuse(refusal, path, why, error);
    return -1;
  };
  struct stat holder {};
  struct stat entry {};
  if (fstat(folder.fd, &holder) != 0) return refuse(std::strerror(errno));
  if (const std::string why = LookAt(folder.fd, folder.path, holder, name, entry); !why.empty()) return refuse(why);
  if (const std::string why = WhyOthersCanChange(holder, entry); !why.empty()) {
    Refuse(refusal, folder.path, why, 0);
    return -1;
  }
  if (!S_ISDIR(entry.st_mode)) return refuse("not a folder");
  if (entry.st_uid != geteuid()) return refuse("owned by " + Owner(entry.st_uid));
  if ((entry.st_mode & 077) != 0) return refuse("open to other users");
  const int fd = OpenLookedAt(folder.fd, name, entry);
  if (const int error = errno; fd < 0) return refuse(WhyNotOpened(error), error);
  return fd;
}

}  // namespace platform
