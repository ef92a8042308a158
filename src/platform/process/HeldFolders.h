#pragma once
// The folders other processes hold open: a tool removing a tree (rm -r,
// find -delete, a file manager, Python's rmtree) holds open the folders it
// works in, deep below where a watch on the folder above sees nothing.
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace platform {

// A folder held open, as it stands: which one, and when it last changed.
struct HeldFolder {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  bool operator==(const HeldFolder& other) const {
    return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// Whether the folder changed within `span` of now, as the system clock
// tells (a change dated ahead of it by more counts as none).
bool ChangedWithin(const HeldFolder& folder, std::chrono::nanoseconds span);

// The folders at or below `top` (a path with links resolved) that processes
// other than this one hold open, as far as this process may look (other
// users' processes are closed to it), in a fixed order.
std::vector<HeldFolder> FoldersHeldOpenBelow(const std::filesystem::path& top);

}  // namespace platform
