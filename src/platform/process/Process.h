#pragma once
// What the player may know of other processes: whether one still exists, and
// whether it is a copy of this program run by this user.
#include <sys/types.h>

namespace platform {

// True while a process of that id exists, whoever runs it.
bool ProcessExists(pid_t pid);

// True when the process runs the same executable as this one, for this user.
bool IsThisProgramOfThisUser(pid_t pid);

}  // namespace platform
