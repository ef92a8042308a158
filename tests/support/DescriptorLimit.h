#pragma once
// A process left with no descriptor free, as `prlimit --nofile` leaves one:
// its soft limit lowered to what it has open.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace testsupport {

// The lowest descriptor number the process has free, a descriptor it holds
// on the file `closing` counted as free already.
inline int LowestFreeDescriptor(pid_t pid, const std::filesystem::path& closing = {}) {
  std::set<int> open;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    if (closing.empty() || std::filesystem::read_symlink(entry.path(), error) != closing)
      open.insert(std::stoi(entry.path().filename().string()));
  int free = 0;
  while (open.count(free)) ++free;
  return free;
}

// Whether the process holds a descriptor on the file.
inline bool HoldsFile(pid_t pid, const std::filesystem::path& file) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(entry.path(), error) == file) return true;
  return false;
}

// Every descriptor the process opens from now on fails, also once it has
// closed the file `closing` (when named); those it holds stay. False (errno
// saying why) when its limit cannot be lowered.
inline bool LeaveNoDescriptorFree(pid_t pid, const std::filesystem::path& closing = {}) {
  rlimit limit{};
  if (prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor(pid, closing));
  return prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

}  // namespace testsupport
