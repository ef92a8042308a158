// The game window as other X clients read it: its title in WM_NAME, and the
// frame a window manager puts around it, placed from Window.dat. The player
// in a real X server (Xvfb, SDL's X11 driver), on the real clock.
#include <optional>
#include <string>

#include "StoredPlace.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class WindowFrame : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    RunUnscripted();
  }

  // Starts the player; true once it hands frames over, else `why` says what
  // kept them.
  bool StartAndWaitForFrames() {
    Start();
    return WaitForFrames(10, why);
  }
  std::string why;
  // Closes the player as the window's close box does: true when it ends with 0.
  bool Close() { return RequestClose() && WaitExit(kPlayerDeadline) == 0; }

  // WM_NAME decoded by its own type, as a tool that reads only WM_NAME does.
  std::string WmName() {
    XTextProperty name{};
    std::string text = "(none)";
    if (!XGetWMName(x, GameWindow(), &name)) return text;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(x, &name, &list, &count) >= Success && count > 0) text = list[0];
    if (list) XFreeStringList(list);
    XFree(name.value);
    return text;
  }

  struct Box {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
  };
  Box Geometry(Window window) {
    Box box;
    Window root = 0;
    unsigned border = 0, depth = 0;
    XGetGeometry(x, window, &root, &box.x, &box.y, &box.width, &box.height, &border, &depth);
    return box;
  }

  void StorePlace(int placeX, int placeY) { StoreWindowPlace(project.Path(), {placeX, placeY}); }
  // The client area's place as Window.dat holds it.
  ScreenPlace StoredPlace() {
    const auto stored = ReadStoredWindow(project.Path());
    return stored ? stored->place : ScreenPlace{-1, -1};
  }
  // Where the client area stands on the screen now.
  ScreenPlace ClientPlace() {
    ScreenPlace place{-1, -1};
    ToScreen(0, 0, place.x, place.y);
    return place;
  }
  // True once the client area stands at `place`: the window manager may
  // still be moving it when the first frames come.
  bool StandsAt(ScreenPlace place) {
    return WaitUntil([&] { return ClientPlace() == place; }, Millis(10000));
  }
  // Ends the player by SIGTERM, as a desktop's log-out does: true when it ends with 0.
  bool Terminate() {
    kill(child, SIGTERM);
    return WaitExit(kPlayerDeadline) == 0;
  }
};

// Window managers frame a window their own way: openbox tells its frame
// (_NET_FRAME_EXTENTS), twm tells none and puts the frame's corner where the
// client asked to be, fluxbox places a frame moved through it its own way.
class WindowManagerFrame : public WindowFrame, public ::testing::WithParamInterface<const char*> {};

// The client area comes back where it was stored, start after start, also
// after the frame was moved: the place saved is the client area's. The
// move goes through the window manager (it redirects the frame's
// configuration), which places the frame its own way: the place it comes to
// is read off the screen.
TEST_P(WindowManagerFrame, StoredPlaceComesBackAfterEachStartAndAMove) {
  ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  StorePlace(50, 60);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt({50, 60})) << "now at " << ClientPlace();
  const Window frame = TopLevelOf(x, GameWindow());
  const Box before = Geometry(frame);
  XMoveWindow(x, frame, before.x + 51, before.y + 10);
  XFlush(x);
  ASSERT_TRUE(WaitUntil([&] { return ClientPlace() != ScreenPlace{50, 60}; })) << "the frame did not move";
  ASSERT_TRUE(FramesGoOn());
  const ScreenPlace moved = ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), moved);

  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), moved);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowManagerFrame, ::testing::Values("openbox", "twm", "fluxbox"),
                         [](const auto& info) { return std::string(info.param); });

// A window manager started after the player, as a session's autostart may
// start it, frames the window already shown: the frame takes the client
// area's place, which would move the client area by the frame's thickness,
// session after session. The client area goes back to its place. Each
// session has a desktop of its own, with no window manager at the start.
class LateWindowManager : public WindowFrame, public ::testing::WithParamInterface<const char*> {
 protected:
  // The desktop of the session going on; the next one ends it.
  std::optional<XServer> desktop;

  void StartDesktopWithoutWindowManager() {
    CloseConnection();
    desktop.emplace();
    ASSERT_FALSE(desktop->Name().empty()) << "Xvfb does not start";
    ShowOnXServer(env, desktop->Name());
    x = XOpenDisplay(desktop->Name().c_str());
    ASSERT_NE(x, nullptr);
  }
};

TEST_P(LateWindowManager, StoredPlaceIsKeptOverSessions) {
  StorePlace(300, 200);
  for (const int session : {1, 2}) {
    SCOPED_TRACE("session " + std::to_string(session));
    StartDesktopWithoutWindowManager();
    ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
    ASSERT_TRUE(StandsAt({300, 200})) << "now at " << ClientPlace();
    ASSERT_TRUE(desktop->StartWindowManager(GetParam())) << GetParam() << " does not start";
    ASSERT_TRUE(WaitUntil([&] { return TopLevelOf(x, GameWindow()) != GameWindow(); })) << "no frame came";
    EXPECT_TRUE(StandsAt({300, 200})) << "now at " << ClientPlace();
    ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
    EXPECT_EQ(StoredPlace(), (ScreenPlace{300, 200}));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LateWindowManager, ::testing::Values("openbox", "twm", "fluxbox"),
                         [](const auto& info) { return std::string(info.param); });

// A place partly off the screen is where the user left the window: it comes
// back there and is stored so again. Only a corner beyond the screen is
// held to its edge.
struct OffScreen {
  const char* name;
  const char* windowManager;  // none when null
  ScreenPlace stored, shown;
};

void PrintTo(const OffScreen& place, std::ostream* out) { *out << place.name; }

class OffScreenPlace : public WindowFrame, public ::testing::WithParamInterface<OffScreen> {};

TEST_P(OffScreenPlace, ComesBackAndIsStoredAsTheCornerIsHeld) {
  const OffScreen& place = GetParam();
  if (place.windowManager) {
    ASSERT_TRUE(server.StartWindowManager(place.windowManager)) << place.windowManager << " does not start";
  }
  StorePlace(place.stored.x, place.stored.y);
  ASSERT_TRUE(StartAndWaitForFrames()) << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt(place.shown)) << "now at " << ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), place.shown);
}

// The screen is 1280 x 960: 750,500 stands where 600,400 does on a 1024 x 768 one.
const OffScreen kOffScreen[] = {
    {"PartlyOff", nullptr, {750, 500}, {750, 500}},
    {"PartlyOffUnderOpenbox", "openbox", {750, 500}, {750, 500}},
    {"CornerBeyondTheScreen", nullptr, {1400, 1000}, {kScreenWidth, kScreenHeight}},
};

INSTANTIATE_TEST_SUITE_P(Places, OffScreenPlace, ::testing::ValuesIn(kOffScreen),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowFrame, WmNameHoldsTheGamesTitle) {
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_EQ(WmName(), "ザンドレル サンプル");
  EXPECT_TRUE(Close());
}

// Window.dat holds the client area's place: a stored y above the screen's
// top puts the frame, title bar and all, on the screen, not the client area alone.
TEST_F(WindowFrame, StoredNegativeYKeepsTheTitleBarOnTheScreen) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace(301, -50);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  const Box frame = Geometry(TopLevelOf(x, GameWindow()));
  int clientX = 0, clientY = 0;
  ASSERT_TRUE(ToScreen(0, 0, clientX, clientY));
  EXPECT_LT(frame.y, clientY) << "no title bar above the client area: no frame to check";
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(clientX, 301) << "a place on the screen moved";
  EXPECT_TRUE(Close());
}

}  // namespace
}  // namespace e2e
