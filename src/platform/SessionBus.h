#pragma once
// The desktop's session bus, which SDL asks for input methods, the screen
// saver and thread priorities.

namespace platform {

// Called first in main, while the process has one thread. When no session bus
// is named, libdbus would fork a bus daemon of its own ("autolaunch") from the
// threaded process, which can deadlock the child and hang the start; a desktop
// session always names its bus, so a player started over ssh or from a
// service is given the user's bus when it has one, else an address that no
// bus answers.
void KeepSessionBusFromAutolaunching();

}  // namespace platform
