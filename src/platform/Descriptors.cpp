/*
 * Handles the player's descriptors. HoldStandardStreams fills in any of 0-2 that is missing.
 * DescriptorShortage tests by really opening up to `needed` spare descriptors and closes each one
 * again. An EMFILE or ENFILE failure becomes a message that includes the current soft limit.
 */
#include "platform/Descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string LimitText() {
  rlimit limit{};
  // Empty when the limit cannot be read or is unlimited, so the message then leaves the limit out.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  return " (its limit, ulimit -n, is " + std::to_string(limit.rlim_cur) + ")";
}

// A descriptor that takes a slot of the system's table as any file does.
int OpenSpare() { return open("/", O_PATH | O_CLOEXEC); }

}  // namespace

void HoldStandardStreams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    // Skips a stream that is open, or one whose check failed for a reason other than EBADF.
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the stream's own: those below it are open.
    if (open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) return;
  }
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

std::string OpenFailureText(int error) {
  const std::string words = std::strerror(error);
  if (error == EMFILE) return "the player is out of descriptors" + LimitText() + ": " + words;
  if (error == ENFILE) return "the system is out of open files: " + words;
  return words;
}

std::optional<std::string> DescriptorShortage(int needed) {
  std::vector<int> spares;
  int error = 0;
  // With needed 5, if the fourth open fails with EMFILE, spares holds 3 and the message says "3
  // free".
  while (static_cast<int>(spares.size()) < needed) {
    const int spare = OpenSpare();
    if (spare < 0) {
      error = errno;
      break;
    }
    spares.push_back(spare);
  }
  for (const int spare : spares) close(spare);
  // No failure, or a failure other than a descriptor shortage, counts as no shortage.
  if (!OutOfDescriptors(error)) return std::nullopt;
  if (error == ENFILE) return OpenFailureText(error);
  return "the player is out of descriptors: " + std::to_string(spares.size()) + " free" + LimitText();
}

}  // namespace platform
