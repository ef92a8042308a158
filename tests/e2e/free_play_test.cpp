// Free play from the title's stage file dialog, on the real clock in an X
// server, chosen by typing as a person does.
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class FreePlayRun : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    fs::create_directories(project / "user_data/rpl4");
    fs::copy_file(fs::path(E2E_GOLDEN_DIR) / "replay/Default.rpl4_696", project / "user_data/rpl4/Default.rpl4_696");
  }
  bool StageSetUp() {
    return WaitUntil([this] { return Read("trace.txt").find("Out SetStage") != std::string::npos; });
  }
};

// The dialog lists replay files beside the stages: one chosen there is played
// as the stage it carries, neither called a broken stage file nor ending the
// program.
TEST_F(FreePlayRun, AReplayFileChosenInTheStageDialogPlaysItsStage) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(3)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_z)) << Read("stderr.txt");
  TypeAndEnter("../../user_data/rpl4/Default.rpl4_696");
  EXPECT_TRUE(StageSetUp()) << Read("Report_Game.txt");
  EXPECT_TRUE(Running());
  EXPECT_EQ(Count(Read("trace.txt"), "Dialog shown:"), 1) << Read("trace.txt");
  EXPECT_EQ(Count(Read("Report_Game.txt"), "MesBox"), 0) << Read("Report_Game.txt");
}

// Named on the command line, as opening the file with the player does, a
// replay file starts its stage at once instead of ending the player unseen.
TEST_F(FreePlayRun, AReplayFileNamedOnTheCommandLinePlaysItsStage) {
  Start("user_data/rpl4/Default.rpl4_696");
  EXPECT_TRUE(StageSetUp()) << Read("stderr.txt") << Read("Report_Game.txt");
  EXPECT_TRUE(Running()) << "ended with status " << status;
}

// FREE PLAY's dialog, the stage's name typed, Return and Escape in one burst:
// the Escape asks for the close while the chosen stage loads. The load ends,
// and every thread with it: the player ends with 0, no thread left running.
// Ten tries, a player each; an Escape that came before the Return only
// cancelled the dialog, so at least one try must have chosen the stage.
TEST_F(FreePlayRun, EscapeJustAfterTheChosenStageEndsItsLoadAndEveryThread) {
  const std::string chosen = "Dialog : " + Sjis("ステージファイルの読み込み") + " -> 1";
  int loading = 0;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    Start();
    ASSERT_TRUE(MoveToTitleItem(3) && TapUntilDialogShown(XK_z)) << Read("Report_Game.txt");
    Type("Default.stg4_696", Millis(0));
    KeyDown(XK_Return, true);
    KeyAfter(XK_Return, false, Millis(10));
    KeyAfter(XK_Escape, true, Millis(2));
    KeyAfter(XK_Escape, false, Millis(20));
    XSync(x, False);
    const int status = WaitExit();
    const std::string report = Read("Report_Game.txt");
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("left running"), std::string::npos) << report;
    if (report.find(chosen) != std::string::npos) ++loading;
  }
  EXPECT_GT(loading, 0) << "the Escape never came after the stage was chosen";
}

}  // namespace
}  // namespace e2e
