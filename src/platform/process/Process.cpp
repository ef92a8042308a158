#include "platform/process/Process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Trace.h"

namespace platform {
namespace {

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameFile(const char* a, const char* b) {
  struct stat first {
  }, second{};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && SameFile(first, second);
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

bool HasFileOpen(pid_t pid, int fd) {
  struct stat file {};
  if (pid <= 0 || fstat(fd, &file) != 0) return false;
  const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = opendir(descriptors.c_str());
  if (!folder) return false;
  bool open = false;
  while (const dirent* entry = readdir(folder)) {
    struct stat other {};
    if (entry->d_name[0] == '.') continue;
    open = stat((descriptors + "/" + entry->d_name).c_str(), &other) == 0 && SameFile(file, other);
    if (open) break;
  }
  closedir(folder);
  return open;
}

Waited WaitUntil(const std::function<bool()>& done, int timeoutMs, const StopAsked& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return Waited::Done;
    if (stop && stop()) return Waited::Stopped;
    if (std::chrono::steady_clock::now() >= deadline) return Waited::TimedOut;
    Sleep(1);
  }
}

CopyEnding EndCopy(pid_t pid, const CopyEndingWaits& waits, const std::function<bool()>& over,
                   const std::function<bool()>& stillIt, const StopAsked& stop, std::string* refusal) {
  auto refuse = [&](const std::string& why) {
    if (refusal) *refusal = "process " + std::to_string(pid) + " " + why;
    return CopyEnding::Refused;
  };
  if (!IsThisProgramOfThisUser(pid)) {
    if (!ProcessExists(pid) && over()) return CopyEnding::NoneRunning;
    return refuse("is not this program of this user");
  }
  if (kill(pid, SIGTERM) != 0) {
    if (errno == ESRCH && over()) return CopyEnding::NoneRunning;
    return refuse(std::string("cannot be asked to close (") + std::strerror(errno) + ")");
  }
  TraceLine("the running copy is asked to close");
  switch (WaitUntil(over, waits.closeMs, stop)) {
    case Waited::Done:
      return CopyEnding::Closed;
    case Waited::Stopped:
      return CopyEnding::Stopped;
    case Waited::TimedOut:
      break;
  }
  // The id was taken before the wait: by now it may name another process.
  if ((stillIt && !stillIt()) || !IsThisProgramOfThisUser(pid)) {
    if (over()) return CopyEnding::Closed;
    return refuse("is no longer the copy to end");
  }
  if (kill(pid, SIGKILL) == 0 && WaitUntil(over, waits.killMs, stop) == Waited::Stopped) return CopyEnding::Stopped;
  return CopyEnding::EndedOutright;
}

}  // namespace platform
