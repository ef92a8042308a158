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

// The player started again and again, each start lost from outside once it
// has reached a step that can be seen from outside, plus a moment: the
// report, the window or the frames show the step.
class LostAtAStep : public LiveWindowRun {
 protected:
  struct Step {
    const char* what;
    std::function<bool()> reached;
  };
  Step MachineReport() {
    return {"the machine's report (the window is made next)", [this] { return ReportHas("HD Free"); }};
  }
  Step WindowFound() {
    return {"the window found", [this] { return GameWindow() != 0; }};
  }
  Step PixelFormat() {
    return {"the pixel format (the renderer is made next)", [this] { return ReportHas("X8R8G8B8"); }};
  }
  Step FirstFrame() {
    return {"the first frame", [this] { return Frames() > 0; }};
  }

  // Starts the player and waits for the step, looked at every millisecond
  // (the moments after a step are short), then for `after`.
  bool StartAndReach(const Step& step, Millis after) {
    fs::remove(project / "Report_Game.txt");
    Start();
    for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
         Running() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(Millis(1))) {
      if (!step.reached()) continue;
      std::this_thread::sleep_for(after);
      return true;
    }
    return false;
  }

  // Kills a player left running, so that the next start does not find it holding the lock.
  void EndLeftOver() {
    if (!Running()) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = 0;
  }

 private:
  bool ReportHas(const char* line) { return Read("Report_Game.txt").find(line) != std::string::npos; }
};

// The game window destroyed by another client at moments through the start
// (as soon as it is found, as its renderer is made, as it shows), at the
// title and as the world map comes up, under a window manager and without
// one, other copies playing beside it: each start ends with 0 within
// seconds, however SDL takes the window gone (nothing is drawn into it or
// asked of it once it is known gone). A start ends within a second here; on
// a busy machine of two cores, with the copies beside it, it may take five.
class WindowDestroyed : public LostAtAStep, public testing::WithParamInterface<const char*> {};

TEST_P(WindowDestroyed, AtAnyMomentTheStartEndsWithinSeconds) {
  UseTheDesktopsRenderer();
  if (std::string(GetParam()) != "none") {
    ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam();
  }
  const BusyDisplay others(program, env);
  UseInput("40\n1 Z\n");  // NEW GAME at the title's 40th frame: the world map
  const Step worldMap{"the world map", [this] { return Scene() == "worldmap"; }};
  for (const Step& step : {WindowFound(), PixelFormat(), FirstFrame(), worldMap}) {
    for (const int after : {0, 30, 200}) {
      SCOPED_TRACE(std::to_string(after) + " ms after " + step.what);
      ASSERT_TRUE(StartAndReach(step, Millis(after))) << Read("Report_Game.txt");
      ASSERT_TRUE(DestroyGameWindow(x, [this] { return GameWindow(); })) << Read("Report_Game.txt");
      EXPECT_EQ(WaitExit(Millis(20000)), 0) << Read("Report_Game.txt");
      EndLeftOver();
    }
  }
}

// twm stalls the display for a window destroyed before it takes its map (tests/README.md).
INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowDestroyed, testing::Values("none", "openbox"));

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

// The X server gone at moments through the start, each after a step: the
// machine's report (the window is made next, with OpenGL's set-up), the
// pixel format (the renderer is made next) and the first frame; the
// desktop's own renderer, which talks to the server past Xlib. The player
// ends with 1 and says why, never with a crash.
TEST_F(LostAtAStep, ADisplayLostAtAnyMomentOfTheStartEndsThePlayerWithoutACrash) {
  CloseConnection();
  for (const Step& step : {MachineReport(), PixelFormat(), FirstFrame()}) {
    for (const int after : {0, 20, 50, 100, 200}) {
      SCOPED_TRACE(std::to_string(after) + " ms after " + step.what);
      XServer own;
      ASSERT_TRUE(own.StartWindowManager()) << "openbox does not start";
      ShowOnXServer(env, own.Name());
      UseTheDesktopsRenderer();
      ASSERT_TRUE(StartAndReach(step, Millis(after))) << Read("Report_Game.txt");
      own.Kill();
      EXPECT_EQ(WaitExit(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
      // A server gone before the player reached it left no connection to lose.
      const std::string report = Read("Report_Game.txt");
      EXPECT_TRUE(LastLine(report) == "the connection to the X display is lost: the player ends" ||
                  report.find("the game window cannot be made: ") != std::string::npos)
          << report;
    }
  }
}

// A window manager started just after the player, as a session's autostart
// starts one, frames the window while the player makes and shows it: some
// requests fail meanwhile (a focus given to a window fluxbox has not yet
// made viewable), and none of that is the window's loss: the game plays.
TEST_F(LiveWindowRun, AWindowManagerStartedJustAfterThePlayerLetsItPlay) {
  CloseConnection();
  for (const int after : {50, 100, 200, 300, 500, 1000}) {
    SCOPED_TRACE("fluxbox " + std::to_string(after) + " ms after the start");
    XServer own;
    ShowOnXServer(env, own.Name());
    Start();
    std::this_thread::sleep_for(Millis(after));
    ASSERT_TRUE(own.StartWindowManager("fluxbox")) << "fluxbox does not start";
    EXPECT_TRUE(WaitUntil([&] { return Frames() >= 60; })) << Read("Report_Game.txt");
    EXPECT_EQ(Read("Report_Game.txt").find("destroyed by another program"), std::string::npos)
        << Read("Report_Game.txt");
    EXPECT_EQ(Close(), 0) << Read("Report_Game.txt");
  }
}

}  // namespace
}  // namespace e2e
