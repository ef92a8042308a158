// The game's keys with a Japanese input method on, as many players leave it:
// IBus with Anthy in hiragana mode, which takes the letter keys and Space as
// the start of a composition wherever text is typed. The player in a real X
// server (Xvfb, SDL's X11 driver), keys made on the server's keyboard, the
// real clock, dialogs 1 s slow to set up. The game's keys reach the game
// whatever the input method's mode, before and after every dialog; the
// dialogs' edit boxes take its text, also across a focus change; letters
// typed ahead of a dialog are the keys' own characters by the keymap, kana on
// a kana layout; and a game key held across a focus change acts once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "library/util/Text.h"
#include "support/TempDir.h"

// Last: they bring Xlib, whose macros other headers must not see.
#include "InputMethod.h"
#include "LiveXRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class GameKeys : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
  }

  bool Saved(const std::string& name) {
    return WaitUntil([&] { return fs::exists(project / "user_data/rpl4" / (name + ".rpl4_696")); });
  }
  std::string SavedReplays() {
    std::string names;
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(project / "user_data/rpl4", none))
      names += entry.path().filename().string() + " ";
    return names;
  }

  // The whole lines traced since `mark` (a length of the trace).
  std::string TraceSince(size_t mark) {
    const std::string trace = Read("trace.txt");
    const size_t end = trace.rfind('\n') + 1;
    return mark < end ? trace.substr(mark, end - mark) : "";
  }
  // Where the hero went in the frames traced since `mark`: its heights (its
  // y, least when highest), the highest, the lowest and the newest; the
  // leftmost and rightmost of its x; and how many frames.
  struct HeroPath {
    double highest = 1e9, lowest = -1e9, newest = 1e9;
    double leftmost = 1e9, rightmost = -1e9;
    int frames = 0;
  };
  HeroPath HeroSince(size_t mark) {
    HeroPath path;
    std::istringstream lines(TraceSince(mark));
    int frame = 0;
    double x = 0, y = 0;
    for (std::string line; std::getline(lines, line);) {
      if (std::sscanf(line.c_str(), "Frame %d hero %lf,%lf", &frame, &x, &y) != 3) continue;
      path.highest = std::min(path.highest, y);
      path.lowest = std::max(path.lowest, y);
      path.newest = y;
      path.leftmost = std::min(path.leftmost, x);
      path.rightmost = std::max(path.rightmost, x);
      ++path.frames;
    }
    return path;
  }

  // The hero's height once it stands (moving less than 2 dots over 20
  // frames): an attempt begun again after a dialog drops the hero first.
  double StandingHeight() {
    double standing = 1e9;
    size_t mark = Read("trace.txt").size();
    WaitUntil([&] {
      const HeroPath path = HeroSince(mark);
      if (path.frames < 20) return false;
      if (path.lowest - path.highest < 2) {
        standing = path.newest;
        return true;
      }
      mark = Read("trace.txt").size();
      return false;
    });
    return standing;
  }

  // Z jumps, X swings the sword, C shoots, Space pauses the stage and X
  // takes it up again: each tap is seen in the trace.
  void PlayWithEveryKey() {
    const double standing = StandingHeight();
    ASSERT_LT(standing, 1e9) << "no frame of play traced";
    size_t mark = Read("trace.txt").size();
    ASSERT_TRUE(TapUntil(XK_z, [&] { return HeroSince(mark).highest < standing - 8; }))
        << "Z did not make the hero jump\n"
        << TraceSince(mark).substr(0, 2000);
    const struct {
      KeySym key;
      const char* sign;
      const char* what;
    } keys[] = {{XK_x, " swung ", "X did not swing the sword"},
                {XK_c, " fired ", "C did not shoot"},
                {XK_space, "\nsound 4\n", "Space did not pause the stage"},
                {XK_x, "\nsound 2\n", "X did not take the paused stage up again"}};
    for (const auto& key : keys) {
      mark = Read("trace.txt").size();
      ASSERT_TRUE(TapUntil(key.key, [&] { return ("\n" + TraceSince(mark)).find(key.sign) != std::string::npos; }))
          << key.what << "\n"
          << TraceSince(mark).substr(0, 2000);
    }
  }

  // `key` goes down, then the keys `typed` are tapped 4 ms apart, timed by
  // the X server, the first `gap` after it; `key` is let go after the last.
  void PressThenTypeCodes(KeySym key, const std::vector<KeyCode>& typed, Millis gap) {
    KeyDown(key, true);
    for (size_t i = 0; i < typed.size(); ++i) {
      XTestFakeKeyEvent(x, typed[i], True, i == 0 ? gap.count() : 4);
      XTestFakeKeyEvent(x, typed[i], False, 8);
    }
    KeyAfter(key, false, 4ms);
    XSync(x, False);
  }
  std::vector<KeyCode> Codes(const std::string& letters) {
    std::vector<KeyCode> codes;
    for (char letter : letters) codes.push_back(XKeysymToKeycode(x, static_cast<KeySym>(letter)));
    return codes;
  }

  // The focus goes to another window and back to the game's, as a person
  // clicks elsewhere and back, with `whileAway` done in between; true once
  // the X server has given it back.
  bool FocusElsewhereAndBack(const std::function<void()>& whileAway = [] {}) {
    const Window game = GameWindow();
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    auto focusedOn = [&](Window window) {
      XSetInputFocus(x, window, RevertToParent, CurrentTime);
      XSync(x, False);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(x, &focus, &revert);
      return focus == window;
    };
    const bool done = game && WaitUntil([&] { return focusedOn(other); }) &&
                      (whileAway(), WaitUntil([&] { return focusedOn(game); }));
    XDestroyWindow(x, other);
    XSync(x, False);
    return done;
  }

  // True while the X focus is on `window`'s top-level window or inside it.
  bool Focused(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus > PointerRoot && TopLevelOf(x, focus) == TopLevelOf(x, window);
  }
  // openbox's Alt+Tab (Alt held, Tab tapped, Alt let go), made again while
  // the focus goes elsewhere (another client's window, an input method's,
  // may come before `target` in openbox's order); true once it is on `target`.
  bool AltTabTo(Window target) {
    for (int tries = 0; tries < 4 && !Focused(target); ++tries) {
      const std::string before = FocusedName();
      KeyDown(XK_Alt_L, true);
      Tap(XK_Tab);
      KeyDown(XK_Alt_L, false);
      XSync(x, False);
      WaitUntil([&] { return Focused(target) || FocusedName() != before; }, Millis(10000));
    }
    return Focused(target);
  }
  // The window holding the X focus, named ("0x1a00003 xmessage").
  std::string FocusedName() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    char* name = nullptr;
    if (focus > PointerRoot) XFetchName(x, focus, &name);
    std::ostringstream named;
    named << std::hex << "0x" << focus << " " << (name ? name : "(no name)");
    if (name) XFree(name);
    return named.str();
  }
  // A window of another client, mapped: a window manager frames it and gives it the focus.
  Window MapOtherWindow() {
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    return other;
  }

  // The focus goes away and back (`awayAndBack`) while `key` is down; the
  // key is let go half a second of frames after the return.
  void HoldThroughFocusChange(KeySym key, const std::function<bool()>& awayAndBack) {
    ASSERT_TRUE(awayAndBack()) << "the focus did not go away and back: " << FocusedName() << " holds it";
    ASSERT_TRUE(FramesGoOn(30));
    KeyDown(key, false);
    ASSERT_TRUE(FramesGoOn(20));
  }
  // Right walks the hero; held through the focus change and let go, the hero stops.
  void WalkThroughFocusChange(const std::function<bool()>& awayAndBack) {
    ASSERT_LT(StandingHeight(), 1e9) << "no frame of play traced";
    size_t mark = Read("trace.txt").size();
    KeyDown(XK_Right, true);
    ASSERT_TRUE(WaitUntil([&] {
      const HeroPath path = HeroSince(mark);
      return path.rightmost - path.leftmost > 16;
    })) << "Right did not walk";
    ASSERT_NO_FATAL_FAILURE(HoldThroughFocusChange(XK_Right, awayAndBack));
    mark = Read("trace.txt").size();
    ASSERT_TRUE(FramesGoOn(60));
    const HeroPath after = HeroSince(mark);
    EXPECT_LT(after.rightmost - after.leftmost, 2) << "the hero walked on after Right was let go";
  }
  // X swings the sword; held through the focus change and let go, its next tap swings once.
  void SwingThroughFocusChange(const std::function<bool()>& awayAndBack) {
    auto swingsSince = [&](size_t from) { return Count(TraceSince(from), " swung "); };
    size_t mark = Read("trace.txt").size();
    KeyDown(XK_x, true);
    ASSERT_TRUE(WaitUntil([&] { return swingsSince(mark) == 1; })) << "X did not swing";
    ASSERT_NO_FATAL_FAILURE(HoldThroughFocusChange(XK_x, awayAndBack));
    mark = Read("trace.txt").size();
    const long tappedAt = Frames();
    Tap(XK_x);
    WaitUntil([&] { return swingsSince(mark) > 0 || Frames() > tappedAt + 90; });
    EXPECT_EQ(swingsSince(mark), 1) << "the tap of X after it was let go";
  }

  // A game key held while the focus goes to another window and back, and let
  // go after the return, is up, however the focus went and came back: with
  // another key pressed in the other window meanwhile (the held key repeats
  // no more) and let go after the return, with the keyboard's repeat off, or
  // by openbox's Alt+Tab, under its own key grab.
  void LetGoAfterFocusChanges() {
    enum class Way { AnotherKeyElsewhere, RepeatOff, AltTab };
    const struct {
      Way way;
      const char* name;
    } ways[] = {{Way::AnotherKeyElsewhere, "another key pressed in the other window"},
                {Way::RepeatOff, "the keyboard's repeat off"},
                {Way::AltTab, "Alt+Tab under openbox"}};
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      Window other = 0;
      if (way.way == Way::AltTab) {
        ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
        other = MapOtherWindow();
      }
      SetKeyRepeat(way.way != Way::RepeatOff);
      ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
      const auto awayAndBack = [&] {
        if (way.way == Way::AltTab) return AltTabTo(other) && AltTabTo(GameWindow());
        if (way.way == Way::RepeatOff) return FocusElsewhereAndBack();
        const bool back = FocusElsewhereAndBack([&] { KeyDown(XK_b, true); });
        KeyDown(XK_b, false);
        return back;
      };
      ASSERT_NO_FATAL_FAILURE(WalkThroughFocusChange(awayAndBack));
      ASSERT_NO_FATAL_FAILURE(SwingThroughFocusChange(awayAndBack));
      ASSERT_TRUE(RequestClose());
      EXPECT_EQ(WaitExit(), 0);
    }
    SetKeyRepeat(true);
  }

  // F1, `typed` just after it, and Enter once the dialog shows: the replay
  // is saved under `name` (and taken away for the next try).
  void SaveTypingAhead(const std::vector<KeyCode>& typed, Millis gap, const std::string& name) {
    const long shown = Shown(kReplaySave);
    PressThenTypeCodes(XK_F1, typed, gap);
    ASSERT_TRUE(WaitUntil([&] { return Shown(kReplaySave) > shown; })) << Read("Report_Game.txt");
    Tap(XK_Return);
    ASSERT_TRUE(Saved(name)) << "saved: " << SavedReplays();
    fs::remove(project / "user_data/rpl4" / (name + ".rpl4_696"));
    ASSERT_TRUE(FramesGoOn(10));
  }
};

// A key held while the focus goes to another window for half a second and
// comes back is held, not pressed again: X, held on after the window is
// back (the X server repeats it meanwhile), swings the sword once. A key let
// go while the window was away is up when it is back: the next tap swings.
TEST_F(GameKeys, AKeyHeldThroughAFocusChangeActsOnce) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  auto swingsSince = [&](size_t mark) { return Count(TraceSince(mark), " swung "); };
  const size_t mark = Read("trace.txt").size();
  KeyDown(XK_x, true);
  ASSERT_TRUE(WaitUntil([&] { return swingsSince(mark) == 1; })) << TraceSince(mark).substr(0, 2000);
  ASSERT_TRUE(FramesGoOn(60));
  ASSERT_TRUE(FocusElsewhereAndBack([] { std::this_thread::sleep_for(500ms); }));
  ASSERT_TRUE(FramesGoOn(60));
  KeyDown(XK_x, false);
  ASSERT_TRUE(FramesGoOn(30));
  EXPECT_EQ(swingsSince(mark), 1) << "X held through a focus change swung again";

  const size_t away = Read("trace.txt").size();
  KeyDown(XK_x, true);
  ASSERT_TRUE(WaitUntil([&] { return swingsSince(away) == 1; }));
  ASSERT_TRUE(FocusElsewhereAndBack([&] { KeyDown(XK_x, false); }));
  ASSERT_TRUE(FramesGoOn(30));
  const size_t back = Read("trace.txt").size();
  Tap(XK_x);
  EXPECT_TRUE(WaitUntil([&] { return swingsSince(back) == 1; })) << "X let go while away still read as held";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(GameKeys, AKeyHeldThroughAFocusChangeIsUpOnceLetGo) { LetGoAfterFocusChanges(); }

// With the framework's Anthy in hiragana mode on the test's X server and a
// D-Bus session of the test's own; skipped, with the reason, where they
// cannot start.
template <Framework kFramework>
class WithInputMethodOf : public GameKeys {
 protected:
  TempDir imeFolder;
  std::optional<InputMethod> ime;

  void SetUp() override {
    GameKeys::SetUp();
    ime.emplace(server.Name(), imeFolder.Path(), kPlayerDeadline, std::map<std::string, std::string>{}, kFramework);
    if (!ime->Failure().empty()) GTEST_SKIP() << "the input method cannot start: " << ime->Failure();
    ime->PointAtIt(env);
  }
};
using WithInputMethod = WithInputMethodOf<Framework::IBus>;
using WithFcitx5 = WithInputMethodOf<Framework::Fcitx5>;

TEST_F(WithInputMethod, AKeyHeldThroughAFocusChangeIsUpOnceLetGo) { LetGoAfterFocusChanges(); }
TEST_F(WithFcitx5, AKeyHeldThroughAFocusChangeIsUpOnceLetGo) { LetGoAfterFocusChanges(); }

TEST_F(WithInputMethod, ZAtTheTitleConfirmsARowBeforeAndAfterADialog) {
  Start();
  ASSERT_TRUE(MoveToTitleItem(3));
  ASSERT_TRUE(TapUntilDialogShown(XK_z)) << "Z did not confirm FREE PLAY\n" << Read("trace.txt");
  Tap(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Read("Report_Game.txt").find(Sjis(kStageLoad) + " -> 0") != std::string::npos; }));
  ASSERT_TRUE(TapUntilDialogShown(XK_z)) << "Z did not confirm FREE PLAY after its dialog\n" << Read("trace.txt");
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(WithInputMethod, GameKeysActInAStageAndTheReplayDialogTakesJapaneseText) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  {
    SCOPED_TRACE("before any dialog");
    ASSERT_NO_FATAL_FAILURE(PlayWithEveryKey());
  }
  ASSERT_TRUE(TapUntilDialogShown(XK_F1)) << Read("Report_Game.txt");
  // にほん composed in the name box; the first Enter commits it, the second saves.
  Type("nihonn");
  Tap(XK_Return);
  Tap(XK_Return);
  ASSERT_TRUE(Saved("にほん")) << "saved: " << SavedReplays();
  {
    SCOPED_TRACE("after the replay-save dialog");
    ASSERT_NO_FATAL_FAILURE(PlayWithEveryKey());
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Letters typed while the dialog is asked for and set up are the keys' own
// letters: the input method sees no key until the name box takes text.
TEST_F(WithInputMethod, LettersTypedAheadOfADialogAreTheKeysOwn) {
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  for (const int gap : {1, 200}) {
    SCOPED_TRACE(std::to_string(gap) + " ms after F1");
    ASSERT_NO_FATAL_FAILURE(SaveTypingAhead(Codes("zxcas"), Millis(gap), "zxcas"));
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// A composition open in the name box when the window loses the focus ends as
// the input method says, as it does in any desktop text field: with IBus as
// Anthy's "behavior on focus out" says, cleared (its default, which GTK's
// entry drops as well) or committed, which IBus does for a client that does
// not commit it itself (the preedit's focus mode); Fcitx5 commits it as the
// focus leaves. Text typed after the focus comes back follows it.
TEST_F(GameKeys, ACompositionAtAFocusLossEndsAsTheInputMethodSays) {
  const struct {
    Framework framework;
    const char* behaviour;
    const char* saved;
  } cases[] = {{Framework::IBus, "0", "か"}, {Framework::IBus, "1", "にほんか"}, {Framework::Fcitx5, "", "にほんか"}};
  for (const auto& c : cases) {
    const bool ibus = c.framework == Framework::IBus;
    SCOPED_TRACE(ibus ? std::string("IBus, behavior-on-focus-out ") + c.behaviour : "Fcitx5");
    TempDir imeFolder;
    const std::map<std::string, std::string> settings = {{"behavior-on-focus-out", c.behaviour}};
    InputMethod ime(server.Name(), imeFolder.Path(), kPlayerDeadline, ibus ? settings : decltype(settings){},
                    c.framework);
    if (!ime.Failure().empty()) GTEST_SKIP() << "the input method cannot start: " << ime.Failure();
    ime.PointAtIt(env);
    ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
    ASSERT_TRUE(TapUntilDialogShown(XK_F1)) << Read("Report_Game.txt");
    Type("nihonn");
    ASSERT_TRUE(FocusElsewhereAndBack());
    // Typing goes on as a person's does, a moment after the window is back:
    // a key typed the very moment the focus returns was lost now and then
    // on a busy machine, which is not what this test is about.
    std::this_thread::sleep_for(2s);
    Type("ka");
    Tap(XK_Return);
    Tap(XK_Return);
    EXPECT_TRUE(Saved(c.saved)) << "saved: " << SavedReplays();
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(WaitExit(), 0);
  }
}

// A kana layout: the keys A, S and D type チ, ト and シ, typed ahead of the
// dialog (before the game has read F1, and during the dialog's set-up) as
// much as into it.
TEST_F(GameKeys, AKanaLayoutTypesKanaAheadOfADialog) {
  const std::vector<KeyCode> keys = Codes("asd");
  const KeySym kana[] = {XK_kana_CHI, XK_kana_TO, XK_kana_SHI};
  for (size_t i = 0; i < keys.size(); ++i) XChangeKeyboardMapping(x, keys[i], 1, const_cast<KeySym*>(&kana[i]), 1);
  XSync(x, False);
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  for (const int gap : {1, 200}) {
    SCOPED_TRACE(std::to_string(gap) + " ms after F1");
    ASSERT_NO_FATAL_FAILURE(SaveTypingAhead(keys, Millis(gap), "チトシ"));
  }
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
