// Free play from the title's stage file dialog, on the real clock in an X
// server, chosen by typing as a person does.
#include <string>

#include "PlayerRun.h"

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

}  // namespace
}  // namespace e2e
