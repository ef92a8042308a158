#pragma once
// What the player may know of other processes: whether one still exists,
// whether it is a copy of this program run by this user, and how such a copy
// is ended for a second start.
#include <sys/types.h>

#include <functional>
#include <string>

namespace platform {

// True while a process of that id exists, whoever runs it.
bool ProcessExists(pid_t pid);

// True when the process runs the same executable as this one, for this user.
bool IsThisProgramOfThisUser(pid_t pid);

// True when the process has open the very file that `fd` is open on.
bool HasFileOpen(pid_t pid, int fd);

using StopAsked = std::function<bool()>;

enum class Waited { Done, TimedOut, Stopped };
// Asks `done` every millisecond for at most timeoutMs of the real clock,
// whatever clock the game runs on; gives up as soon as `stop` holds.
Waited WaitUntil(const std::function<bool()>& done, int timeoutMs, const StopAsked& stop);

enum class CopyEnding {
  NoneRunning,     // no copy was running by then
  Closed,          // it closed when asked
  EndedOutright,   // it did not close in time and was killed
  Refused,         // it is not acted on (the reason is given)
  TakenByAnother,  // another copy took what it let go
  Stopped,         // a close of this program ended the wait
};
struct CopyEndingWaits {
  int namedMs = 1000;  // for the copy to name itself, where it must
  int closeMs = 0;     // for it to close when asked
  int killMs = 0;      // for it to be gone once killed
};
// Ends `pid`, a copy of this program of this user: asks it to close in order
// (SIGTERM, which it takes as its window's close) and waits closeMs for
// `over`; should it still be this program then and `stillIt` hold (when
// given), it is ended outright (SIGKILL) and `over` waited for killMs more.
// Any other process is left alone (Refused, with the reason in `refusal`).
// Every wait gives up once `stop` holds.
CopyEnding EndCopy(pid_t pid, const CopyEndingWaits& waits, const std::function<bool()>& over,
                   const std::function<bool()>& stillIt, const StopAsked& stop, std::string* refusal);

}  // namespace platform
