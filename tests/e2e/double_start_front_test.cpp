// Two copies started at once in a real X server (Xvfb): the second asks
// whether to end the first while the first is still starting, and the first
// copy's game window comes up after the question. The question stays in
// front, with the focus, rather than hidden under the game; answered, it
// leaves the running copy as it found it; destroyed by another program, it
// is answered as its close is.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "library/util/Text.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class DoubleStartFront : public LiveXRun {
 protected:
  void TearDown() override {
    if (m_second > 0) {
      kill(m_second, SIGKILL);
      waitpid(m_second, nullptr, 0);
    }
    LiveXRun::TearDown();
  }

  // The first copy stops at start-up where it reads the system data, until
  // the test hands it over: its window is made but not yet shown.
  void HoldFirstCopyAtStartUp() {
    const fs::path systemData = project / "data" / "System.dat";
    m_systemData = Read("data/System.dat");
    fs::remove(systemData);
    ASSERT_EQ(mkfifo(systemData.c_str(), 0600), 0);
    // Its open waits as on a share that does not answer (elsewhere the player
    // refuses a FIFO at once).
    env["ZANDREL_FAIL"] = "hang:data\\System.dat";
  }
  void ReleaseFirstCopy() {
    const int fifo = open((project / "data" / "System.dat").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(write(fifo, m_systemData.data(), m_systemData.size()), static_cast<ssize_t>(m_systemData.size()));
    close(fifo);
  }

  // The second copy, in a folder of its own with its own trace, under the
  // same runtime folder. The trace of a copy before it goes first: its
  // question shown is no sign of this one's.
  void StartSecondCopy() {
    fs::remove(m_secondFolder.Path() / "trace.txt");
    fs::remove(m_secondFolder.Path() / "Report_Game.txt");
    auto secondEnv = env;
    secondEnv["ZANDREL_TRACE"] = (m_secondFolder.Path() / "trace.txt").string();
    secondEnv.erase("ZANDREL_FRAME_LOG");
    secondEnv.erase("ZANDREL_FAIL");
    m_second = testsupport::StartProgram(program, "", m_secondFolder.Path(), secondEnv);
  }
  // The second copy's exit status once it has ended within `limit`, else -1.
  int SecondCopyExit(Millis limit) {
    const int status = testsupport::WaitProgramWithin(m_second, limit * testsupport::kSanitizerSlowdown);
    if (status != -1) m_second = 0;
    return status;
  }
  std::string SecondCopyReport() {
    std::ifstream report(m_secondFolder.Path() / "Report_Game.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
  }
  std::string LockHolder() {
    std::ifstream lock(runtime.Path() / "zandrel.lock", std::ios::binary);
    return {std::istreambuf_iterator<char>(lock), std::istreambuf_iterator<char>()};
  }
  bool FirstCopyHoldsTheLock() { return LockHolder() == std::to_string(child) + "\n"; }
  bool QuestionShown() {
    std::ifstream trace(m_secondFolder.Path() / "trace.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(trace), std::istreambuf_iterator<char>()};
    return text.find("Dialog shown: 二重起動") != std::string::npos;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes{};
    return window && XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
  }
  bool GameWindowShown() { return Viewable(GameWindow()); }
  // Whether the question's window stands above the game window and has the focus.
  bool QuestionInFront() {
    const Window question = FindWindowOfProcess(x, m_second), game = GameWindow();
    if (!question || !game || !Viewable(question)) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) || !children) return false;
    const std::vector<Window> stack(children, children + count);  // bottom first
    XFree(children);
    const auto place = [&](Window window) { return std::find(stack.begin(), stack.end(), TopLevelOf(x, window)); };
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return place(question) > place(game) && focus > PointerRoot && TopLevelOf(x, focus) == TopLevelOf(x, question);
  }

  testsupport::TempDir m_secondFolder;
  pid_t m_second = 0;
  std::string m_systemData;
};

TEST_F(DoubleStartFront, QuestionStaysInFrontOfAGameWindowShownAfterIt) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  for (const bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    if (windowManager) {
      ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
    }
    UseSampleProject();
    HoldFirstCopyAtStartUp();
    Start();
    // The first copy takes the single-instance lock (its number in the lock file) before it reads its data.
    ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheLock(); }, kPlayerDeadline));
    StartSecondCopy();
    ASSERT_TRUE(WaitUntil([this] { return QuestionShown(); }, kPlayerDeadline)) << Read("Report_Game.txt");
    ReleaseFirstCopy();
    ASSERT_TRUE(WaitUntil([this] { return GameWindowShown(); }, kPlayerDeadline)) << Read("Report_Game.txt");
    EXPECT_TRUE(WaitUntil([this] { return QuestionInFront(); }));
    kill(m_second, SIGTERM);
    EXPECT_EQ(waitpid(m_second, nullptr, 0), m_second);
    m_second = 0;
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(WaitExit(kPlayerDeadline), 0);
  }
}

// Two starts as a double-click gives them, 0.05 to 0.4 s apart, the first
// copy's window mapped before or after the question's: the question stands
// above it with the focus every time, whatever the window manager. With none,
// which hands the focus on to nothing, a No gives the focus back to the
// running copy, which goes on drawing and hearing its keys.
TEST_F(DoubleStartFront, QuestionOfADoubleClickStandsInFrontAndANoLeavesTheRunningCopyAsItWas) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  for (const char* windowManager : {"", "openbox", "twm"}) {
    if (*windowManager) {
      ASSERT_TRUE(server.StartWindowManager(windowManager)) << windowManager << " does not start";
    }
    for (const int apart : {50, 150, 400}) {
      SCOPED_TRACE(std::string(*windowManager ? windowManager : "no window manager") + ", starts " +
                   std::to_string(apart) + " ms apart");
      Start();
      // Apart from the first copy's lock: a copy slowed down (a sanitizer) may
      // not reach it within 50 ms of its start, and the second would then run.
      ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheLock(); })) << Read("Report_Game.txt");
      std::this_thread::sleep_for(Millis(apart));
      StartSecondCopy();
      ASSERT_TRUE(WaitUntil([this] { return QuestionShown(); })) << SecondCopyReport();
      ASSERT_TRUE(WaitUntil([this] { return GameWindowShown(); })) << Read("Report_Game.txt");
      EXPECT_TRUE(WaitUntil([this] { return QuestionInFront(); }));
      Tap(XK_n);
      EXPECT_EQ(SecondCopyExit(Millis(10000)), 0) << SecondCopyReport();
      if (!*windowManager) {
        EXPECT_TRUE(FramesGoOn()) << "the running copy draws no frame";
        Tap(XK_Escape);
        EXPECT_EQ(WaitExit(), 0) << "the running copy does not hear Escape";
      }
      if (Running()) ASSERT_TRUE(RequestClose());
      EXPECT_EQ(WaitExit(), 0);
    }
  }
}

// Another program destroys the question's window (as `xdotool windowclose`
// does): the question is answered as its close is, No, and the copy ends at
// once with 0, having told the X errors about the window gone a few times,
// not at every turn; the running copy plays on.
TEST_F(DoubleStartFront, AQuestionWhoseWindowAnotherProgramDestroysIsAnsweredNo) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  Start();
  ASSERT_TRUE(WaitUntil([this] { return Frames() > 0; })) << Read("Report_Game.txt");
  StartSecondCopy();
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(); })) << SecondCopyReport();
  const Window question = FindWindowOfProcess(x, m_second);
  ASSERT_NE(question, 0u);
  XDestroyWindow(x, question);
  XSync(x, False);
  EXPECT_EQ(SecondCopyExit(Millis(5000)), 0) << SecondCopyReport();
  const std::string report = SecondCopyReport();
  EXPECT_LE(Count(report, "X error"), 5) << report;
  EXPECT_NE(report.find("the window of a box was destroyed by another program"), std::string::npos) << report;
  EXPECT_TRUE(FramesGoOn()) << "the running copy plays on";
}

}  // namespace
}  // namespace e2e
