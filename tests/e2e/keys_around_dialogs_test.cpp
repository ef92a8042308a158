// Keys typed around a dialog: ahead of it while it is asked for and set up,
// and just after the key that ends it. The player in a real X server (Xvfb,
// SDL's X11 driver), the keys made on the server's keyboard and timed by the
// server, the real clock, dialogs 1 s slow to set up. No key is lost: what is
// typed after the key that asks for a dialog reaches the dialog in order, and
// what comes after the key that ends it reaches whatever is in front next.
#include <chrono>
#include <string>

#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const std::string kReplaySave = Sjis("リプレイファイルの保存");
const std::string kStageLoad = Sjis("ステージファイルの読み込み");

class KeysAroundDialogs : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
  }

  bool WaitShown(const std::string& caption, long times) {
    return WaitUntil([&] { return Shown(caption) >= times; });
  }
  // The name of the next replay written whole, taken away so that the next
  // save is told apart; empty when none is written within the deadline.
  std::string TakeSavedReplay() {
    std::string saved;
    WaitUntil([&] {
      std::error_code none;
      for (const auto& entry : fs::directory_iterator(project / "user_data/rpl4", none)) {
        if (entry.path().extension() != ".rpl4_696") continue;
        saved = entry.path().stem().string();
        fs::remove(entry.path());
        return true;
      }
      return false;
    });
    return saved;
  }
  bool Ended(const std::string& caption, const std::string& result, long times) {
    return WaitUntil([&] { return Count(Read("Report_Game.txt"), "Dialog : " + caption + " -> " + result) >= times; });
  }

  // `first` goes down, `second` `gap` after it; each is held 30 ms.
  void PressThen(KeySym first, KeySym second, Millis gap) {
    KeyDown(first, true);
    if (gap < 30ms) {
      KeyAfter(second, true, gap);
      KeyAfter(first, false, 30ms - gap);
      KeyAfter(second, false, gap);
    } else {
      KeyAfter(first, false, 30ms);
      KeyAfter(second, true, gap - 30ms);
      KeyAfter(second, false, 30ms);
    }
    XSync(x, False);
  }

  // `key` goes down, then the letters of `name` (each different) are tapped
  // 4 ms apart, the first `gap` after it; `key` is let go after the last.
  void PressThenType(KeySym key, const std::string& name, Millis gap) {
    KeyDown(key, true);
    for (size_t i = 0; i < name.size(); ++i) {
      const KeySym letter = static_cast<KeySym>(name[i]);
      KeyAfter(letter, true, i == 0 ? gap : 4ms);
      KeyAfter(letter, false, 8ms);
    }
    KeyAfter(key, false, 4ms);
    XSync(x, False);
  }

  // Types `name` while the replay-save dialog that F1 asked for is set up,
  // then presses Enter once it shows.
  void SaveTypingDuringSetUp(const std::string& name) {
    const long shown = Shown(kReplaySave);
    Tap(XK_F1);
    std::this_thread::sleep_for(200ms);
    Type(name);
    ASSERT_TRUE(WaitShown(kReplaySave, shown + 1)) << Read("Report_Game.txt");
    Tap(XK_Return);
    ASSERT_EQ(TakeSavedReplay(), name) << "the name typed during the set-up was not taken whole";
    ASSERT_TRUE(FramesGoOn(10));
  }
};

TEST_F(KeysAroundDialogs, EveryReplaySaveDialogOfARunTakesTheNameTypedDuringItsSetUp) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  for (const char* name : {"abcdef", "ghijkl", "mnopqr"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(SaveTypingDuringSetUp(name));
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(KeysAroundDialogs, FreePlaysDialogAfterAnotherDialogTakesTheNameTypedDuringItsSetUp) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(3));
  ASSERT_TRUE(TapUntilDialogShown(XK_z));
  Tap(XK_Escape);
  ASSERT_TRUE(Ended(kStageLoad, "0 (user)", 1)) << Read("Report_Game.txt");
  ASSERT_TRUE(FramesGoOn(30));
  Tap(XK_z);
  Type("s01-1.stg4_696");
  ASSERT_TRUE(WaitShown(kStageLoad, 2)) << Read("Report_Game.txt");
  Tap(XK_Return);
  EXPECT_TRUE(Ended(kStageLoad, "1 (user)", 1)) << Read("Report_Game.txt");
  EXPECT_TRUE(WaitUntil([this] { return Scene() == "stage"; }));
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Ten tries for each time between Enter and Escape, a player for each.
class EscapeAfterEnter : public KeysAroundDialogs, public testing::WithParamInterface<int> {};

TEST_P(EscapeAfterEnter, SavesUnderTheNameAndEndsThePlayer) {
  const Millis gap(GetParam());
  for (int attempt = 1; attempt <= 10; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
    Tap(XK_F1);
    ASSERT_TRUE(WaitShown(kReplaySave, 1)) << Read("Report_Game.txt");
    const std::string name = "try" + std::to_string(attempt);
    Type(name, 0ms);
    PressThen(XK_Return, XK_Escape, gap);
    ASSERT_EQ(WaitExit(), 0) << "the Escape after the Enter was lost\n" << Read("Report_Game.txt");
    ASSERT_TRUE(fs::exists(project / "user_data/rpl4" / (name + ".rpl4_696"))) << Read("Report_Game.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, EscapeAfterEnter, testing::Values(0, 10, 80));

TEST_F(KeysAroundDialogs, F1JustAfterTheEnterThatEndsADialogOpensTheNext) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  Tap(XK_F1);
  for (int dialog = 1; dialog <= 5; ++dialog) {
    SCOPED_TRACE("dialog " + std::to_string(dialog));
    ASSERT_TRUE(WaitShown(kReplaySave, dialog)) << "the F1 after the Enter was lost\n" << Read("Report_Game.txt");
    const std::string name = "next" + std::to_string(dialog);
    Type(name, 0ms);
    PressThen(XK_Return, XK_F1, 10ms);
    ASSERT_EQ(TakeSavedReplay(), name);
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(KeysAroundDialogs, LettersJustAfterF1ReachTheNameBox) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  long dialogs = 0;
  for (const int gap : {0, 1, 3, 5}) {
    for (const char* name : {"qwerty", "uiop"}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(gap) + " ms after F1");
      PressThenType(XK_F1, name, Millis(gap));
      ASSERT_TRUE(WaitShown(kReplaySave, ++dialogs)) << Read("Report_Game.txt");
      Tap(XK_Return);
      ASSERT_EQ(TakeSavedReplay(), name) << "letters typed just after F1 were lost";
      ASSERT_TRUE(FramesGoOn(10));
    }
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
