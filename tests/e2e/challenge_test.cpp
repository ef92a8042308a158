// Challenge mode on the real clock in an X server, driven by keys as a person
// drives it.
#include <string>

#include "PlayerRun.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class ChallengeRun : public LiveXRun {};

// A cleared challenge stage whose progress cannot be saved is told in a box,
// instead of the cleared mark and the next stage being lost unseen at the next
// start; the stage list follows. A folder in the save's place refuses the
// write even to root. The first stage clears by itself once walked to its end.
TEST_F(ChallengeRun, AClearThatCannotBeSavedIsTold) {
  fs::create_directories(project / "user_data/challenge/Challenge.dat");
  Start();
  ASSERT_TRUE(MoveToTitleItem(2)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "challenge"; })) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "stage"; })) << Read("stderr.txt");
  KeyDown(XK_Right, true);
  const bool cleared =
      WaitUntil([this] { return Read("trace.txt").find("Stage end clear") != std::string::npos; }, kPlayerDeadline);
  KeyDown(XK_Right, false);
  ASSERT_TRUE(cleared) << Read("trace.txt");
  ASSERT_TRUE(DismissErrorBox("xvfb-challenge-save-failure.bmp")) << Read("trace.txt");
  EXPECT_TRUE(WaitUntil([this] { return Scene() == "challenge"; })) << Read("trace.txt");
}

}  // namespace
}  // namespace e2e
