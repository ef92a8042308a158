// The way to the single-instance guard leading through a file system that
// stops answering (a link into a network or FUSE mount whose server hangs):
// the copy's close and a start meanwhile still end in order and at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GuardProbe.h"
#include "PlayerRun.h"
#include "SecondCopy.h"
#include "support/Sanitizers.h"
#include "support/StuckFileSystem.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Within this a close of the player by signal ends it in order, far below
// the bound after which it is ended where it stands.
constexpr double kCloseSeconds = 1.0 * testsupport::kSanitizerSlowdown;

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The line of the report that says the copy left its guard without letting
// it go in order; empty when there is none.
std::string LineOnTheGuardLeft(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.find("single-instance guard") != std::string::npos && line.find("let go") != std::string::npos)
      return line;
  return "";
}

// Copies of the player headless on the real clock, each in a project folder
// of its own, whose guard's base is the link of a file system of the test's
// own: they run in its mount namespace.
class GuardOnAStuckFileSystem : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    if (!m_fileSystem.Mounted())
      GTEST_SKIP() << "no file system of the test's own can be mounted here (" << m_fileSystem.Refusal() << ")";
    env.erase("ZANDREL_FAST");
    env["ZANDREL_RUNTIME_DIR"] = (m_mountPoint / "link").string();
    m_launcher = m_fileSystem.Launcher(m_scripts.Path());
  }
  void TearDown() override {
    for (const pid_t pid : m_copies)
      if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  }

  // A copy of the tiny project in `folder`, its guard's base `base`.
  pid_t StartCopy(const TempDir& folder, const fs::path& base) {
    WriteProject(folder.Path());
    auto copyEnv = CopyEnvironmentIn(folder.Path(), env, "");
    copyEnv["ZANDREL_RUNTIME_DIR"] = base.string();
    m_copies.push_back(testsupport::StartProgram(m_launcher, ZANDREL_PROGRAM, folder.Path(), copyEnv));
    return m_copies.back();
  }
  pid_t StartCopyThroughTheLink(const TempDir& folder) { return StartCopy(folder, env["ZANDREL_RUNTIME_DIR"]); }

  static bool Plays(const TempDir& folder) {
    for (const auto deadline = Clock::now() + std::chrono::minutes(1); Clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      if (Lines(folder.Read("frames.log")) >= 30) return true;
    return false;
  }

  struct Ending {
    int status;  // -1: still running long after the close's own bound
    double seconds;
  };
  // SIGTERM, and how the process ended.
  static Ending Close(pid_t pid) {
    const auto asked = Clock::now();
    kill(pid, SIGTERM);
    const int status = testsupport::WaitProgramWithin(pid, std::chrono::seconds(10) * testsupport::kSanitizerSlowdown);
    return {status, std::chrono::duration<double>(Clock::now() - asked).count()};
  }
  // Ended with 0 within the close's time, not by the bound of a close that
  // does not go on.
  static void ExpectEndedInOrder(const Ending& ending, const std::string& report) {
    EXPECT_EQ(ending.status, 0) << report;
    EXPECT_LT(ending.seconds, kCloseSeconds) << report;
    EXPECT_EQ(report.find("did not end the player in order"), std::string::npos) << report;
  }

  TempDir m_mountPoint;
  testsupport::StuckFileSystem m_fileSystem{m_mountPoint.Path(), runtime.Path().string()};
  TempDir m_scripts;
  std::string m_launcher;
  std::vector<pid_t> m_copies;
};

// The copy's keeper, walking the way to its guard again, is held there: a
// close by signal still ends the copy in order at once, its place stored,
// and its log says that it could not let the guard go in order and why.
TEST_F(GuardOnAStuckFileSystem, ACloseEndsTheCopyInOrderAtOnceSayingItsGuardWasLeft) {
  TempDir copy;
  const pid_t running = StartCopyThroughTheLink(copy);
  ASSERT_TRUE(Plays(copy)) << copy.Read("Report_Game.txt");
  ASSERT_EQ(GuardHolder(runtime.Path()), running) << "the copy does not hold the guard behind the link";
  ASSERT_TRUE(m_fileSystem.Stop());
  ASSERT_TRUE(m_fileSystem.ACallWaitsWithin(std::chrono::seconds(5))) << "the copy did not walk to its guard again";

  const Ending ending = Close(running);
  const std::string report = copy.Read("Report_Game.txt");
  ExpectEndedInOrder(ending, report);
  EXPECT_TRUE(fs::exists(copy / "user_data" / "Window.dat")) << "its place was not stored\n" << report;
  const std::string said = LineOnTheGuardLeft(report);
  EXPECT_NE(said.find(m_mountPoint.Path().string()), std::string::npos)
      << "the log does not say the guard was left where the walk is held\n"
      << report;
}

// A start whose walk to the guard is held in the file system, while a copy
// that reached the guard before plays: a close by signal ends the start at
// once, as at any step of a start, and it plays nothing.
TEST_F(GuardOnAStuckFileSystem, AStartHeldOnTheWayToTheGuardEndsAtACloseWithoutPlaying) {
  TempDir first, second;
  const pid_t running = StartCopy(first, runtime.Path());
  ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
  ASSERT_TRUE(m_fileSystem.Stop());
  const pid_t again = StartCopyThroughTheLink(second);
  ASSERT_TRUE(m_fileSystem.ACallWaitsWithin(std::chrono::seconds(20) * testsupport::kSanitizerSlowdown))
      << "the start did not walk to the guard\n"
      << second.Read("Report_Game.txt");

  const Ending ending = Close(again);
  const std::string report = second.Read("Report_Game.txt");
  ExpectEndedInOrder(ending, report);
  EXPECT_NE(report.find("a close ended the start at "), std::string::npos) << report;
  EXPECT_EQ(Lines(second.Read("frames.log")), 0) << report;
  EXPECT_EQ(GuardHolder(runtime.Path()), running) << "the running copy was ended";
}

}  // namespace
}  // namespace e2e
