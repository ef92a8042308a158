/*
 * Finds the folders at or below a path that other processes hold open. It walks each numbered
 * entry of /proc and that process's fd links, and keeps the descriptors whose target lies under
 * the path and is a folder. Each one is recorded by device, inode and change time, and the list is
 * sorted into a fixed order.
 */
#include "platform/process/HeldFolders.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>

namespace platform {
namespace {

// The prefix must end on a separator: top "/a/b" takes "/a/b" and "/a/b/c" but not "/a/bc".
bool IsAtOrBelow(const std::string& path, const std::string& top) {
  return path.compare(0, top.size(), top) == 0 && (path.size() == top.size() || path[top.size()] == '/');
}

std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  // readlink writes no terminating zero, so the string is built from the returned size; a failed
  // read gives an empty target.
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : "";
}

// The names in a folder of /proc, each given to `each`; none when it cannot be read.
template <typename Each>
void ForEachName(const std::string& folder, Each each) {
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') each(std::string(entry->d_name));
  closedir(listing);
}

void AddFoldersHeldBy(const std::string& process, const std::string& top, std::vector<HeldFolder>& held) {
  const std::string descriptors = "/proc/" + process + "/fd/";
  ForEachName(descriptors, [&](const std::string& descriptor) {
    const std::string link = descriptors + descriptor;
    struct stat info {};
    // stat follows the descriptor's link to the open object, so S_ISDIR drops descriptors of plain
    // files.
    if (IsAtOrBelow(LinkTarget(link), top) && stat(link.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      held.push_back({info.st_dev, info.st_ino, info.st_ctim});
  });
}

}  // namespace

bool ChangedWithin(const HeldFolder& folder, std::chrono::nanoseconds span) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto age = std::chrono::seconds(now.tv_sec - folder.changed.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - folder.changed.tv_nsec);
  // A change dated 0.5 s ahead with a 1 s span gives |−0.5 s| < 1 s, so it counts.
  return std::chrono::abs(age) < span;
}

std::vector<HeldFolder> FoldersHeldOpenBelow(const std::filesystem::path& top) {
  std::vector<HeldFolder> held;
  const std::string self = std::to_string(getpid());
  ForEachName("/proc", [&](const std::string& name) {
    // Only all-digit names are processes; this process is skipped.
    if (name != self && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      AddFoldersHeldBy(name, top.string(), held);
  });
  const auto key = [](const HeldFolder& f) {
    return std::make_tuple(f.device, f.inode, f.changed.tv_sec, f.changed.tv_nsec);
  };
  std::sort(held.begin(), held.end(), [&](const HeldFolder& a, const HeldFolder& b) { return key(a) < key(b); });
  return held;
}

}  // namespace platform
