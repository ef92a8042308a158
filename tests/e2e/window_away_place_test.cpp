// The place the user gives the game window is stored when the game is closed
// while the window is away on another workspace (the desktop switched, or the
// window sent there) or shaded, as well as the window's own size: only a
// minimised window stores nothing. openbox, metacity and fluxbox tell a window
// away so as iconic, the way twm tells a minimised one. The player in a real X
// server (Xvfb) under real window managers, on the real clock.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "StoredPlace.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

constexpr ScreenPlace kStored{100, 120};

enum class Away { DesktopSwitched, SentToAnotherDesktop, Shaded, Minimised };
enum class Closing { Sigterm, DesktopsClose };

struct AwayClose {
  const char* windowManager;
  Away away;
  Closing closing;
  // The player is stopped from before the move until the window is away:
  // it hears of the move only with the window gone, as on a busy machine.
  bool heldMeanwhile = false;
};

void PrintTo(const AwayClose& close, std::ostream* out) {
  static const char* const kAways[] = {"desktop switched", "sent to another desktop", "shaded", "minimised"};
  *out << close.windowManager << ", " << kAways[static_cast<int>(close.away)] << ", closed by "
       << (close.closing == Closing::Sigterm ? "SIGTERM" : "the desktop") << (close.heldMeanwhile ? ", held" : "");
}

std::string NameOf(const AwayClose& close) {
  static const char* const kAways[] = {"DesktopSwitched", "SentAway", "Shaded", "Minimised"};
  return std::string(close.windowManager) + "_" + kAways[static_cast<int>(close.away)] +
         (close.closing == Closing::Sigterm ? "_Sigterm" : "_DesktopsClose") + (close.heldMeanwhile ? "_Held" : "");
}

// Each window manager sends the window away each way once, closed by either;
// twm, with no desktops or shading of its own, minimises it.
const AwayClose kAwayCloses[] = {
    {"openbox", Away::DesktopSwitched, Closing::Sigterm},
    {"openbox", Away::SentToAnotherDesktop, Closing::DesktopsClose},
    {"openbox", Away::Shaded, Closing::DesktopsClose},
    {"openbox", Away::Minimised, Closing::Sigterm},
    {"metacity", Away::DesktopSwitched, Closing::DesktopsClose},
    {"metacity", Away::SentToAnotherDesktop, Closing::Sigterm},
    {"metacity", Away::Shaded, Closing::Sigterm},
    {"metacity", Away::Minimised, Closing::DesktopsClose},
    {"fluxbox", Away::DesktopSwitched, Closing::Sigterm},
    {"fluxbox", Away::SentToAnotherDesktop, Closing::DesktopsClose},
    {"fluxbox", Away::Shaded, Closing::Sigterm},
    {"fluxbox", Away::Minimised, Closing::DesktopsClose},
    {"xfwm4", Away::DesktopSwitched, Closing::DesktopsClose},
    {"xfwm4", Away::Shaded, Closing::Sigterm},
    {"xfwm4", Away::Minimised, Closing::Sigterm},
    {"icewm", Away::SentToAnotherDesktop, Closing::Sigterm},
    {"icewm", Away::Shaded, Closing::DesktopsClose},
    {"icewm", Away::Minimised, Closing::Sigterm},
    {"twm", Away::Minimised, Closing::Sigterm},
    {"openbox", Away::DesktopSwitched, Closing::Sigterm, true},
    {"metacity", Away::Shaded, Closing::DesktopsClose, true},
    {"fluxbox", Away::SentToAnotherDesktop, Closing::Sigterm, true},
};

class ClosedWhileAway : public LiveXRun, public ::testing::WithParamInterface<AwayClose> {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    RunUnscripted();
  }

  // The sizeable window (WindowMode=2) stores the client area's size as it has it.
  void MakeSizeable() {
    std::string ini = Read("System.ini");
    const auto mode = ini.find("WindowMode=1");
    ASSERT_NE(mode, std::string::npos);
    ini.replace(mode, 12, "WindowMode=2");
    std::ofstream(project / "System.ini", std::ios::binary) << ini;
  }

  bool Twm() const { return std::string(GetParam().windowManager) == "twm"; }

  // Moves the frame through a pager (`wmctrl -e 0,300,200,-1,-1`) where
  // the window manager moves its frames itself (metacity, icewm), else as a
  // tool (xdotool) does: fluxbox sizes a sizeable window that a pager moves.
  void MoveTheFrame() {
    const ScreenPlace corner{300, 200};
    const std::string windowManager = GetParam().windowManager;
    if (windowManager != "metacity" && windowManager != "icewm") {
      XMoveWindow(x, TopLevelOf(x, GameWindow()), corner.x, corner.y);
      XFlush(x);
      return;
    }
    const long gravityAndPlace = 0 | (1 << 8) | (1 << 9) | (2 << 12);  // the window's gravity; x, y; from a pager
    AskWindowManager(x, GameWindow(), "_NET_MOVERESIZE_WINDOW", {gravityAndPlace, corner.x, corner.y, 0, 0});
  }

  std::vector<std::string> States(const char* property, Atom type) {
    Atom typeGot = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    XGetWindowProperty(x, GameWindow(), XInternAtom(x, property, False), 0, 32, False, type, &typeGot, &format, &count,
                       &after, &data);
    for (unsigned long i = 0; data && format == 32 && i < count; ++i) {
      const unsigned long value = reinterpret_cast<unsigned long*>(data)[i];
      char* name = type == XA_ATOM ? XGetAtomName(x, value) : nullptr;
      names.push_back(name ? name : std::to_string(value));
      if (name) XFree(name);
    }
    if (data) XFree(data);
    return names;
  }
  bool HasState(const char* state) {
    const std::vector<std::string> states = States("_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), state) != states.end();
  }
  bool Iconic() {
    const std::vector<std::string> state = States("WM_STATE", XInternAtom(x, "WM_STATE", False));
    return !state.empty() && state[0] == std::to_string(IconicState);
  }
  bool Viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, GameWindow(), &attributes) && attributes.map_state == IsViewable;
  }

  // Sends the window away as a desktop does (`wmctrl -s 1`, `wmctrl -t 1`,
  // `wmctrl -b add,shaded`, the taskbar's minimise); true once the window
  // manager has done it, as it tells it.
  bool SendAway() {
    switch (GetParam().away) {
      case Away::DesktopSwitched:
        AskWindowManager(x, DefaultRootWindow(x), "_NET_CURRENT_DESKTOP", {1, CurrentTime});
        return WaitUntil([&] { return !Viewable(); });
      case Away::SentToAnotherDesktop:
        AskWindowManager(x, GameWindow(), "_NET_WM_DESKTOP", {1, 2});
        return WaitUntil([&] { return !Viewable(); });
      case Away::Shaded:
        AskForWindowState(x, GameWindow(), "_NET_WM_STATE_SHADED");
        return WaitUntil([&] { return HasState("_NET_WM_STATE_SHADED"); });
      case Away::Minimised:
        XIconifyWindow(x, GameWindow(), DefaultScreen(x));
        XFlush(x);
        return WaitUntil([&] { return !Viewable() && Iconic() && (Twm() || HasState("_NET_WM_STATE_HIDDEN")); });
    }
    return false;
  }

  // SIGTERM, or the close a taskbar or `wmctrl -c` asks of the window manager.
  void Close() {
    if (GetParam().closing == Closing::Sigterm)
      kill(child, SIGTERM);
    else
      AskWindowManager(x, GameWindow(), "_NET_CLOSE_WINDOW", {CurrentTime, 2});
  }
};

TEST_P(ClosedWhileAway, StoresTheUsersPlaceUnlessMinimised) {
  const AwayClose& param = GetParam();
  ASSERT_TRUE(server.StartWindowManager(param.windowManager)) << param.windowManager << " does not start";
  MakeSizeable();
  StoreWindowPlace(project.Path(), kStored);
  Start();
  std::string why;
  ASSERT_TRUE(WaitForFrames(1, why)) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt(kStored)) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  if (param.heldMeanwhile) kill(child, SIGSTOP);
  MoveTheFrame();
  // A window manager may place a frame moved its own way: the place the
  // client area comes to is read off the screen once it stands still.
  ScreenPlace moved = kStored;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const ScreenPlace before = std::exchange(moved, ClientPlace());
        return moved != kStored && moved == before;
      },
      Millis(10000)))
      << "not moved";
  SCOPED_TRACE("moved to " + testing::PrintToString(moved));
  if (!param.heldMeanwhile) {
    ASSERT_TRUE(FramesGoOn());
  }
  ASSERT_TRUE(SendAway()) << "the window manager did not send the window away";
  if (param.heldMeanwhile) kill(child, SIGCONT);
  Close();
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  const auto stored = ReadStoredWindow(project.Path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->place, param.away == Away::Minimised ? kStored : moved);
  EXPECT_EQ(stored->width, 640);
  EXPECT_EQ(stored->height, 480);
  EXPECT_FALSE(stored->maximised);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ClosedWhileAway, ::testing::ValuesIn(kAwayCloses),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace e2e
