// Where a window manager leaves the game window as it quits is not the
// user's place, but a move the user makes once it has gone is: kept,
// stored, and shown at the next start. The player in a real X server
// (Xvfb) under real window managers, on the real clock.
#include <signal.h>

#include <ostream>
#include <string>

#include "StoredPlace.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class WindowManagerPlace : public LiveXRun {
 public:
  void SetUp() override {
    LiveXRun::SetUp();
    RunUnscripted();
  }

  // True when the client area stands at `place` all through `time`: a
  // window manager gone may leave the game inactive, with no frames to count.
  bool StaysAt(ScreenPlace place, Millis time) {
    const auto end = std::chrono::steady_clock::now() + time * testsupport::kSanitizerSlowdown;
    bool stayed = true;
    WaitUntil([&] {
      stayed = stayed && ClientPlace() == place;
      return !stayed || std::chrono::steady_clock::now() >= end;
    });
    return stayed && std::chrono::steady_clock::now() >= end;
  }
  ScreenPlace StoredPlace() {
    const auto stored = ReadStoredWindow(project.Path());
    return stored ? stored->place : ScreenPlace{-1, -1};
  }
  // The server has let go of the window manager: nothing redirects the
  // root window's requests, and the game window stands on the root.
  bool WindowManagerGone(Window game) {
    XWindowAttributes root{};
    return XGetWindowAttributes(x, DefaultRootWindow(x), &root) && !(root.all_event_masks & SubstructureRedirectMask) &&
           TopLevelOf(x, game) == game;
  }
};

// How the window manager quits, whether the player is busy (stopped)
// meanwhile, and so first sees the window unframed after what follows, and
// whether the user moves the window then.
struct Quitting {
  const char* windowManager;
  int signal;
  bool playerBusy = false;
  bool userMoves = true;
};

void PrintTo(const Quitting& quitting, std::ostream* out) {
  *out << quitting.windowManager << " ended by signal " << quitting.signal;
  if (quitting.playerBusy) *out << ", the player busy";
  if (!quitting.userMoves) *out << ", no move";
}

class PlaceAsTheWindowManagerQuits : public WindowManagerPlace, public ::testing::WithParamInterface<Quitting> {};

// The window manager quits and the user moves the unframed window at once,
// as a user with no window manager moves it (another client's move of the
// window): the move is kept, stored at the close, and the next start shows
// the window there. Unmoved, the window goes back from where the window
// manager left it to the user's place.
TEST_P(PlaceAsTheWindowManagerQuits, IsTheUsersAndStored) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  StoreWindowPlace(project.Path(), {200, 150});
  std::string why;
  Start();
  ASSERT_TRUE(WaitForFrames(1, why)) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  const Window game = GameWindow();
  if (GetParam().playerBusy) kill(child, SIGSTOP);
  ASSERT_TRUE(server.EndWindowManager(GetParam().signal)) << "the window manager does not quit";
  ASSERT_TRUE(WaitUntil([&] { return WindowManagerGone(game); })) << "the server still holds the window manager";
  const ScreenPlace left = ClientPlace();
  const ScreenPlace moved = GetParam().userMoves ? ScreenPlace{500, 400} : ScreenPlace{200, 150};
  if (GetParam().userMoves) XMoveWindow(x, game, moved.x, moved.y);
  XSync(x, False);
  if (GetParam().playerBusy) kill(child, SIGCONT);
  EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace() << ", left at " << left;
  EXPECT_TRUE(StaysAt(moved, Millis(3000))) << "moved to " << ClientPlace() << ", left at " << left;
  ASSERT_TRUE(RequestClose());
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), moved);
  Start();
  ASSERT_TRUE(WaitForFrames(1, why)) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt(moved)) << "the next start shows it at " << ClientPlace();
}

INSTANTIATE_TEST_SUITE_P(Quittings, PlaceAsTheWindowManagerQuits,
                         ::testing::Values(Quitting{"xfwm4", SIGTERM}, Quitting{"xfwm4", SIGTERM, true},
                                           Quitting{"xfwm4", SIGKILL}, Quitting{"xfwm4", SIGKILL, true},
                                           Quitting{"icewm", SIGTERM, true}, Quitting{"icewm", SIGKILL, true},
                                           Quitting{"xfwm4", SIGTERM, true, false},
                                           Quitting{"icewm", SIGTERM, true, false}),
                         [](const auto& info) {
                           return info.param.windowManager +
                                  std::string(info.param.signal == SIGKILL ? "_Killed" : "_Terminated") +
                                  (info.param.playerBusy ? "_PlayerBusy" : "") +
                                  (info.param.userMoves ? "" : "_NoMove");
                         });

}  // namespace
}  // namespace e2e
