// Whenever the keyboard comes back to the game, every key it reads is read as
// it is down now: a key pressed in a window manager's switcher that brings the
// focus back from another window, a key held in another window as the game is
// activated, a key the key configuration assigns beyond the default ones. The
// server's autorepeat is off, so that no repeat tells the game of a key held.
// The player in a real X server, keys made with XTest, the hero's place traced.
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "HeroKeysRun.h"

namespace e2e {
namespace {

struct Desktop {
  const char* windowManager;
};
void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.windowManager; }

// The game playing under a window manager, then another client's window
// focused: the game waits.
class KeysBackFromAnotherWindow : public HeroKeysRun, public ::testing::WithParamInterface<Desktop> {
 protected:
  Window other = 0;

  void StartThenFocusAnotherWindow() {
    ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
    RunUnscripted();
    ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
    ASSERT_TRUE(FramesGoOn(30)) << "the game does not play with the keyboard at its window";
    SetKeyRepeat(false);
    other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    ASSERT_TRUE(WaitUntil([&] {
      ActivateWindow(x, other);
      return !OtherClientFocused().empty();
    })) << "the other window never got the focus";
    // The pointer over the other window, as it is after a click there.
    int screenX = 0, screenY = 0;
    Window unused = 0;
    ASSERT_TRUE(XTranslateCoordinates(x, other, DefaultRootWindow(x), 50, 50, &screenX, &screenY, &unused));
    MovePointer(screenX, screenY);
    ASSERT_TRUE(FramesStop()) << "the game played on with the focus at another window";
  }
};

TEST_P(KeysBackFromAnotherWindow, AKeyPressedInTheSwitcherThatBringsTheGameBackWalksTheHero) {
  ASSERT_NO_FATAL_FAILURE(StartThenFocusAnotherWindow());
  ASSERT_TRUE(OpenSwitcher()) << "the switcher did not take the keyboard";
  KeyDown(XK_Right, true);
  XSync(x, False);
  const size_t from = HeroFrames();
  KeyDown(XK_Alt_L, false);
  XSync(x, False);
  ASSERT_TRUE(WaitUntil([&] { return OtherClientFocused().empty(); })) << "the switcher did not bring the game back";
  EXPECT_TRUE(WalksFrom(from)) << "Right pressed in the switcher and held did not walk the hero";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// As a pager, a taskbar or a click activates it.
TEST_P(KeysBackFromAnotherWindow, AKeyHeldAsTheGameIsActivatedWalksTheHero) {
  ASSERT_NO_FATAL_FAILURE(StartThenFocusAnotherWindow());
  KeyDown(XK_Right, true);
  XSync(x, False);
  const size_t from = HeroFrames();
  ActivateWindow(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return OtherClientFocused().empty(); })) << "the game was not activated";
  EXPECT_TRUE(WalksFrom(from)) << "Right held as the game was activated did not walk the hero";
  KeyDown(XK_Right, false);
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeysBackFromAnotherWindow,
                         ::testing::Values(Desktop{"fluxbox"}, Desktop{"icewm"}, Desktop{"openbox"}),
                         [](const auto& info) { return std::string(info.param.windowManager); });

// user_data/KeyConfig.dat, 108 bytes: twelve assignments {device, code}, the
// key count, the joystick count and the mode (not 0: this configuration).
void StoreKeyConfig(const fs::path& project, const std::int32_t (&keys)[12]) {
  constexpr std::int32_t kKeyboard = 8;
  std::ofstream file(project / "user_data" / "KeyConfig.dat", std::ios::binary);
  auto put = [&](std::int32_t value) { file.write(reinterpret_cast<const char*>(&value), sizeof value); };
  for (std::int32_t key : keys) {
    put(kKeyboard);
    put(key);
  }
  for (std::int32_t value : {12, 1, 1}) put(value);
}

// With no window manager and the focus at PointerRoot, the test's own
// client grabs the keyboard.
class ConfiguredKeysThroughAGrab : public HeroKeysRun {};

// Right is L here, a key none of the default assignments name: pressed
// while another client holds the keyboard and held, it walks the hero once
// the grab is over.
TEST_F(ConfiguredKeysThroughAGrab, AConfiguredKeyPressedDuringTheGrabWalksTheHero) {
  StoreKeyConfig(project.Path(), {0x25, 'L', 0x26, 0x28, 'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'});
  RunUnscripted();
  ASSERT_TRUE(StartRecordingStage()) << Read("Report_Game.txt");
  ASSERT_TRUE(MovePointerOverGame());
  XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(FramesGoOn(30)) << "the game does not play with the keyboard at its window";
  SetKeyRepeat(false);
  ASSERT_TRUE(Walk(XK_l)) << "L, configured as Right, did not walk the hero";
  KeyDown(XK_l, false);
  ASSERT_TRUE(FramesGoOn(20));
  ASSERT_EQ(XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(x, False);
  ASSERT_TRUE(FramesGoOn(10)) << "the game stopped when another client took the keyboard";
  KeyDown(XK_l, true);
  ASSERT_TRUE(FramesGoOn(10));
  const size_t from = HeroFrames();
  XUngrabKeyboard(x, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(WalksFrom(from)) << "L pressed during the grab did not walk the hero after it";
  KeyDown(XK_l, false);
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
}  // namespace e2e
