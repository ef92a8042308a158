#pragma once

namespace platform {

// A hang-up (the terminal the player was started from is closed) is taken as
// a close from the desktop (SIGTERM), which ends the player in order whatever
// it waits in. A hang-up already ignored when the player starts (nohup) stays
// ignored.
void CloseOnHangUp();

}  // namespace platform
