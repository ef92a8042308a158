// The game's window lost from outside while the game plays: destroyed by
// another client, or the X server gone.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

// Another client destroys the game's window (as `xdotool windowclose` does):
// the player closes in order, as on a close from the desktop: the same exit
// status, and the report ends as after a close, with one line more that says
// why.
TEST_F(LiveWindowRun, AWindowDestroyedByAnotherClientClosesThePlayerInOrder) {
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  ASSERT_EQ(Close(), 0) << Read("Report_Game.txt");
  const std::string closedReportEnd = LastLine(Read("Report_Game.txt"));
  ASSERT_FALSE(closedReportEnd.empty());

  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Display* x = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(x, nullptr);
  const Window game = FindWindowOfProcess(x, m_child);
  ASSERT_NE(game, 0u);
  XDestroyWindow(x, game);
  XSync(x, False);
  XCloseDisplay(x);

  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
  const std::string report = Read("Report_Game.txt");
  const std::string why = "the game window was destroyed by another program: the player closes";
  EXPECT_EQ(LastLine(report), why) << report;
  EXPECT_EQ(LastLine(report.substr(0, report.rfind(why))), closedReportEnd) << report;
}

// The X server goes away under the player: it cannot close in order without
// a display, so it ends at once, saying why, with the failure status and no
// crash.
TEST_F(LiveWindowRun, ALostDisplayEndsThePlayerWithoutACrash) {
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  server.Stop();
  EXPECT_EQ(WaitForEnd(), 1) << Read("Report_Game.txt");
  EXPECT_NE(Read("Report_Game.txt").find("the connection to the X display is lost"), std::string::npos)
      << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
