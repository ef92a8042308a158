// A second start short of descriptors (`prlimit --nofile=N`, its question
// box on a real X server taking its share) answered Yes: the running copy,
// moved by the user, closes in order with that place stored, and the logs
// say so; where the start cannot go on for want of descriptors it says so
// plainly, and the copy is never ended outright.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "StartedAs.h"
#include "StoredPlace.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class DoubleStartDescriptors : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    RunUnscripted();
  }
  void TearDown() override {
    EndSecondStart();
    LiveXRun::TearDown();
  }

  // The running copy shown at `stored`, then moved by the user to `moved`.
  void StartCopyMovedTo(ScreenPlace stored, ScreenPlace moved) {
    StoreWindowPlace(project.Path(), stored);
    fs::remove(project / "Report_Game.txt");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Frames() > 0 && ClientPlace() == stored; }))
        << "now at " << ClientPlace() << "\n"
        << Read("Report_Game.txt");
    // With no window manager, the game window is the top level a user's move drags.
    XMoveWindow(x, GameWindow(), moved.x, moved.y);
    XFlush(x);
    ASSERT_TRUE(StandsAt(moved)) << "the window did not move: now at " << ClientPlace();
  }

  // A second start of the sample in `m_second`, as a person starts it with
  // its descriptors limited; its question answered Yes by a script when told.
  void StartSecondLimitedTo(int limit, bool scripted) {
    fs::remove_all(m_second.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_second.Path(), fs::copy_options::recursive);
    auto secondEnv = env;
    StartAsAPersonDoes(secondEnv);
    if (scripted) {
      m_second.Write("answers.txt", "button YES\n");
      secondEnv["ZANDREL_ANSWERS"] = (m_second / "answers.txt").string();
    }
    const std::string limited = ProgramStartedAs(m_second.Path(), "prlimit --nofile=" + std::to_string(limit), "");
    m_secondPid = testsupport::StartProgram(limited, "", m_second.Path(), secondEnv, m_second / "stderr.txt");
  }
  // The second start's question, once shown, answered Yes with its key as
  // a person does; false when the start ended or gave up without showing it.
  bool AnswerYesWhenAsked() {
    Window question = 0;
    const bool shown = WaitUntil(
        [&] {
          XWindowAttributes attributes{};
          question = FindWindowOfProcess(x, m_secondPid);
          return (question && XGetWindowAttributes(x, question, &attributes) && attributes.map_state == IsViewable) ||
                 SecondStartEnded();
        },
        Millis(30000));
    if (!shown || SecondStartEnded()) return false;
    XSetInputFocus(x, question, RevertToParent, CurrentTime);
    XSync(x, False);
    Tap(XK_y);
    return true;
  }
  bool SecondStartEnded() {
    if (m_secondPid > 0 && waitpid(m_secondPid, nullptr, WNOHANG) == m_secondPid) m_secondPid = 0;
    return m_secondPid <= 0;
  }
  void EndSecondStart() {
    if (SecondStartEnded()) return;
    kill(m_secondPid, SIGTERM);
    if (testsupport::WaitProgramWithin(m_secondPid, Millis(30000)) == -1)
      kill(m_secondPid, SIGKILL), waitpid(m_secondPid, nullptr, 0);
    m_secondPid = 0;
  }
  // What the second start said, in its log and on its terminal.
  std::string SecondSaid() { return m_second.Read("Report_Game.txt") + "\n----\n" + m_second.Read("stderr.txt"); }
  // True once the second start has said `what`: it may write it a moment after the copy has gone.
  bool SecondSays(const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + Millis(10000) * testsupport::kSanitizerSlowdown;
    for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(Millis(20)))
      if (SecondSaid().find(what) != std::string::npos) return true;
    return false;
  }

  testsupport::TempDir m_second;
  pid_t m_secondPid = 0;
};

TEST_F(DoubleStartDescriptors, AYesShortOfDescriptorsClosesTheCopyInOrderOrSaysWhyNot) {
  if (testsupport::kUnderAddressSanitizer || testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "the sanitizers' runtimes hold descriptors of their own, and six starts under ThreadSanitizer "
                    "outlast the test's bound";
  const ScreenPlace moved{350, 250};
  for (const bool scripted : {false, true})
    for (const int limit : {13, 14, 15}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + (scripted ? ", Yes from the answer script" : ", Yes by its key"));
      StartCopyMovedTo({100, 100}, moved);
      StartSecondLimitedTo(limit, scripted);
      const bool answered = scripted || AnswerYesWhenAsked();
      // A Yes leaves the copy a few seconds to close before a start ends it outright.
      const int copyEnd = WaitExit(Millis(30000));
      if (copyEnd == -1) {
        EXPECT_TRUE(SecondSays("out of descriptors"))
            << (answered ? "answered Yes, the copy plays on and the start does not say why\n" : "never asked\n")
            << SecondSaid();
        kill(child, SIGTERM);
        EXPECT_EQ(WaitExit(), 0);
      } else {
        EXPECT_TRUE(answered) << "the copy ended with no question answered\n" << SecondSaid();
        EXPECT_EQ(copyEnd, 0) << "the running copy was not closed in order\n" << SecondSaid();
        const std::string closed = Read("Report_Game.txt");
        EXPECT_NE(closed.find("another start of the player asked this copy to close"), std::string::npos) << closed;
        const auto stored = ReadStoredWindow(project.Path());
        ASSERT_TRUE(stored) << "the running copy stored no place";
        EXPECT_EQ(stored->place, moved);
        EXPECT_TRUE(SecondSays("the running copy was asked to close and has closed")) << SecondSaid();
      }
      EndSecondStart();
    }
}

}  // namespace
}  // namespace e2e
