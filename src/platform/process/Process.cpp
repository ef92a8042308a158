#include "platform/process/Process.h"

#include <signal.h>

#include <cerrno>
#include <chrono>

#include "platform/Clock.h"

namespace platform {

// A process of another user answers the probe with EPERM: it exists all the same.
bool ProcessExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

Waited WaitUntil(const std::function<bool()>& done, int timeoutMs, const StopAsked& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return Waited::Done;
    if (stop && stop()) return Waited::Stopped;
    if (std::chrono::steady_clock::now() >= deadline) return Waited::TimedOut;
    Sleep(1);
  }
}

}  // namespace platform
