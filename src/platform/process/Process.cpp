#include "platform/process/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

bool SameFile(const char* a, const char* b) {
  struct stat first {
  }, second{};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

// A process of another user answers the probe with EPERM: it exists all the same.
bool ProcessExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool IsThisProgramOfThisUser(pid_t pid) {
  const std::string process = "/proc/" + std::to_string(pid);
  struct stat info {};
  return stat(process.c_str(), &info) == 0 && info.st_uid == getuid() &&
         SameFile((process + "/exe").c_str(), "/proc/self/exe");
}

}  // namespace platform
