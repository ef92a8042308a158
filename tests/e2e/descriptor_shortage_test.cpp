// Starts under a descriptor limit their own start fills (`prlimit
// --nofile=N`), the display's X server up: where the shortage stops the
// start, the terminal names it, never a server that does not run or refuses.
#include <signal.h>

#include <string>

#include "StartedAs.h"
#include "support/Sanitizers.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

TEST_F(LiveXRun, AStartOutOfDescriptorsNamesTheShortageNotTheServer) {
  if (testsupport::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
  StartAsAPersonDoes(env);
  for (const int limit : {8, 12, 16}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    program = ProgramStartedAs(project.Path(), "prlimit --nofile=" + std::to_string(limit), "");
    Start();
    // Where the display could be opened after all (a thread of the start's
    // own let descriptors go), a later step meets the shortage and its box
    // waits: a close ends it.
    const int end = WaitExit(Millis(15000));
    if (end == -1) {
      kill(child, SIGTERM);
      WaitExit();
    } else {
      EXPECT_EQ(end, 1);
    }
    const std::string terminal = Read("stderr.txt");
    EXPECT_NE(terminal.find("out of descriptors"), std::string::npos) << terminal;
    for (const char* misnamed : {"no X server", "refuses the connection", "takes no connection"})
      EXPECT_EQ(terminal.find(misnamed), std::string::npos) << terminal;
  }
}

}  // namespace
}  // namespace e2e
