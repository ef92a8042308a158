// The game's window lost from outside while the game plays: destroyed by
// another client, or the X server gone.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

// Gives the focus to the game's window, then to a window of this client.
void TakeFocusFrom(Display* x, Window game) {
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(x, other);
  XWindowAttributes attributes{};
  for (int i = 0; i < 250 && XGetWindowAttributes(x, other, &attributes) && attributes.map_state != IsViewable; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const Window focus : {game, other}) {
    XSetInputFocus(x, focus, RevertToParent, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

// Another client destroys the game's window (as `xdotool windowclose` does):
// the player closes in order, as on a close from the desktop: the same exit
// status, and the report ends as after a close, with one line more that says
// why.
TEST_F(LiveWindowRun, AWindowDestroyedByAnotherClientClosesThePlayerInOrder) {
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  ASSERT_EQ(Close(), 0) << Read("Report_Game.txt");
  const std::string closedReportEnd = LastLine(Read("Report_Game.txt"));
  ASSERT_FALSE(closedReportEnd.empty());

  // Playing, the window is drawn into every frame; without the focus the
  // game stands still and nothing is drawn.
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "playing" : "standing still without the focus");
    ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
    const Window game = GameWindow();
    ASSERT_NE(game, 0u);
    if (!focused) {
      TakeFocusFrom(x, game);
      ASSERT_TRUE(FramesStandStill()) << "the game went on without the focus";
    }
    XDestroyWindow(x, game);
    XSync(x, False);

    ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt")
                               << Read("stderr.txt");  // else the player is ended with the test
    const std::string report = Read("Report_Game.txt");
    const std::string why = "the game window was destroyed by another program: the player closes";
    EXPECT_EQ(LastLine(report), why) << report;
    EXPECT_EQ(LastLine(report.substr(0, report.rfind(why))), closedReportEnd) << report;
  }
}

// The X server goes away under the player: it cannot close in order without
// a display, so it ends at once, saying why, with the failure status and no
// crash.
TEST_F(LiveWindowRun, ALostDisplayEndsThePlayerWithoutACrash) {
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  CloseConnection();
  server.Stop();
  EXPECT_EQ(WaitForEnd(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_NE(Read("Report_Game.txt").find("the connection to the X display is lost"), std::string::npos)
      << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
