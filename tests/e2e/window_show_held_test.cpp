// The game window shown while the window manager holds its map, as openbox
// does while it starts or is busy: the player's start goes on after a bounded
// wait, a close is served meanwhile, and the window comes up once the window
// manager goes on, also when its renderer made it anew meanwhile.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "StoredPlace.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

struct Show {
  const char* name;
  const char* showCommand;  // ZANDREL_SHOW, or null for the normal one
  int windowMode;           // System.ini's WindowMode: 0 full screen
};

void PrintTo(const Show& show, std::ostream* out) { *out << show.name; }

const Show kShows[] = {{"Normal", nullptr, 1}, {"Maximised", "3", 1}, {"FullScreen", nullptr, 0}};

class HeldShowRun : public LiveWindowRun, public ::testing::WithParamInterface<Show> {
 protected:
  void SetUp() override {
    LiveWindowRun::SetUp();
    if (GetParam().showCommand) env["ZANDREL_SHOW"] = GetParam().showCommand;
    std::string ini = Read("System.ini");
    const size_t at = ini.find("WindowMode=");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, ini.find('\n', at) - at, "WindowMode=" + std::to_string(GetParam().windowMode));
    std::ofstream(project / "System.ini", std::ios::binary) << ini;
    ASSERT_TRUE(server.StartWindowManagerHeldAtItsStart()) << "openbox does not start";
  }

  // The player has made its window and its window thread waits in a poll of
  // its X connection before any frame: where it waits for the window's map.
  bool StartAndWaitInTheShow() {
    Start();
    return WaitUntil([&] {
      std::ifstream wchan("/proc/" + std::to_string(child) + "/wchan");
      std::string function;
      return GameWindow() != 0 && Frames() == 0 && std::getline(wchan, function) &&
             function.find("poll") != std::string::npos;
    });
  }

  XWindowAttributes Attributes() {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, GameWindow(), &attributes);
    return attributes;
  }
};

// Twice: held at the window manager's start, then while it runs. The window
// is put where Window.dat places it once it is framed, and the close stores
// that same place.
TEST_P(HeldShowRun, TheStartGoesOnAndTheWindowShowsOnceTheWindowManagerDoes) {
  const Show& show = GetParam();
  const bool placed = show.windowMode != 0 && !show.showCommand;
  StoreWindowPlace(project.Path(), {50, 60});
  for (const bool heldAtItsStart : {true, false}) {
    SCOPED_TRACE(heldAtItsStart ? "window manager held at its start" : "window manager held while it runs");
    if (!heldAtItsStart) server.HoldWindowManager();
    ASSERT_TRUE(StartAndWaitInTheShow()) << Read("Report_Game.txt");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    server.GoOnWindowManager();
    ASSERT_TRUE(WaitUntil([&] { return Frames() > 0; }, Millis(30000))) << Read("Report_Game.txt");
    // Shown as asked: the full-screen window covers the screen, the maximised one outgrows the game's size.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const XWindowAttributes window = Attributes();
          const bool grown = window.width > 640 && window.height > 480;
          const bool covers = window.width == kScreenWidth && window.height == kScreenHeight;
          return window.map_state == IsViewable && (show.windowMode == 0 ? covers : show.showCommand ? grown : !grown);
        },
        Millis(30000)));
    if (placed) {
      EXPECT_TRUE(WaitUntil(
          [&] {
            return ClientPlace() == ScreenPlace{50, 60};
          },
          Millis(30000)))
          << "now at " << ClientPlace();
    }
    ASSERT_TRUE(FramesGoOn()) << Read("Report_Game.txt");
    ASSERT_EQ(Close(), 0) << Read("Report_Game.txt");
    // The close stores what the player knows of its window.
    if (show.windowMode != 0) {
      const auto stored = ReadStoredWindow(project.Path());
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->maximised, show.showCommand != nullptr);
      if (placed) {
        EXPECT_EQ(stored->place, (ScreenPlace{50, 60}));
      }
    }
  }
}

TEST_P(HeldShowRun, SigtermWhileTheWindowManagerHoldsTheShowClosesThePlayer) {
  ASSERT_TRUE(StartAndWaitInTheShow()) << Read("Report_Game.txt");
  kill(child, SIGTERM);
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(Read("Report_Game.txt").find("did not end the player in order"), std::string::npos)
      << Read("Report_Game.txt");
}

// The desktop's close (WM_DELETE_WINDOW) that comes before the window is
// mapped, as a session's log-out may send it: as soon as the window exists
// (SDL's first renderer, OpenGL's, has SDL make the window anew later) and
// while the show waits for the map. Each start ends with 0.
TEST_P(HeldShowRun, DesktopCloseBeforeTheMapClosesThePlayer) {
  env.erase("SDL_RENDER_DRIVER");
  for (const bool inTheShow : {false, true}) {
    SCOPED_TRACE(inTheShow ? "while the show waits" : "as the window appears");
    if (inTheShow) {
      ASSERT_TRUE(StartAndWaitInTheShow()) << Read("Report_Game.txt");
    } else {
      Start();
    }
    // Sent to the window as soon as one is there. The first one goes when the
    // renderer has SDL make it anew: a close that reached it only as it went
    // is lost with it, so the desktop sends it again to the window that stands.
    Window closed = 0;
    WaitUntil([&] {
      const Window now = GameWindow();
      if (now && now != closed && RequestClose()) closed = now;
      return false;
    });  // a wait for nothing ends with the player
    EXPECT_NE(closed, 0u) << "no game window came";
    ASSERT_EQ(WaitExit(Millis(1)), 0) << Read("Report_Game.txt");
  }
}

// Direct3D failing at start-up, the window is shown before the renderer the
// desktop gives the player (OpenGL) is made, which makes the window anew
// while the window manager still holds its map: the window that stays comes
// up once the window manager goes on.
TEST_F(LiveWindowRun, AWindowMadeAnewWhileItsMapIsHeldShowsOnceTheWindowManagerDoes) {
  UseTheDesktopsRenderer();
  env["ZANDREL_FAIL"] = "direct3d";
  std::ofstream(project / "System.ini", std::ios::binary) << "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=0\nExit\n";
  ASSERT_TRUE(server.StartWindowManagerHeldAtItsStart()) << "openbox does not start";
  // The start goes on past the held show.
  ASSERT_TRUE(StartAndPlay(1)) << Read("Report_Game.txt");
  server.GoOnWindowManager();
  EXPECT_TRUE(WaitUntil(
      [&] {
        XWindowAttributes window{};
        return XGetWindowAttributes(x, GameWindow(), &window) && window.map_state == IsViewable;
      },
      Millis(10000)))
      << Read("Report_Game.txt");
  ASSERT_EQ(Close(), 0) << Read("Report_Game.txt");
}

INSTANTIATE_TEST_SUITE_P(Shows, HeldShowRun, ::testing::ValuesIn(kShows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
