// Real crashes of the player (made by a library of the tests' own, preloaded)
// at moments where the judge of crashes could be held: each must end the
// player by its signal within seconds, never hang it nor pass for the
// window's or the display's loss. A slow present while the X server takes
// no more clients is no loss either: the game plays on.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/Sanitizers.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

// Within this a crash has ended the player by its signal: the judge may wait
// a second for the server, and a busy machine slows the end.
constexpr Millis kCrashEnd{10'000};

class CrashJudge : public LiveWindowRun {
 protected:
  void SetUp() override {
    LiveWindowRun::SetUp();
    // The build to try, when not this one (the build before a change, to see a test fail).
    if (const char* other = std::getenv("CRASH_JUDGE_PROGRAM")) program = other;
    env["LD_PRELOAD"] = CRASH_PRELOAD;
    env["CRASH_PRELOAD_WHEN"] = (project / "crash-now").string();
    // A sanitizer takes a crash for its own report; the player's handler is what is tried here.
    // The options the run already names, else this process's own (suppressions among them).
    for (const char* options : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* outer = std::getenv(options);
      std::string& named = env[options];
      if (named.empty() && outer) named = outer;
      named += (named.empty() ? "" : ":") + std::string("handle_segv=0:handle_sigbus=0");
    }
  }

  void MakeCrash(const char* how) { env["CRASH_PRELOAD_HOW"] = how; }
  // The preloaded library acts once the file is there.
  void Trigger() { std::ofstream(project / "crash-now") << "now\n"; }

  // The player's end within kCrashEnd of now, as WaitExit tells it.
  int EndAfterCrash() { return WaitExit(kCrashEnd); }

  // Plays, and holds the main thread in a present (no event read, no
  // request sent); false when the present was never held.
  bool HoldAPresent() {
    MakeCrash("held-present");
    return StartAndPlay(60) && (Trigger(), WaitUntil([&] { return fs::exists(project / "crash-now.held"); }));
  }
  void LetThePresentCrash() { std::ofstream(project / "crash-now.go") << "go\n"; }
  void DestroyTheWindow() {
    XDestroyWindow(x, GameWindow());
    XSync(x, False);
  }
  // Whether the report ends with the judgement, then the end's own line.
  bool ReportEndsWith(const std::string& judged, const std::string& told) {
    const std::string report = Read("Report_Game.txt");
    return LastLine(report) == told && LastLine(report.substr(0, report.rfind(told))) == judged;
  }
};

constexpr int kCrashStatus = 128 + SIGSEGV;

// A thread of the player crashes as the game plays: inside the heap's
// output with the heap's lock held (one arena for all threads), or with
// every new connection to the server crashing too, as the judge's own way
// to the server may.
struct PlayingCrash {
  const char* how;
  const char* tunables;
};

void PrintTo(const PlayingCrash& crash, std::ostream* out) { *out << crash.how; }

class CrashWhilePlaying : public CrashJudge, public testing::WithParamInterface<PlayingCrash> {};

TEST_P(CrashWhilePlaying, EndsByItsSignalWithinSeconds) {
  MakeCrash(GetParam().how);
  env["GLIBC_TUNABLES"] = GetParam().tunables;
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashWhilePlaying,
                         testing::Values(PlayingCrash{"heap", "glibc.malloc.arena_max=1"}, PlayingCrash{"judge", ""}),
                         [](const auto& info) { return std::string(info.param.how); });

// The server held for far longer than a crash may wait, by another client's
// grab or stopped: a crash 0.3 s into it still ends the player by its
// signal, the server held throughout.
TEST_F(CrashJudge, ACrashWhileTheServerIsHeldEndsByItsSignalWithinSeconds) {
  MakeCrash("plain");
  for (const bool grabbed : {true, false}) {
    SCOPED_TRACE(grabbed ? "another client's grab" : "the server stopped");
    fs::remove(project / "crash-now");
    ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
    int end = -1;
    if (grabbed) {
      XGrabServer(x);
      XSync(x, False);
    }
    {
      std::optional<HeldXServer> stopped;
      if (!grabbed) stopped.emplace(server);
      std::this_thread::sleep_for(Millis(300));
      Trigger();
      end = EndAfterCrash();
    }
    XUngrabServer(x);
    XSync(x, False);
    EXPECT_EQ(end, kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
  }
}

// The player destroys its own window at its close and crashes right after:
// the window's end is its own doing, not another program's.
TEST_F(CrashJudge, ACrashRightAfterThePlayerDestroyedItsWindowIsNoOtherProgramsDoing) {
  MakeCrash("after-destroy");
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  kill(child, SIGTERM);
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_EQ(Read("Report_Game.txt").find("destroyed by another program"), std::string::npos) << Read("Report_Game.txt");
}

// An X server that takes no more clients (its slots all taken by another
// program) while one present takes 1.5 s: the judge of long presents finds
// no loss, and the game plays on.
TEST_F(CrashJudge, ASlowPresentWhileTheServerTakesNoMoreClientsPlaysOn) {
  CloseConnection();
  XServer full(kScreenWidth, kScreenHeight, {"-maxclients", "64"});
  ShowOnXServer(env, full.Name());
  MakeCrash("slow-present");
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  std::vector<Display*> slots;
  for (Display* slot; slots.size() < 256 && (slot = XOpenDisplay(full.Name().c_str()));) slots.push_back(slot);
  Trigger();
  std::this_thread::sleep_for(Millis(4000) * testsupport::kSanitizerSlowdown);
  const bool playing = FramesGoOn(30);
  for (Display* slot : slots) XCloseDisplay(slot);
  ASSERT_TRUE(playing) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_EQ(Close(), 0) << Read("Report_Game.txt");
}

// A crash behind which another program's harm is found ends the player as
// that harm does, quietly, the log saying which signal was judged and why:
// the window destroyed (0, as its close), the X server gone (1).
TEST_F(CrashJudge, ACrashAfterAnotherProgramDestroyedTheWindowEndsAsItsCloseSayingWhy) {
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  DestroyTheWindow();
  LetThePresentCrash();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the window's loss: the X server says it is gone",
                             "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

TEST_F(CrashJudge, ACrashAfterTheServerEndedEndsAsTheDisplaysLossSayingWhy) {
  CloseConnection();
  XServer own;
  ShowOnXServer(env, own.Name());
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  own.Stop();
  LetThePresentCrash();
  EXPECT_EQ(EndAfterCrash(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the display's loss: its connection is cut",
                             "the connection to the X display is lost: the player ends"))
      << Read("Report_Game.txt");
}

// The player crashes inside the report's writing of the window's loss, the
// log's lock held: the judge's own lines take no lock.
TEST_F(CrashJudge, ACrashWritingTheWindowsLossToTheLogEndsAsItsCloseSayingWhy) {
  MakeCrash("log");
  env["CRASH_PRELOAD_TEXT"] = "destroyed by another program";
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  std::this_thread::sleep_for(Millis(100));  // the library has seen the file
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(
      ReportEndsWith("a crash (SIGSEGV) is judged the window's loss: another program's destruction of it was seen",
                     "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

// No present asks the server first whether the window stands: one into a
// window destroyed just before, held for good, is judged after a second.
TEST_F(CrashJudge, APresentHeldAfterAnotherProgramDestroyedTheWindowEndsAsItsCloseSayingWhy) {
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(
      ReportEndsWith("a present under way for over a second is judged the window's loss: the X server says it is gone",
                     "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
