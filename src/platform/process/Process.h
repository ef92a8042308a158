#pragma once
// What the player may know of other processes, and the bounded waits and
// their outcomes when a second start ends the running copy.
#include <sys/types.h>

#include <functional>

namespace platform {

// True while a process of that id exists, whoever runs it.
bool ProcessExists(pid_t pid);

using StopAsked = std::function<bool()>;

enum class Waited { Done, TimedOut, Stopped };
// Asks `done` every millisecond for at most timeoutMs of the real clock,
// whatever clock the game runs on; gives up as soon as `stop` holds.
Waited WaitUntil(const std::function<bool()>& done, int timeoutMs, const StopAsked& stop);

enum class CopyEnding {
  Closed,              // it closed when asked
  EndedOutright,       // it did not close in time and was killed
  Refused,             // it did not close in time and cannot be ended outright
  KilledStillHolding,  // killed, it still held the guard when the wait for its end was over
  Stopped,             // a close of this program ended the wait
};
struct CopyEndingWaits {
  int closeMs = 0;  // for it to close when asked
  int killMs = 0;   // for it to be gone once killed
};

}  // namespace platform
