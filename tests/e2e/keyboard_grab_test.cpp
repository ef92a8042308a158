// A key let go while another client holds the keyboard (a window manager's
// Alt+Tab switcher, a client's own XGrabKeyboard) is up at once, though its
// release went to that client: the game stays active through the grab and
// reads each key as the keyboard has it now. The player in a real X server,
// keys made on the server's keyboard with XTest, the hero's place traced.
#include <ostream>
#include <string>

#include "HeroKeysRun.h"

namespace e2e {
namespace {

struct Grabber {
  const char* windowManager;  // none: the test's own client grabs, the focus at PointerRoot
};
void PrintTo(const Grabber& grabber, std::ostream* out) { *out << grabber.windowManager; }

class KeyboardGrab : public HeroKeysRun, public ::testing::WithParamInterface<Grabber> {
 protected:
  bool WithoutWindowManager() const { return std::string(GetParam().windowManager) == "none"; }

  // Another client takes the keyboard: the test's own grab, or the window
  // manager's switcher (Alt held, Tab pressed).
  bool TakeKeyboard() {
    if (WithoutWindowManager()) {
      const bool taken =
          XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
      XSync(x, False);
      return taken;
    }
    return OpenSwitcher();
  }
  // The grab ends: the test's own let go, or the switch cancelled with Escape and Alt let go.
  void GiveKeyboardBack() {
    if (WithoutWindowManager()) {
      XUngrabKeyboard(x, CurrentTime);
      XSync(x, False);
      return;
    }
    Tap(XK_Escape);
    KeyDown(XK_Alt_L, false);
    XSync(x, False);
  }

  // The grab held a little more, then ended: true once the hero has walked a
  // block's half after its end.
  bool WalksOnceTheGrabEnds() {
    if (!FramesGoOn(10)) return false;
    GiveKeyboardBack();
    if (!WaitUntil([&] { return !KeyboardGrabbedElsewhere(); })) return false;
    return WalksFrom(HeroFrames());
  }

  // A stage playing with the keyboard at the game's window: under a window
  // manager it focuses the window; with none, the focus is at PointerRoot
  // and the pointer over the window.
  void StartPlaying() {
    if (!WithoutWindowManager()) {
      ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
    }
    RunUnscripted();
    ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
    if (WithoutWindowManager()) {
      ASSERT_TRUE(MovePointerOverGame());
      XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
      XSync(x, False);
    }
    ASSERT_TRUE(FramesGoOn(30)) << "the game does not play with the keyboard at its window";
  }
};

// Right held, the keyboard taken by another client, Right let go and the
// grab held a second more: the hero stands from a third of a second after
// the release, and walks again when Right is pressed once the grab is over.
TEST_P(KeyboardGrab, AKeyLetGoDuringTheGrabIsUpAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  ASSERT_TRUE(Walk()) << "Right did not walk the hero";
  ASSERT_TRUE(TakeKeyboard()) << "no client took the keyboard";
  ASSERT_TRUE(FramesGoOn(10)) << "the game stopped when another client took the keyboard";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(FramesGoOn(20));
  const size_t settled = HeroFrames();
  const bool played = FramesGoOn(40);
  const double walked = WalkedSince(settled);
  GiveKeyboardBack();
  ASSERT_TRUE(played) << "the game stopped while another client held the keyboard";
  EXPECT_LT(walked, 2) << "the hero walked on after Right was let go during the grab";
  ASSERT_TRUE(WaitUntil([&] { return !KeyboardGrabbedElsewhere(); })) << "the grab did not end";
  ASSERT_TRUE(FramesGoOn(10));
  EXPECT_TRUE(Walk()) << "Right pressed once the grab was over did not walk the hero";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Autorepeat off, so that no repeat tells the game of a key held: Right down
// as the grab ends, let go and pressed again during it, then (after a stand)
// first pressed during it. Either way the hero walks once the grab is over.
TEST_P(KeyboardGrab, AKeyDownAsTheGrabEndsWalksTheHero) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  SetKeyRepeat(false);
  ASSERT_TRUE(Walk()) << "Right did not walk the hero";
  ASSERT_TRUE(TakeKeyboard()) << "no client took the keyboard";
  ASSERT_TRUE(FramesGoOn(10));
  KeyDown(XK_Right, false);
  ASSERT_TRUE(FramesGoOn(20));
  KeyDown(XK_Right, true);
  EXPECT_TRUE(WalksOnceTheGrabEnds())
      << "Right let go and pressed again during the grab did not walk the hero after it";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(FramesGoOn(20));
  ASSERT_TRUE(TakeKeyboard()) << "no client took the keyboard again";
  KeyDown(XK_Right, true);
  EXPECT_TRUE(WalksOnceTheGrabEnds()) << "Right first pressed during the grab did not walk the hero after it";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Grabbers, KeyboardGrab,
                         ::testing::Values(Grabber{"none"}, Grabber{"openbox"}, Grabber{"xfwm4"}, Grabber{"metacity"}),
                         [](const auto& info) { return std::string(info.param.windowManager); });

}  // namespace
}  // namespace e2e
