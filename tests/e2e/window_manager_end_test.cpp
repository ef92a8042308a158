// A window manager that ends while a stage plays leaves the X focus at
// PointerRoot: the keyboard then goes to the window under the pointer. The
// player in a real X server, the window manager ended as a session's does
// (fluxbox killed: its handler of SIGTERM may deadlock): the game waits,
// inactive, while the keyboard goes elsewhere, and plays on once the keyboard
// reaches its window again, the pointer moved over it and clicked.
#include <signal.h>

#include <ostream>
#include <string>

#include "PointerRootRun.h"

namespace e2e {
namespace {

struct Ending {
  const char* windowManager;
  int signal;
};
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.windowManager << " ended by signal " << ending.signal;
}

class WindowManagerEnd : public PointerRootRun, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowManagerEnd, TheGamePlaysOnOnceTheKeyboardReachesItsWindow) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  RunUnscripted();
  Start("data\\stg4\\s01-1.stg4_696");
  std::string why;
  ASSERT_TRUE(WaitForFrames(60, why)) << why;
  MovePointer(2, 2);
  ASSERT_TRUE(server.EndWindowManager(GetParam().signal));
  ASSERT_TRUE(WaitUntil([&] { return FocusAtPointerRoot(); })) << "the focus did not fall to PointerRoot";
  ASSERT_TRUE(FramesStop()) << "the game played on with the keyboard elsewhere";
  Click(320, 240);
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game window and a click on it";
  MovePointer(2, 2);
  EXPECT_TRUE(FramesStop()) << "the game played on with the pointer, and the keyboard, elsewhere";
  ASSERT_TRUE(MovePointerOverGame());
  EXPECT_TRUE(FramesGoOn(60)) << "no frames with the pointer over the game window again";
  ASSERT_TRUE(RequestClose());
  EXPECT_EQ(WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowManagerEnd,
                         ::testing::Values(Ending{"openbox", SIGTERM}, Ending{"twm", SIGTERM},
                                           Ending{"fluxbox", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.windowManager); });

}  // namespace
}  // namespace e2e
