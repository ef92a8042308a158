// Whole-program runs on the real clock in Xvfb of a close that comes while a
// box or dialog is opening. The tests' players take a second to set up every
// box (ZANDREL_DIALOG_DELAY, as a busy machine does), so a close a fraction of
// a second after the box was asked for lands in its opening (or one that takes
// long to draw, in its drawing): the box is never shown, the player ends with
// 0, and the log tells the close.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LiveWindowRun.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

const std::string kDoubleStart = "二重起動";  // as the trace writes it
const std::string kRefused = "(not shown: the close was asked for)";

class CloseAtOpeningBoxRun : public LiveWindowRun {
 protected:
  void TearDown() override {
    if (m_second > 0) {
      kill(m_second, SIGKILL);
      testsupport::WaitProgram(m_second);
    }
    LiveWindowRun::TearDown();
  }

  // A second copy of the sample in a folder of its own, shown in this X
  // server, asking whether to end the running one.
  void StartSecondCopy() {
    fs::remove_all(m_secondFolder.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_secondFolder.Path(), fs::copy_options::recursive);
    auto secondEnv = env;
    secondEnv["ZANDREL_TRACE"] = (m_secondFolder / "trace.txt").string();
    secondEnv.erase("ZANDREL_FRAME_LOG");
    m_second = testsupport::StartProgram(program, "", m_secondFolder.Path(), secondEnv);
  }
  std::string SecondRead(const char* file) { return m_secondFolder.Read(file); }
  // The second copy's exit status, or -1 when it has not ended within the player's deadline.
  int WaitForTheSecond() {
    const int status = testsupport::WaitProgramWithin(m_second, kPlayerDeadline * testsupport::kSanitizerSlowdown);
    if (status != -1) m_second = 0;
    return status;
  }

  testsupport::TempDir m_secondFolder;
  pid_t m_second = 0;
};

// A second copy closed by SIGTERM, a hang-up or Ctrl+C 50 to 350 ms after its
// report's first lines (its signals are its own by then), before or while its
// question whether to end the running copy opens (its walk to the guard comes
// first), or once the question shows. No question is drawn after the close, the copy ends with 0 as a No
// would end it, the log names the step the close ended, and the running copy
// runs on.
TEST_F(CloseAtOpeningBoxRun, ACloseAtTheDoubleStartQuestionEndsTheSecondStart) {
  struct Close {
    const char* name;
    int signal;
    int afterMs;  // after the report's system lines; -1: once the question shows
  };
  const Close closes[] = {{"SIGTERM", SIGTERM, 50},  {"SIGHUP", SIGHUP, 110}, {"SIGINT", SIGINT, 170},
                          {"SIGTERM", SIGTERM, 230}, {"SIGHUP", SIGHUP, 290}, {"SIGINT", SIGINT, 350},
                          {"SIGTERM", SIGTERM, -1}};
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  for (const Close& close : closes) {
    SCOPED_TRACE(std::string(close.name) + " " + std::to_string(close.afterMs) + " ms after the system lines");
    StartSecondCopy();
    ASSERT_TRUE(WaitUntil([&] { return SecondRead("Report_Game.txt").find("HD Free") != std::string::npos; }));
    if (close.afterMs >= 0) {
      std::this_thread::sleep_for(Millis(close.afterMs));
    } else {
      ASSERT_TRUE(WaitUntil(
          [&] { return SecondRead("trace.txt").find("Dialog shown: " + kDoubleStart) != std::string::npos; }));
    }
    kill(m_second, close.signal);
    EXPECT_EQ(WaitForTheSecond(), 0) << SecondRead("Report_Game.txt");
    const std::string report = SecondRead("Report_Game.txt");
    const bool atTheQuestion = report.find("a close ended the start at the double-start question") != std::string::npos;
    if (close.afterMs >= 0) {
      // On a busy machine the close may come while the start still walks to the guard, before the question.
      const bool atTheWalk =
          report.find("a close ended the start at the walk to the single-instance guard") != std::string::npos;
      EXPECT_TRUE(atTheQuestion || atTheWalk) << report;
      EXPECT_EQ(SecondRead("trace.txt").find("Dialog shown:"), std::string::npos) << SecondRead("trace.txt");
    } else {
      EXPECT_TRUE(atTheQuestion) << report;
    }
  }
  EXPECT_TRUE(Running()) << "the running copy was ended";
}

// SIGTERM on the title's FREE PLAY, forty times: by turns 20 to 250 ms after
// Z, which lands while the stage dialog opens, and 0 to 250 ms after its first
// picture began to be drawn, which takes 400 ms more here, as on a busy
// machine; and once as the dialog begins to open. The dialog is never shown,
// and the player ends with 0. Where the game asked for the dialog before the
// close, as it surely has in the tries after its opening, the log tells it
// refused. One start per test, so that each fits its time on a machine busy
// with other work too; the tries run side by side, so none adds a busy loop of
// its own, which would starve all the others.
enum class CountedFrom { Z, TheOpening, TheDrawing };

struct SigtermTry {
  CountedFrom from;
  Millis gap;
  // The trace line the gap is counted from; none for Z.
  const char* Mark() const {
    const char* const marks[] = {nullptr, "Dialog opening:", "Dialog drawing:"};
    return marks[static_cast<int>(from)];
  }
};

std::string NameOf(const SigtermTry& attempt) {
  const char* const froms[] = {"Z", "TheOpening", "TheDrawing"};
  return std::string("After") + froms[static_cast<int>(attempt.from)] + "_" + std::to_string(attempt.gap.count()) +
         "ms";
}

void PrintTo(const SigtermTry& attempt, std::ostream* out) { *out << NameOf(attempt); }

std::vector<SigtermTry> SigtermTries() {
  const int perMark = testsupport::kUnderThreadSanitizer || testsupport::kUnderAddressSanitizer ? 5 : 20;
  std::vector<SigtermTry> tries;
  for (int step = 0; step < perMark; ++step) {
    tries.push_back({CountedFrom::Z, Millis(20 + step * 230 / (perMark - 1))});
    tries.push_back({CountedFrom::TheDrawing, Millis(step * 250 / (perMark - 1))});
  }
  tries.push_back({CountedFrom::TheOpening, Millis(0)});
  return tries;
}

class SigtermJustAfterFreePlayIsChosen : public CloseAtOpeningBoxRun,
                                         public ::testing::WithParamInterface<SigtermTry> {};

TEST_P(SigtermJustAfterFreePlayIsChosen, DrawsNoDialog) {
  const char* mark = GetParam().Mark();
  env["ZANDREL_DIALOG_DELAY"] = "0";
  env["ZANDREL_PICTURE_DELAY"] = "400";
  Start();
  ASSERT_TRUE(MoveToTitleItem(3)) << Read("Report_Game.txt");
  auto from = std::chrono::steady_clock::now();
  KeyDown(XK_z, true);
  KeyAfter(XK_z, false, Millis(30));
  XFlush(x);
  if (mark) {
    ASSERT_TRUE(WaitUntil([&] { return Read("trace.txt").find(mark) != std::string::npos; }))
        << "no \"" << mark << "\" after Z\n"
        << Read("trace.txt");
    from = std::chrono::steady_clock::now();
  }
  std::this_thread::sleep_until(from + GetParam().gap);
  kill(child, SIGTERM);
  EXPECT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(DialogsShown(), 0) << Read("trace.txt");
  const std::string report = Read("Report_Game.txt");
  const std::string stageDialog = "Dialog : " + Sjis(kStageLoad) + " -> ";
  if (mark || report.find(stageDialog) != std::string::npos) {
    EXPECT_NE(report.find(stageDialog + "0 " + kRefused), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Tries, SigtermJustAfterFreePlayIsChosen, ::testing::ValuesIn(SigtermTries()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace e2e
