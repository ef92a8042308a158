#pragma once
// Another copy of this program found by its window on the X display, for a
// start that cannot tell a running copy by the single-instance lock.
#include <sys/types.h>

namespace platform::window {

// A process of this program run by this user, other than this one, that has
// a window of this program's class on the display the player would open
// ($DISPLAY); 0 when there is none or no such display.
pid_t CopyOnDisplay();

}  // namespace platform::window
