// With no window manager and the X focus at PointerRoot, the keys go to the
// window under the pointer whoever holds the pointer meanwhile: a client's
// grab, a drag's included, moves the keyboard with the pointer all the same.
// The player in a real X server beside a window of the test's own: the game
// is active while the pointer is over it, and only then.
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "PointerRootRun.h"

namespace e2e {
namespace {

// Where another client grabs the pointer.
struct GrabOn {
  const char* name;
  bool root;  // else the test's own window
};
void PrintTo(const GrabOn& on, std::ostream* out) { *out << on.name; }

class PointerFocus : public PointerRootRun {
 protected:
  // A window of the test's own at the screen's corner, clear of the game's,
  // that takes button presses: a press there grabs the pointer for the test.
  Window other = 0;
  static constexpr int kOtherSide = 100;

  // A stage playing, the focus at PointerRoot and the pointer over the other
  // window: the game waits.
  void StartBesideOtherWindow() {
    RunUnscripted();
    Start("data\\stg4\\s01-1.stg4_696");
    std::string why;
    ASSERT_TRUE(WaitForFrames(60, why)) << why;
    other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, kOtherSide, kOtherSide, 0, 0, 0);
    XSelectInput(x, other, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(x, other);
    int gameLeft = 0, gameTop = 0;
    ASSERT_TRUE(ToScreen(0, 0, gameLeft, gameTop));
    ASSERT_TRUE(gameLeft > kOtherSide || gameTop > kOtherSide) << "the game window lies over the test's";
    MovePointerOverOther();
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(FramesStop()) << "the game played on with the keyboard at the test's window";
  }
  void MovePointerOverOther() { MovePointer(kOtherSide / 2, kOtherSide / 2); }
  // The game played with the pointer over it, and the pointer grabbed there
  // by the test's own client.
  void GrabThePointerOverTheGame(const GrabOn& on) {
    ASSERT_TRUE(MovePointerOverGame());
    ASSERT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game";
    const Window grabWindow = on.root ? DefaultRootWindow(x) : other;
    ASSERT_EQ(
        XGrabPointer(x, grabWindow, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
        GrabSuccess);
    XSync(x, False);
  }
  // Moves the pointer onto the root, at a corner of the screen clear of the
  // game's window and the test's own.
  bool MovePointerOntoTheRoot() {
    const int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    const ScreenPlace game = ClientPlace();
    for (const ScreenPlace corner :
         {ScreenPlace{width - 5, height - 5}, ScreenPlace{width - 5, 5}, ScreenPlace{5, height - 5}}) {
      const bool overGame =
          corner.x >= game.x && corner.x < game.x + 640 && corner.y >= game.y && corner.y < game.y + 480;
      if (overGame) continue;
      MovePointer(corner.x, corner.y);
      return true;
    }
    return false;
  }
  // The player's write calls so far, all its threads': while it waits, they
  // are its requests to the X server.
  long WriteCalls() {
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
      if (name == "syscw:") return value;
    return -1;
  }
  void Button(bool down) {
    XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
    XSync(x, False);
  }
};

TEST_F(PointerFocus, ADragFromAnotherWindowEndingOverTheGameActivatesIt) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  Button(true);
  ASSERT_TRUE(MovePointerOverGame());
  EXPECT_TRUE(FramesGoOn(60)) << "no frames while the drag held the pointer over the game";
  Button(false);
  EXPECT_TRUE(FramesGoOn(60)) << "no frames once the drag ended over the game";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(PointerFocus, AnotherClientsGrabLeavesTheGameActiveOnlyWithThePointerOverIt) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  ASSERT_TRUE(MovePointerOverGame());
  ASSERT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game";
  ASSERT_EQ(XGrabPointer(x, other, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  MovePointerOverOther();
  EXPECT_TRUE(FramesStop()) << "the game played on with the keyboard at the grabbing client's window";
  ASSERT_TRUE(MovePointerOverGame());
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer back over the game under the grab";
  XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game once the grab ended";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Another client grabs the pointer on the root with it over the game, and
// lets it go with the pointer moved off: the game stops, and stays inactive
// as the pointer moves on over the other window, until it comes back.
TEST_F(PointerFocus, AGrabOnTheRootEndedOffTheGameLeavesItInactiveUntilThePointerIsBack) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  ASSERT_TRUE(MovePointerOverGame());
  ASSERT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game";
  ASSERT_EQ(XGrabPointer(x, DefaultRootWindow(x), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  MovePointerOverOther();
  XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(FramesStop()) << "the game played on with the pointer moved off it as the grab ended";
  for (int move = 1; move <= 3; ++move) MovePointer(kOtherSide / 2 + move, kOtherSide / 2);
  EXPECT_TRUE(FramesStop()) << "the game played on with the pointer moving over the other window";
  ASSERT_TRUE(MovePointerOverGame());
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer back over the game";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Another client grabs the pointer on the root with the pointer on the root,
// off the game: nothing tells the game of the grab, nor of the pointer
// warped onto it meanwhile. The first key that reaches it then, before the
// grab ends, makes it active.
TEST_F(PointerFocus, AKeyReachingTheGameDuringAGrabOnTheRootBegunOffItActivatesIt) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  ASSERT_TRUE(MovePointerOntoTheRoot()) << "no corner of the screen is clear of the game";
  // Whatever the move onto the root had the player ask has been asked.
  std::this_thread::sleep_for(Millis(500));
  ASSERT_EQ(XGrabPointer(x, DefaultRootWindow(x), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  XSync(x, False);
  ASSERT_TRUE(MovePointerOverGame(320, 240, true));
  Tap(XK_Right);
  const bool active = FramesGoOn(60);
  XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(active) << "no frames once a key reached the game under the grab";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

// Another client grabs the pointer with it over the game and lets it go
// with the pointer in the window it grabbed, so that no crossing tells of
// the grab's end: the root, or the client's own window. The game, inactive,
// leaves the server unasked from then on as it does before any grab.
class PointerFocusAfterAGrab : public PointerFocus, public ::testing::WithParamInterface<GrabOn> {};

TEST_P(PointerFocusAfterAGrab, TheServerIsNoLongerAskedOnceTheGrabHasEnded) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  ASSERT_NO_FATAL_FAILURE(GrabThePointerOverTheGame(GetParam()));
  if (GetParam().root) {
    ASSERT_TRUE(MovePointerOntoTheRoot()) << "no corner of the screen is clear of the game";
  } else {
    MovePointerOverOther();
  }
  ASSERT_TRUE(FramesStop()) << "the game played on with the pointer moved off it under the grab";
  XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  std::this_thread::sleep_for(Millis(500));
  const long before = WriteCalls();
  ASSERT_GE(before, 0) << "the player's write calls cannot be read";
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long writes = WriteCalls() - before;
  EXPECT_LE(writes, 3) << "the player, inactive, asked the server on after the grab ended: " << writes
                       << " write calls in 10 s";
  ASSERT_TRUE(MovePointerOverGame());
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer back over the game";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(GrabWindows, PointerFocusAfterAGrab,
                         ::testing::Values(GrabOn{"Root", true}, GrabOn{"OwnWindow", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another client grabs the pointer with it over the game, on the root or on
// its own window: the pointer moved off the game stops it, and warped back
// onto it (a warp makes no raw motion) starts it again while the grab lasts.
// Once the grab is over, the pointer moved off the game stops it again.
class PointerFocusUnderGrab : public PointerFocus, public ::testing::WithParamInterface<GrabOn> {};

TEST_P(PointerFocusUnderGrab, TheGameIsActiveExactlyWhileThePointerIsOverIt) {
  ASSERT_NO_FATAL_FAILURE(StartBesideOtherWindow());
  ASSERT_NO_FATAL_FAILURE(GrabThePointerOverTheGame(GetParam()));
  MovePointerOverOther();
  EXPECT_TRUE(FramesStop()) << "the game played on with the pointer moved off it under the grab";
  ASSERT_TRUE(MovePointerOverGame(320, 240, true));
  const bool warpedOn = FramesGoOn(60);
  XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(warpedOn) << "no frames with the pointer warped onto the game under the grab";
  MovePointerOverOther();
  EXPECT_TRUE(FramesStop()) << "the game played on with the pointer moved off it once the grab ended";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(GrabWindows, PointerFocusUnderGrab,
                         ::testing::Values(GrabOn{"Root", true}, GrabOn{"OwnWindow", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
