#include "platform/process/HangUp.h"

#include <signal.h>

namespace platform {
namespace {

// raise is safe in a signal handler; SIGTERM's own handler does the rest.
void PassOnAsTerminate(int) { raise(SIGTERM); }

}  // namespace

void CloseOnHangUp() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction hangUp {};
  hangUp.sa_handler = &PassOnAsTerminate;
  sigemptyset(&hangUp.sa_mask);
  // Not restarted, as under SIGTERM: a call the hang-up interrupts (an open
  // that does not answer) returns, so that the close can go on.
  hangUp.sa_flags = 0;
  sigaction(SIGHUP, &hangUp, nullptr);
}

}  // namespace platform
