// A long session's memory levels off: the replay-save dialog opened again and
// again in a stage, cancelled or saving, the player in a real X server on the
// renderer the desktop gives it (OpenGL where there is one, as players have
// it), its resident size read from /proc between dialogs.
#include <fstream>
#include <string>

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
    env.erase("SDL_RENDER_DRIVER");
    env.erase("SDL_FRAMEBUFFER_ACCELERATION");
    env["ZANDREL_DIALOG_DELAY"] = "0";
  }

  // The player's resident memory in KiB, 0 once it has gone.
  long ResidentKiB() {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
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

}  // namespace
}  // namespace e2e
