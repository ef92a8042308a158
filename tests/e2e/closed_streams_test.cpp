// Starts with standard streams closed (`2>&-`, `1>&- 2>&-`), as a launcher
// or a service may start the player: nothing of the player's own takes
// their numbers, so what is written to them (a library's notes on stderr,
// here Mesa's with LIBGL_DEBUG) lands neither in the report log nor in the
// X connection, and the game plays as any start does.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "StartedAs.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

// Whether every line of the report ends as the log ends its own (CR LF).
bool OnlyLogLines(const std::string& report) {
  for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
    if (end == start || report[end - 1] != '\r') return false;
  return report.empty() || report.back() == '\n';
}

TEST_F(LiveXRun, StreamsClosedAtTheStartStayTheirsAndTheGamePlays) {
  UseTheDesktopsRenderer();
  env["LIBGL_DEBUG"] = "verbose";
  RunUnscripted();
  const struct {
    const char* redirections;
    std::vector<int> closed;
  } starts[] = {{"2>&-", {2}}, {"1>&- 2>&-", {1, 2}}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.redirections);
    program = ProgramStartedAs(project.Path(), "", start.redirections);
    Start();
    std::string why;
    ASSERT_TRUE(WaitForFrames(60, why)) << why << Read("Report_Game.txt");
    for (const int stream : start.closed) {
      std::error_code error;
      const fs::path held = fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(stream), error);
      EXPECT_EQ(held, "/dev/null") << "descriptor " << stream;
    }
    kill(child, SIGTERM);
    EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find("App : ver 696\r\n"), std::string::npos) << report;
    EXPECT_TRUE(OnlyLogLines(report)) << report;
    EXPECT_EQ(report.find("libGL"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace e2e
