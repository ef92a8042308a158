// Files of the player's own that cannot be written (options, the challenge
// save, a ranking) are told in a box naming the file and the reason, on the
// real clock in an X server, instead of being lost unseen at the next start.
// A folder in the file's place refuses the write even to root.
#include <string>

#include "PlayerRun.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class SaveFailureRun : public LiveXRun {
 protected:
  // Starts the player with a folder where the file `stored` would be written.
  void StartBlocking(const std::string& stored) {
    fs::create_directories(project / stored);
    Start();
  }
  // Walks the hero right until the stage is cleared.
  bool WalkToTheClear() {
    KeyDown(XK_Right, true);
    const bool cleared =
        WaitUntil([this] { return Read("trace.txt").find("Stage end clear") != std::string::npos; });
    KeyDown(XK_Right, false);
    return cleared;
  }
};

// On leaving the options screen; the title follows as after a save.
TEST_F(SaveFailureRun, OptionsAreToldOnLeavingTheirScreen) {
  StartBlocking("user_data/Option.dat");
  ASSERT_TRUE(MoveToTitleItem(5)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "option"; })) << Read("stderr.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_x)) << Read("trace.txt");
  ASSERT_TRUE(DismissErrorBox("xvfb-options-save-failure.bmp")) << Read("trace.txt");
  EXPECT_TRUE(WaitUntil([this] { return Scene() == "title"; })) << Read("trace.txt");
}

// A cleared challenge stage (the first clears by itself at its end): the
// stage list follows.
TEST_F(SaveFailureRun, AChallengeClearIsToldBeforeTheStageList) {
  StartBlocking("user_data/challenge/Challenge.dat");
  ASSERT_TRUE(MoveToTitleItem(2)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "challenge"; })) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "stage"; })) << Read("stderr.txt");
  ASSERT_TRUE(WalkToTheClear()) << Read("trace.txt");
  ASSERT_TRUE(DismissErrorBox("xvfb-challenge-save-failure.bmp")) << Read("trace.txt");
  EXPECT_TRUE(WaitUntil([this] { return Scene() == "challenge"; })) << Read("trace.txt");
}

// A result registered on the clear screen (F3, the name typed in the dialog):
// the box comes before the rankings show.
TEST_F(SaveFailureRun, ARankingIsToldBeforeTheRankingsShow) {
  StartBlocking("user_data/free/Default.rkg");
  ASSERT_TRUE(PlayFreeStage()) << Read("Report_Game.txt");
  ASSERT_TRUE(WalkToTheClear()) << Read("trace.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_F3)) << Read("trace.txt");
  TypeAndEnter("ZAN");
  ASSERT_TRUE(DismissErrorBox("xvfb-ranking-save-failure.bmp")) << Read("trace.txt");
  EXPECT_NE(Read("trace.txt").find("sound 16"), std::string::npos);
}

}  // namespace
}  // namespace e2e
