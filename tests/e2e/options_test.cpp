// The options screen on the real clock in an X server, driven by keys as a
// person drives it.
#include <string>

#include "PlayerRun.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class OptionsRun : public LiveXRun {};

// Options that cannot be written are told when the screen is left, instead of
// being lost unseen at the next start; the title follows as after a save. A
// folder in the file's place refuses the write even to root.
TEST_F(OptionsRun, OptionsThatCannotBeWrittenAreToldOnLeaving) {
  fs::create_directories(project / "user_data/Option.dat");
  Start();
  ASSERT_TRUE(MoveToTitleItem(5)) << Read("stderr.txt");
  ASSERT_TRUE(TapUntil(XK_z, [this] { return Scene() == "option"; })) << Read("stderr.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_x)) << Read("trace.txt");
  ASSERT_TRUE(DismissErrorBox("xvfb-options-save-failure.bmp")) << Read("trace.txt");
  EXPECT_TRUE(WaitUntil([this] { return Scene() == "title"; })) << Read("trace.txt");
}

}  // namespace
}  // namespace e2e
