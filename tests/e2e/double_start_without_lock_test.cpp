// A second start whose single-instance lock cannot be used (a folder or a
// FIFO where the lock file goes, or no runtime folder at all) beside a copy
// playing in a real X server (Xvfb): it still finds that copy by its game
// window on the display and asks whether to end it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <string>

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
    fs::remove_all(folder.Path());
    fs::copy(SAMPLE_PROJECT_DIR, folder.Path(), fs::copy_options::recursive);
    folder.Write("answers.txt", "button " + answer + "\n");
    auto secondEnv = env;
    secondEnv["ZANDREL_HEADLESS"] = "1";
    secondEnv["SDL_VIDEODRIVER"] = "dummy";
    secondEnv["ZANDREL_RUNTIME_DIR"] = runtimeFolder.string();
    secondEnv["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
    secondEnv["ZANDREL_FRAMES"] = "3";
    secondEnv["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
    secondEnv["ZANDREL_TRACE"] = (folder / "trace.txt").string();
    const int status = testsupport::RunProgram(ZANDREL_PROGRAM, "", folder.Path(), secondEnv);
    return {status, folder.Read("Report_Game.txt"), Count(folder.Read("frames.log"), "\n")};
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

// The player alone on its display (a kiosk's X session), its lock unusable:
// the connection it looks for a running copy's window through must not be
// the display's last client to close, as Xvfb (like any X server without
// -noreset) resets then, and drops the connection SDL opens meanwhile. Each
// start plays; the reset lost one in some tens.
TEST_F(DoubleStartWithoutLock, AStartAloneOnItsDisplayPlays) {
  CloseConnection();
  env["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();
  env["ZANDREL_FRAMES"] = "2";
  for (int start = 1; start <= 100; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Start();
    ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    ASSERT_EQ(Frames(), 2) << Read("Report_Game.txt");
  }
}

}  // namespace
}  // namespace e2e
