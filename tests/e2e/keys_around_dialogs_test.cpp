// Keys typed around a dialog: ahead of it while it is asked for and set up,
// and just after the key that ends it. The player in a real X server (Xvfb,
// SDL's X11 driver), the keys made on the server's keyboard and timed by the
// server, the real clock, dialogs 1 s slow to set up. No key is lost: what is
// typed after the key that asks for a dialog reaches the dialog in order, and
// what comes after the key that ends it reaches whatever is in front next.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "library/util/Text.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class KeysAroundDialogs : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
  }

  bool WaitShown(const std::string& caption, long times) {
    return WaitUntil([&] { return Shown(caption) >= times; });
  }
  // The name of the next replay written whole (the oldest of those not
  // taken yet: a slow test may find two), taken away so that the next save
  // is told apart; empty when none is written within the deadline.
  std::string TakeSavedReplay() {
    std::string saved;
    WaitUntil([&] {
      std::error_code none;
      std::optional<fs::directory_entry> oldest;
      for (const auto& entry : fs::directory_iterator(project / "user_data/rpl4", none)) {
        if (entry.path().extension() != ".rpl4_696") continue;
        if (!oldest || entry.last_write_time(none) < oldest->last_write_time(none)) oldest = entry;
      }
      if (!oldest) return false;
      saved = oldest->path().stem().string();
      fs::remove(oldest->path());
      return true;
    });
    return saved;
  }
  bool Ended(const std::string& caption, const std::string& result, long times) {
    return WaitUntil(
        [&] { return Count(Read("Report_Game.txt"), "Dialog : " + Sjis(caption) + " -> " + result) >= times; });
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

  // The keys tapped one after another as a program types them: each let go
  // as it goes down, the next 1 ms after, timed by the X server.
  void Burst(std::initializer_list<KeySym> keys) {
    for (const KeySym key : keys) {
      KeyAfter(key, true, 1ms);
      KeyAfter(key, false, 0ms);
    }
    XSync(x, False);
  }

  // The game asked for a dialog: it plays sound 1 as it sends the request.
  long Asked() { return Count(Read("trace.txt"), "sound 1\n"); }

  // Types `name` while the replay-save dialog that F1 asked for is set up,
  // then presses Enter once it shows.
  void SaveTypingDuringSetUp(const std::string& name) {
    const long shown = Shown(kReplaySave), asked = Asked();
    Tap(XK_F1);
    ASSERT_TRUE(WaitUntil([&] { return Asked() > asked; }));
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

// The key that asks for a dialog typed again among the keys typed ahead
// asks for the next dialog, and each dialog takes what was typed after its own key.
TEST_F(KeysAroundDialogs, F1TypedAgainInABurstAsksForASecondDialog) {
  env["ZANDREL_DIALOG_DELAY"] = "0";
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  for (int attempt = 1; attempt <= 10; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    Burst({XK_F1, XK_a, XK_b, XK_c, XK_Return, XK_F1, XK_d, XK_e, XK_f, XK_Return});
    EXPECT_EQ(TakeSavedReplay(), "abc");
    ASSERT_EQ(TakeSavedReplay(), "def") << Read("Report_Game.txt");
    ASSERT_TRUE(FramesGoOn(10));
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// A letter held for long after the F1 that asks for a dialog, while the
// dialog before it is set up: the dialog takes every letter typed after its F1.
TEST_F(KeysAroundDialogs, ALetterHeldLongAfterF1ReachesTheDialog) {
  env["ZANDREL_DIALOG_DELAY"] = "10000";
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  const long asked = Asked();
  Tap(XK_F1);
  ASSERT_TRUE(WaitUntil([&] { return Asked() > asked; }));
  Tap(XK_Return);
  Tap(XK_F1);
  KeyDown(XK_a, true);
  std::this_thread::sleep_for(8s);  // the held key repeats about 200 times
  KeyDown(XK_a, false);
  Tap(XK_b);
  ASSERT_TRUE(WaitShown(kReplaySave, 2)) << Read("Report_Game.txt");
  Tap(XK_Return);
  EXPECT_FALSE(TakeSavedReplay().empty()) << "the first dialog saved nothing";
  const std::string second = TakeSavedReplay();
  EXPECT_GT(second.size(), 50u);
  EXPECT_EQ(second.find_first_not_of('a'), second.size() - 1) << second;
  EXPECT_TRUE(second.ends_with('b')) << second;
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// A key pressed just before the one that asks for a dialog is read in the
// same frame, but the dialog takes only what was typed after its own key:
// the name typed into it is the whole name.
TEST_F(KeysAroundDialogs, LeftJustBeforeZAtFreePlayLeavesTheNameBoxEmpty) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(3));
  const long dialogs = DialogsShown();
  KeyDown(XK_Left, true);
  KeyAfter(XK_z, true, 1ms);
  KeyAfter(XK_Left, false, 30ms);
  KeyAfter(XK_z, false, 1ms);
  XSync(x, False);
  ASSERT_TRUE(WaitShown(kStageLoad, 1)) << Read("Report_Game.txt");
  TypeAndEnter("s01-1.stg4_696");
  ASSERT_TRUE(WaitUntil([&] {
    return Count(Read("Report_Game.txt"), "Dialog : " + Sjis(kStageLoad)) > 0 || DialogsShown() > dialogs + 1;
  }));
  EXPECT_EQ(Count(Read("Report_Game.txt"), "Dialog : " + Sjis(kStageLoad) + " -> 1 (user)"), 1)
      << "the name box held more than the name typed\n"
      << Read("Report_Game.txt");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// The options' ranking-name box, opened by Z on its row.
class RankingNameKeys : public KeysAroundDialogs {
 protected:
  static constexpr int kTitleOptionsRow = 5, kRankingNameRow = 4;

  bool StartOnTheRankingNameRow() {
    Start();
    return MoveToTitleItem(kTitleOptionsRow) && TapUntil(XK_z, [this] { return Scene() == "option"; }) &&
           MoveDown(kRankingNameRow);
  }
  // The name the options keep, once they have been left and saved.
  std::string StoredName() {
    const std::string options = Read("user_data/Option.dat");
    constexpr size_t kNameAt = 32;
    return options.size() > kNameAt ? std::string(options.c_str() + kNameAt) : std::string();
  }
  // True once the options have been left for the title; false once two more
  // seconds of frames have gone by without it.
  bool LeftForTheTitle() {
    const long from = Frames();
    return WaitUntil([&] { return Scene() == "title" || Frames() > from + 120; }) && Scene() == "title";
  }
};

TEST_F(RankingNameKeys, ZTypedAgainInABurstOpensTheBoxAgainForTheSecondName) {
  env["ZANDREL_DIALOG_DELAY"] = "0";
  ASSERT_TRUE(StartOnTheRankingNameRow()) << Read("Report_Game.txt");
  Burst({XK_z, XK_b, XK_c, XK_d, XK_Return, XK_z, XK_e, XK_f, XK_g, XK_Return});
  ASSERT_TRUE(Ended("", "1 (user)", 2)) << "the second box did not open\n" << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntil(XK_x, [this] { return Scene() == "title"; }));
  EXPECT_TRUE(WaitUntil([this] { return StoredName() == "efg"; })) << StoredName();
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// X pressed at a time after the name box's Enter leaves the options.
class XAfterTheNameBox : public RankingNameKeys, public testing::WithParamInterface<int> {};

TEST_P(XAfterTheNameBox, LeavesTheOptionsWithTheName) {
  ASSERT_TRUE(StartOnTheRankingNameRow()) << Read("Report_Game.txt");
  ASSERT_TRUE(TapUntilDialogShown(XK_z));
  Type("bcd", 0ms);
  PressThen(XK_Return, XK_x, Millis(GetParam()));
  EXPECT_TRUE(LeftForTheTitle()) << "the X after the Enter was lost";
  EXPECT_TRUE(WaitUntil([this] { return StoredName() == "bcd"; })) << StoredName();
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, XAfterTheNameBox, testing::Values(1, 30, 100, 300));

}  // namespace
}  // namespace e2e
