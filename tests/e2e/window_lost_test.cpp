// The game's window lost from outside while the game plays: destroyed by
// another client, or the X server gone.
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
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

// Other copies playing on the same display, each in a folder and runtime
// folder of its own, so that the server and the window manager are busy.
class BusyDisplay {
 public:
  BusyDisplay(const std::string& program, const std::map<std::string, std::string>& env) {
    for (auto& copy : m_copies) {
      fs::copy(SAMPLE_PROJECT_DIR, copy.folder.Path() / "game", fs::copy_options::recursive);
      auto own = env;
      own["ZANDREL_RUNTIME_DIR"] = copy.runtime.Path().string();
      own.erase("ZANDREL_FRAME_LOG");
      own.erase("ZANDREL_TRACE");
      own.erase("ZANDREL_INPUT");
      copy.pid = testsupport::StartProgram(program, "", copy.folder.Path() / "game", own);
    }
  }
  ~BusyDisplay() {
    for (auto& copy : m_copies) {
      kill(copy.pid, SIGKILL);
      waitpid(copy.pid, nullptr, 0);
    }
  }
  BusyDisplay(const BusyDisplay&) = delete;
  BusyDisplay& operator=(const BusyDisplay&) = delete;

 private:
  struct Copy {
    testsupport::TempDir folder, runtime;
    pid_t pid = 0;
  };
  std::array<Copy, 2> m_copies;
};

// X_DestroyWindow of the core protocol: Xproto.h clashes with the player's own BOOL.
constexpr int kDestroyWindowRequest = 4;
int refusedDestroys = 0;
int CountingRefusedDestroys(Display* display, XErrorEvent* error) {
  if (error->request_code != kDestroyWindowRequest) return ToleratingGoneWindows(display, error);
  ++refusedDestroys;
  return 0;
}

// Destroys the game window as another client does: true once a destroy
// request found its window. SDL may have made the window found anew, and
// destroyed it, before the request comes; the window standing then is the
// one to destroy.
bool DestroyGameWindow(Display* x, const std::function<Window()>& gameWindow) {
  const XErrorHandler previous = XSetErrorHandler(&CountingRefusedDestroys);
  bool destroyed = false;
  for (int attempt = 0; attempt < 50 && !destroyed; ++attempt) {
    if (const Window window = gameWindow()) {
      const int refusedBefore = refusedDestroys;
      XDestroyWindow(x, window);
      XSync(x, False);
      destroyed = refusedDestroys == refusedBefore;
    }
    if (!destroyed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSetErrorHandler(previous);
  return destroyed;
}

// The game window destroyed by another client at moments through the start
// (as soon as it exists, before and after the renderer has SDL make it anew,
// while it is shown), at the title and as the world map comes up, other
// copies playing beside it: each start ends with 0 at once, however SDL
// takes the window gone (it never waits on it, nor reads what is left of it).
TEST_F(LiveWindowRun, AWindowDestroyedAtAnyMomentEndsThePlayerAtOnce) {
  UseTheDesktopsRenderer();
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  const BusyDisplay others(program, env);
  UseInput("40\n1 Z\n");  // NEW GAME at the title's 40th frame: the world map
  for (const int moment : {0, 100, 250, 500, 750, 1000, 1500, 2000, 2500, -1}) {
    SCOPED_TRACE(moment < 0 ? std::string("as the world map comes up") : std::to_string(moment) + " ms after the window");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return GameWindow() != 0; })) << Read("Report_Game.txt");
    if (moment < 0)
      ASSERT_TRUE(WaitUntil([&] { return Scene() == "worldmap"; })) << Read("Report_Game.txt");
    else
      std::this_thread::sleep_for(Millis(moment));
    ASSERT_TRUE(DestroyGameWindow(x, [this] { return GameWindow(); })) << Read("Report_Game.txt");
    EXPECT_EQ(WaitExit(Millis(5000)), 0) << Read("Report_Game.txt");
    if (Running()) {  // the next start would find it holding the lock
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      child = 0;
    }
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
