// A long session's memory levels off: the replay-save dialog opened again and
// again in a stage, cancelled or saving, and the title and a stage left and
// entered again and again, the player in a real X server on the renderer the
// desktop gives it (OpenGL where there is one, as players have it), its
// resident size read from /proc between dialogs and at each return to the
// title.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/util/Text.h"
#include "support/Sanitizers.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

const char* const kStage = "data\\stg4\\s01-1.stg4_696";

class LongSessionMemory : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
    UseTheDesktopsRenderer();
    env["ZANDREL_DIALOG_DELAY"] = "0";
  }

  // The player's resident memory in KiB, 0 once it has gone.
  long ResidentKiB() {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }

  // How many times the trace has told of `line` so far; reads on from where
  // the last call stopped, as the trace grows long.
  long TraceLinesSeen(const std::string& line) {
    std::ifstream trace(project / "trace.txt", std::ios::binary);
    trace.seekg(m_traceRead);
    for (std::string read; std::getline(trace, read) && !trace.eof(); m_traceRead = trace.tellg())
      if (read == line) ++m_traceSeen;
    return m_traceSeen;
  }

  // F1 until the replay-save dialog shows; then the replay saved under
  // `name`, or the dialog cancelled when no name is given; then the game
  // going on after it.
  bool SaveReplay(const std::string& name = "") {
    const std::string ended = "Dialog : " + Sjis("リプレイファイルの保存") + (name.empty() ? " -> 0" : " -> 1");
    const long endedBefore = Count(Read("Report_Game.txt"), ended);
    if (!TapUntilDialogShown(XK_F1)) return false;
    if (name.empty())
      Tap(XK_Escape);
    else
      TypeAndEnter(name);
    return WaitUntil([&] { return Count(Read("Report_Game.txt"), ended) > endedBefore; }) && FramesGoOn(10);
  }

 private:
  std::streamoff m_traceRead = 0;
  long m_traceSeen = 0;
};

// Every dialog drew with a font atlas of 8 MiB uploaded anew and freed as it
// closed, and the freed uploads left holes in the heap that the next one did
// not fit: the player grew by 8 MiB at one dialog in a few, for many dialogs.
// Once the first dialog has made what dialogs keep for the session, later
// ones, cancelled or saving a replay each, hold nothing more: less than half
// an upload is allowed, for the names the folder's listing gains and the
// small allocations of a busy run.
TEST_F(LongSessionMemory, ReplaySaveDialogsOpenedAgainAndAgainLevelOff) {
  if (testsupport::kUnderAddressSanitizer || testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
  constexpr int kLaterDialogs = 60;
  constexpr long kAllowedGrowthKiB = 4 * 1024;
  Start(kStage);
  ASSERT_TRUE(WaitUntil([this] { return Read("trace.txt").find("Digest ") != std::string::npos; }) && FramesGoOn(10))
      << Read("Report_Game.txt");
  ASSERT_TRUE(SaveReplay());
  const long settled = ResidentKiB();
  for (int dialog = 1; dialog <= kLaterDialogs; ++dialog) {
    const std::string name = dialog % 4 == 0 ? "r" + std::to_string(dialog) : "";
    ASSERT_TRUE(SaveReplay(name)) << "dialog " << dialog << "\n" << Read("Report_Game.txt");
    EXPECT_LT(ResidentKiB() - settled, kAllowedGrowthKiB) << "after " << dialog << " more dialogs";
  }
  EXPECT_TRUE(fs::exists(project / "user_data" / "rpl4" / ("r" + std::to_string(kLaterDialogs) + ".rpl4_696")));
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// `rounds` trips from the title to FREE PLAY's stage, paused as soon as it
// plays, and back to the title through the pause menu's quit. The title keeps
// its cursor on FREE PLAY once it has been chosen.
std::string RoundTrips(int rounds) {
  std::ostringstream script;
  for (int round = 0; round < rounds; ++round) {
    script << (round == 0 ? "40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n" : "40\n1 Z\n");
    script << "179\n1 SPACE\n2\n1 UP\n2\n1 Z\n80\n";
  }
  return script.str();
}

// Every return to the title and every stage starts a tune, which swaps in a
// synthesizer loaded beforehand on a fresh thread, with the fresh threads of
// its parallel load. Each of them took a pool of the allocator's own, where
// the synthesizer freed later stayed, never trimmed: the player grew by 80 MB
// between the 20th and the 120th return. Once the session has settled (within
// sixty trips: how soon depends on which pool each load lands in), further
// trips keep what it holds.
TEST_F(LongSessionMemory, TitleAndStageRoundTripsLevelOff) {
  if (testsupport::kUnderAddressSanitizer || testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
  constexpr int kRounds = 120, kSettledRound = 60;
  constexpr long kAllowedGrowthKiB = 24 * 1024;
  env["ZANDREL_FAST"] = "1";
  env.erase("ZANDREL_FRAME_LOG");
  UseInput(RoundTrips(kRounds));
  std::ofstream answers(project / "answers.txt");
  for (int round = 0; round < kRounds; ++round) answers << "file data/stg4/Default.stg4_696\n";
  answers.close();
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  Start();
  std::vector<long> resident;
  for (int round = 1; round <= kRounds; ++round) {
    const auto returned = [&] { return TraceLinesSeen("scene 4 0") >= round; };
    ASSERT_TRUE(WaitUntil(returned)) << "return " << round << "\n" << Read("Report_Game.txt");
    resident.push_back(ResidentKiB());
  }
  std::ostringstream levels;
  for (int round = 0; round < kRounds; round += 10) levels << " " << resident[round] / 1024;
  EXPECT_LT(resident.back() - resident[kSettledRound - 1], kAllowedGrowthKiB)
      << "MB at every tenth return from the first:" << levels.str();
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
