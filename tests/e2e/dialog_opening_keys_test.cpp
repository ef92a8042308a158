// Escape pressed a few milliseconds after the key that asks for a dialog:
// the player in a real X server (Xvfb, SDL's X11 driver), both keys made on
// the server's keyboard and timed by the server, the real clock. The Escape
// is never lost: either it cancels the dialog once it is open and the game
// goes on, or it ends the player in order; the dialog never stays open with
// the player running on.
#include <chrono>
#include <string>
#include <thread>

#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class DialogOpeningKeys : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
  }

  enum class Outcome { kCancelled, kEnded, kNeither };

  // Presses `opener`, then Escape `gap` later, each let go 30 ms after its
  // press; then waits for what the Escape did: the dialog captioned `caption`
  // (UTF-8) cancelled with the game going on, or the player ended with status 0.
  Outcome OpenThenEscape(KeySym opener, Millis gap, const std::string& caption) {
    const std::string cancelled = "Dialog : " + Sjis(caption) + " -> 0 (user)";
    const long cancelledBefore = Count(Read("Report_Game.txt"), cancelled);
    KeyDown(opener, true);
    KeyAfter(XK_Escape, true, gap);
    KeyAfter(opener, false, 30ms - gap);
    KeyAfter(XK_Escape, false, gap);
    XSync(x, False);
    if (WaitUntil([&] { return Count(Read("Report_Game.txt"), cancelled) > cancelledBefore; }))
      return FramesGoOn(30) ? Outcome::kCancelled : Outcome::kNeither;
    if (Running()) return Outcome::kNeither;
    return status == 0 ? Outcome::kEnded : Outcome::kNeither;
  }

  // From a fresh start: the title's cursor on FREE PLAY.
  bool StartOnFreePlay() {
    Start();
    return MoveToTitleItem(3);
  }

  // Each try starts where the one before left the player, or afresh once it has ended.
  template <typename StartAgain>
  void TryOpenThenEscape(KeySym opener, Millis gap, const std::string& caption, int tries, StartAgain startAgain) {
    for (int attempt = 0; attempt < tries; ++attempt) {
      SCOPED_TRACE("try " + std::to_string(attempt + 1) + ", Escape " + std::to_string(gap.count()) + " ms later");
      if (!Running()) {
        ASSERT_TRUE(startAgain()) << Read("Report_Game.txt");
      }
      ASSERT_TRUE(OpenThenEscape(opener, gap, caption) != Outcome::kNeither)
          << "the dialog stayed open with the player running on, or the player did not end in order\n"
          << Read("Report_Game.txt") << Read("trace.txt");
    }
  }
};

// Ten tries for each time between F1 and Escape, a player for each, so that the tries run side by side.
class EscapeAfterF1 : public DialogOpeningKeys, public testing::WithParamInterface<int> {};

TEST_P(EscapeAfterF1, CancelsTheReplaySaveOrEndsThePlayer) {
  ASSERT_NO_FATAL_FAILURE(TryOpenThenEscape(XK_F1, Millis(GetParam()), "リプレイファイルの保存", 10,
                                            [this] { return StartRecordingStage(); }));
  ASSERT_TRUE(!Running() || RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, EscapeAfterF1, testing::Values(1, 5, 10, 15));

// The window's close a few milliseconds after F1: whether it comes before the
// save dialog is asked for or after it has opened, the player ends in order;
// a dialog never opens to hold the close until someone answers it.
TEST_F(DialogOpeningKeys, TheWindowsCloseJustAfterF1EndsThePlayer) {
  for (const int gap : {1, 5, 10, 15}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE("try " + std::to_string(attempt + 1) + ", the close " + std::to_string(gap) + " ms after F1");
      ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
      KeyDown(XK_F1, true);
      XSync(x, False);
      std::this_thread::sleep_for(Millis(gap));
      ASSERT_TRUE(RequestClose());
      KeyAfter(XK_F1, false, 30ms);
      XSync(x, False);
      ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt") << Read("trace.txt");
    }
  }
}

TEST_F(DialogOpeningKeys, EscapeJustAfterZOnFreePlayCancelsItsDialogOrEndsThePlayer) {
  ASSERT_NO_FATAL_FAILURE(
      TryOpenThenEscape(XK_z, 5ms, "ステージファイルの読み込み", 6, [this] { return StartOnFreePlay(); }));
  ASSERT_TRUE(!Running() || RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
