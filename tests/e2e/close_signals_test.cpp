// Whole-program runs on the real clock of the signals that ask the player to
// close: at any moment of the run, and any number of times, they close it in
// order with status 0, never end it by the signal.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "LiveWindowRun.h"

namespace e2e {
namespace {

class CloseSignalRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
    env["ZANDREL_FRAMES"] = "100000";  // ended by the signals, long before
  }
  void TearDown() override { EndOutright(); }

  void Start() {
    fs::remove(project / "Report_Game.txt");
    fs::remove(project / "frames.log");
    child = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
  }
  // True once `reached` holds with the player running, looked at every `pause`.
  template <typename Reached>
  bool WhileRunning(Reached reached, Millis pause = Millis(20)) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(pause)) {
      if (waitpid(child, nullptr, WNOHANG) != 0) return false;
      if (reached()) return true;
    }
    return false;
  }
  // The exit status, 128 + the signal that ended the player, or -1 when it
  // had to be ended after half a minute.
  int WaitForEnd() {
    const int status = testsupport::WaitProgramWithin(child, Millis(30000));
    if (status != -1) child = 0;
    return status;
  }
  void EndOutright() {
    if (child <= 0) return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = 0;
  }

  pid_t child = 0;
};

// The machine report is among the first lines the player writes, before its
// video starts.
TEST_F(CloseSignalRun, ASignalAtTheFirstLinesOfTheLogClosesThePlayer) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE((signal == SIGTERM ? "SIGTERM, run " : "SIGHUP, run ") + std::to_string(run));
      Start();
      ASSERT_TRUE(
          WhileRunning([&] { return Read("Report_Game.txt").find("HD Free") != std::string::npos; }, Millis(1)));
      kill(child, signal);
      EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
      EndOutright();
    }
  }
}

// A signal every 30 ms from the title on, until the player has ended: the
// later ones come while the first one's close goes on, at each of its steps.
TEST_F(LiveWindowRun, SignalsInARowAtTheTitleCloseThePlayer) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE((signal == SIGTERM ? "SIGTERM, run " : "SIGHUP, run ") + std::to_string(run));
      ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
      const pid_t player = child;
      for (int sent = 0; Running() && sent < 1000; ++sent) {
        kill(player, signal);
        std::this_thread::sleep_for(Millis(30));
      }
      EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    }
  }
}

// The X server stops answering: the window thread waits for it in a request
// of its own, where no close reaches it. A close by signal still ends the
// player after five seconds, with status 0, and the log says so.
TEST_F(LiveWindowRun, ACloseBySignalThatCannotGoOnEndsThePlayer) {
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  const HeldXServer held(server);
  kill(child, SIGTERM);
  EXPECT_EQ(WaitExit(Millis(15000)), 0) << Read("Report_Game.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("a close asked by a signal did not end the player in order within 5 s: the player ends now"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace e2e
