// A second start whose single-instance lock cannot be used (a folder or a
// FIFO where the lock file goes, or no runtime folder at all) beside a copy
// playing in a real X server (Xvfb): it still finds that copy by its game
// window on the display and asks whether to end it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "library/util/Text.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

class DoubleStartWithoutLock : public LiveWindowRun {
 protected:
  struct SecondCopy {
    int status;
    std::string report;
    long frames;
  };
  // A second copy, headless but on the same display, in a folder of its own
  // with that runtime folder, answering the question `answer`; a start that
  // went on plays three frames and ends.
  SecondCopy RunASecondCopy(const fs::path& runtimeFolder, const std::string& answer) {
    TempDir folder;
    auto secondEnv = CopyEnvironment(folder, answer);
    secondEnv["ZANDREL_HEADLESS"] = "1";
    secondEnv["SDL_VIDEODRIVER"] = "dummy";
    secondEnv["ZANDREL_RUNTIME_DIR"] = runtimeFolder.string();
    secondEnv["ZANDREL_FRAMES"] = "3";
    const int status = testsupport::RunProgram(ZANDREL_PROGRAM, "", folder.Path(), secondEnv);
    return {status, folder.Read("Report_Game.txt"), PlayedFrames(folder)};
  }
  // Another copy shown on the display, in `folder` under this test's runtime
  // folder; its question is answered `answer`, or left on the screen for no answer.
  pid_t StartCopyIn(const TempDir& folder, const std::string& answer = "") {
    return testsupport::StartProgram(ZANDREL_PROGRAM, "", folder.Path(), CopyEnvironment(folder, answer));
  }
  // The sample project copied into `folder`, and the environment of a copy
  // run there with its own frame log and trace.
  std::map<std::string, std::string> CopyEnvironment(const TempDir& folder, const std::string& answer) {
    fs::remove_all(folder.Path());
    fs::copy(SAMPLE_PROJECT_DIR, folder.Path(), fs::copy_options::recursive);
    auto copyEnv = env;
    copyEnv["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
    copyEnv["ZANDREL_TRACE"] = (folder / "trace.txt").string();
    if (!answer.empty()) {
      folder.Write("answers.txt", "button " + answer + "\n");
      copyEnv["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
    }
    return copyEnv;
  }
  // The copy that ends first within 20 s (a scripted No ends one in a few),
  // with its exit status; none (0) when both still run by then.
  static std::pair<pid_t, int> FirstToEnd(const pid_t (&copies)[2]) {
    const auto deadline = std::chrono::steady_clock::now() + Millis(20000) * testsupport::kSanitizerSlowdown;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const pid_t copy : copies)
        if (const int status = testsupport::WaitProgramWithin(copy, Millis(0)); status != -1) return {copy, status};
      std::this_thread::sleep_for(Millis(20));
    }
    return {0, -1};
  }
  static long PlayedFrames(const TempDir& folder) { return Count(folder.Read("frames.log"), "\n"); }
  // The copy's exit status within the player's deadline; one still running then is ended (-1).
  static int EndOf(pid_t copy) {
    const int status = testsupport::WaitProgramWithin(copy, kPlayerDeadline * testsupport::kSanitizerSlowdown);
    if (status == -1) {
      kill(copy, SIGKILL);
      waitpid(copy, nullptr, 0);
    }
    return status;
  }
  static void ExpectAsked(const SecondCopy& second, const std::string& answer) {
    EXPECT_NE(second.report.find("instance lock cannot be used"), std::string::npos) << second.report;
    EXPECT_NE(second.report.find(Sjis("二重起動")), std::string::npos) << second.report;
    EXPECT_NE(second.report.find(answer + " (script)"), std::string::npos) << second.report;
  }
};

TEST_F(DoubleStartWithoutLock, ASecondStartFindsTheRunningCopyByItsWindowAndAsks) {
  // Put there before the running copy starts: neither copy has a lock.
  ASSERT_TRUE(fs::create_directory(runtime / "zandrel.lock"));
  ASSERT_TRUE(StartAndPlay(30));
  TempDir otherRuntime;
  const struct {
    const char* name;
    std::function<fs::path()> runtimeFolder;
  } cases[] = {
      {"a folder in the lock file's place", [&] { return runtime.Path(); }},
      {"a FIFO in the lock file's place",
       [&] {
         mkfifo((otherRuntime / "zandrel.lock").c_str(), 0600);
         return otherRuntime.Path();
       }},
      {"the runtime folder missing", [&] { return otherRuntime / "gone"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SecondCopy second = RunASecondCopy(c.runtimeFolder(), "NO");
    EXPECT_EQ(second.status, 0);
    ExpectAsked(second, "NO");
    EXPECT_EQ(second.frames, 0) << "the second copy played beside the running one";
    ASSERT_TRUE(FramesGoOn()) << "the running copy does not play on after the No";
  }

  // Yes: the running copy closes in order, and the second start plays.
  const SecondCopy second = RunASecondCopy(runtime.Path(), "YES");
  EXPECT_EQ(second.status, 0);
  ExpectAsked(second, "YES");
  EXPECT_NE(second.report.find("the running copy was asked to close and has closed"), std::string::npos)
      << second.report;
  EXPECT_EQ(second.frames, 3);
  EXPECT_EQ(WaitForEnd(), 0);
}

// Two starts with no gap, the lock file a FIFO: neither has a window yet
// for the other to find, and still only one plays; the other asks (answered
// No here) and ends by itself, having drawn nothing. Ten times over.
TEST_F(DoubleStartWithoutLock, TwoStartsWithNoGapNeverBothPlay) {
  ASSERT_EQ(mkfifo((runtime / "zandrel.lock").c_str(), 0600), 0);
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const TempDir folders[2];
    const pid_t copies[2] = {StartCopyIn(folders[0], "NO"), StartCopyIn(folders[1], "NO")};
    const auto [asked, status] = FirstToEnd(copies);
    const std::string reports = folders[0].Read("Report_Game.txt") + "\n----\n" + folders[1].Read("Report_Game.txt");
    EXPECT_NE(asked, 0) << "both copies play\n" << reports;
    EXPECT_EQ(status, 0) << reports;
    for (int i = 0; i < 2; ++i) {
      if (copies[i] == asked) {
        EXPECT_EQ(PlayedFrames(folders[i]), 0) << reports;
        continue;
      }
      kill(copies[i], SIGTERM);
      EXPECT_EQ(EndOf(copies[i]), 0) << reports;
    }
  }
}

// The lock file a folder: A plays, B's question is up unanswered, and C's is
// answered Yes. The copy C ends is A, the one that plays, never B, which is
// only asking; C plays once A has gone, and B's question is still there.
TEST_F(DoubleStartWithoutLock, AYesEndsThePlayingCopyNotAnotherStartsQuestion) {
  ASSERT_TRUE(fs::create_directory(runtime / "zandrel.lock"));
  ASSERT_TRUE(StartAndPlay(30));
  TempDir asking;
  const pid_t b = StartCopyIn(asking);
  ASSERT_TRUE(WaitUntil([&] { return asking.Read("trace.txt").find("Dialog shown: 二重起動") != std::string::npos; }))
      << asking.Read("Report_Game.txt");
  const SecondCopy c = RunASecondCopy(runtime.Path(), "YES");
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.report.find("the running copy was asked to close and has closed"), std::string::npos) << c.report;
  EXPECT_EQ(c.frames, 3);
  EXPECT_EQ(WaitForEnd(), 0) << "the playing copy was not ended";
  EXPECT_EQ(testsupport::WaitProgramWithin(b, Millis(0)), -1) << "the asking copy was ended";
  kill(b, SIGTERM);
  EXPECT_EQ(EndOf(b), 0) << asking.Read("Report_Game.txt");
}

// The player alone on its display (a kiosk's X session), its lock unusable:
// the connection it looks for a running copy's window through must not be
// the display's last client to close, as Xvfb (like any X server without
// -noreset) resets then, and drops the connection SDL opens meanwhile. Each
// start plays; the reset lost one in some tens. Under a sanitizer fewer
// starts fit the test's time; the plain build makes the hundred.
TEST_F(DoubleStartWithoutLock, AStartAloneOnItsDisplayPlays) {
  CloseConnection();
  env["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();
  env["ZANDREL_FRAMES"] = "2";
  for (int start = 1; start <= 100 / testsupport::kSanitizerSlowdown; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Start();
    ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    ASSERT_EQ(Frames(), 2) << Read("Report_Game.txt");
  }
}

}  // namespace
}  // namespace e2e
