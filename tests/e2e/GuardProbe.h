#pragma once
// The single-instance guard as a second start meets it: the copy holding it
// is the holder of the record lock on the lock file in the guard's folder,
// as the kernel names it. The probe only asks; it never takes the lock.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

// The guard's folder of the runs given that runtime folder.
inline std::filesystem::path GuardFolder(const std::filesystem::path& runtimeFolder) {
  return runtimeFolder / "zandrel";
}

// The copy holding the guard of the runs given that runtime folder; 0 for none.
inline pid_t GuardHolder(const std::filesystem::path& runtimeFolder) {
  // Never waiting for a writer where something else (a FIFO) lies in its place.
  const int fd = open((GuardFolder(runtimeFolder) / "lock").c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held ? lock.l_pid : 0;
}

}  // namespace e2e
