// The game window as other X clients read it: its title in WM_NAME, and the
// frame a window manager puts around it, placed from Window.dat. The player
// in a real X server (Xvfb, SDL's X11 driver), on the real clock.
#include <array>
#include <optional>
#include <string>
#include <tuple>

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
class LateDesktop : public WindowFrame {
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

class LateWindowManager : public LateDesktop, public ::testing::WithParamInterface<const char*> {};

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

// fluxbox adopting the window at any moment of the player's start: before
// the window shows, as it shows, or once the game plays. The client area
// comes back to its stored place once the frame has come, whatever the
// moment, and is stored there.
enum class Adoption { BeforeTheWindowShows, AsTheWindowShows, OnceTheGamePlays };

std::string AdoptionName(Adoption moment) {
  switch (moment) {
    case Adoption::BeforeTheWindowShows:
      return "BeforeTheWindowShows";
    case Adoption::AsTheWindowShows:
      return "AsTheWindowShows";
    case Adoption::OnceTheGamePlays:
      break;
  }
  return "OnceTheGamePlays";
}

void PrintTo(Adoption moment, std::ostream* out) { *out << AdoptionName(moment); }

class FluxboxAdoptingAtAnyMoment : public LateDesktop, public ::testing::WithParamInterface<Adoption> {};

TEST_P(FluxboxAdoptingAtAnyMoment, KeepsTheStoredPlace) {
  StorePlace(300, 200);
  StartDesktopWithoutWindowManager();
  Start();
  if (GetParam() == Adoption::AsTheWindowShows) {
    ASSERT_TRUE(WaitUntil([&] { return GameWindow() != 0; })) << Read("Report_Game.txt");
  }
  if (GetParam() == Adoption::OnceTheGamePlays) {
    ASSERT_TRUE(WaitForFrames(10, why)) << why << "\n" << Read("Report_Game.txt");
  }
  ASSERT_TRUE(desktop->StartWindowManager("fluxbox")) << "fluxbox does not start";
  ASSERT_TRUE(WaitForFrames(10, why)) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(WaitUntil([&] { return TopLevelOf(x, GameWindow()) != GameWindow(); })) << "no frame came";
  EXPECT_TRUE(StandsAt({300, 200})) << "now at " << ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{300, 200}));
}

INSTANTIATE_TEST_SUITE_P(Moments, FluxboxAdoptingAtAnyMoment,
                         ::testing::Values(Adoption::BeforeTheWindowShows, Adoption::AsTheWindowShows,
                                           Adoption::OnceTheGamePlays),
                         [](const auto& info) { return AdoptionName(info.param); });

// A stored place on a 1024 x 768 screen, under each window manager (none
// when empty). A place partly off the screen is where the user left the
// window: it comes back there and is stored so again. One beyond the screen
// (a damaged file, a larger screen, a monitor gone) brings the window's
// frame back to a grip of 100 dots within the work area's right and bottom
// edges, title bar and all, and is stored as it then stands.
struct StoredOnSmallScreen {
  const char* name;
  ScreenPlace stored;
  bool beyond;
};

void PrintTo(const StoredOnSmallScreen& place, std::ostream* out) { *out << place.name; }

class SmallScreen : public WindowFrame,
                    public ::testing::WithParamInterface<std::tuple<const char*, StoredOnSmallScreen>> {
 protected:
  std::optional<XServer> screen;

  void StartScreen(const char* windowManager) {
    CloseConnection();
    screen.emplace(1024, 768);
    ASSERT_FALSE(screen->Name().empty()) << "Xvfb does not start";
    ShowOnXServer(env, screen->Name());
    x = XOpenDisplay(screen->Name().c_str());
    ASSERT_NE(x, nullptr);
    if (*windowManager) {
      ASSERT_TRUE(screen->StartWindowManager(windowManager)) << windowManager << " does not start";
    }
  }

  // The work area the window manager tells (_NET_WORKAREA), else the screen.
  Box WorkArea() {
    Box work{0, 0, 1024, 768};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        format == 32 && count == 4) {
      const long* area = reinterpret_cast<const long*>(data);
      work = Box{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<unsigned>(area[2]),
                 static_cast<unsigned>(area[3])};
    }
    if (data) XFree(data);
    return work;
  }
};

TEST_P(SmallScreen, StoredPlaceKeepsTheWindowWithinReach) {
  const auto& [windowManager, place] = GetParam();
  StartScreen(windowManager);
  StorePlace(place.stored.x, place.stored.y);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  if (place.beyond) {
    const Box work = WorkArea();
    const int right = work.x + static_cast<int>(work.width), bottom = work.y + static_cast<int>(work.height);
    Box frame;
    EXPECT_TRUE(WaitUntil(
        [&] {
          frame = Geometry(TopLevelOf(x, GameWindow()));
          return frame.x == right - 100 && frame.y == bottom - 100;
        },
        Millis(10000)))
        << "the frame at " << frame.x << "," << frame.y << ", the work area's corner at " << right << "," << bottom;
  } else {
    EXPECT_TRUE(StandsAt(place.stored)) << "now at " << ClientPlace();
  }
  const ScreenPlace shown = ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), shown);
}

const StoredOnSmallScreen kStoredOnSmallScreen[] = {
    {"PartlyOff", {600, 400}, false},
    {"FarBeyond", {5000, 5000}, true},
    {"FromALargerScreen", {1800, 900}, true},
};

INSTANTIATE_TEST_SUITE_P(Places, SmallScreen,
                         ::testing::Combine(::testing::Values("", "openbox", "twm", "fluxbox"),
                                            ::testing::ValuesIn(kStoredOnSmallScreen)),
                         [](const auto& info) {
                           const char* windowManager = std::get<0>(info.param);
                           return std::string(*windowManager ? windowManager : "none") + "_" +
                                  std::get<1>(info.param).name;
                         });

// The sample's window (Direct3D, WindowMode=1) has no sizeable frame: its
// size hints fix it at 640 x 480. A desktop that maximises and sizes it all
// the same, as some window managers do with a window of fixed size, does
// not make that the user's: the window takes its own size again, and the
// close stores 640 x 480, not maximised.
TEST_F(WindowFrame, FixedWindowSaysSoAndKeepsItsSizeStored) {
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  const Window game = GameWindow();
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x, game, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "flags " << hints.flags;
  EXPECT_EQ((std::array<int, 4>{hints.min_width, hints.min_height, hints.max_width, hints.max_height}),
            (std::array<int, 4>{640, 480, 640, 480}));

  // As a window manager maximising it does, with none running.
  const Atom states[] = {XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                         XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  XChangeProperty(x, game, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 2);
  XMoveResizeWindow(x, game, 0, 0, kScreenWidth, kScreenHeight);
  XSync(x, False);
  EXPECT_TRUE(WaitUntil([&] { return Geometry(game).width == 640 && Geometry(game).height == 480; }, Millis(10000)))
      << "now " << Geometry(game).width << "x" << Geometry(game).height;
  ASSERT_TRUE(FramesGoOn());
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  const auto stored = ReadStoredWindow(project.Path());
  ASSERT_TRUE(stored);
  EXPECT_EQ((std::array<int, 2>{stored->width, stored->height}), (std::array<int, 2>{640, 480}));
  EXPECT_FALSE(stored->maximised);
}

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

// Two monitors side by side, 640x480 and 800x600, joined by Xinerama alone:
// SDL, reading RandR, sees the first only. The test's connection is to them.
class XineramaDesktop : public WindowFrame {
 protected:
  void SetUp() override {
    WindowFrame::SetUp();
    ASSERT_FALSE(m_joined.Name().empty()) << "Xephyr does not start (scripts/setup-deps.sh installs it)";
    ShowOnXServer(env, m_joined.Name());
    CloseConnection();
    x = XOpenDisplay(m_joined.Name().c_str());
    ASSERT_NE(x, nullptr);
  }
  // With no window manager the keys, and so the game's frames, go to the window under the pointer.
  void PointAt(int screenX, int screenY) {
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, screenX, screenY);
    XSync(x, False);
  }

 private:
  XServer m_joined{server, {"640x480", "800x600"}};  // ended after the test's connection to it
};

// A place stored on the second monitor comes back there, and is stored
// there again, not pulled onto the first.
TEST_F(XineramaDesktop, APlaceOnTheSecondMonitorComesBack) {
  StorePlace(700, 100);  // the second monitor spans x 640 to 1440
  PointAt(1000, 300);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt({700, 100})) << "now at " << ClientPlace();
  ASSERT_TRUE(Terminate()) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{700, 100}));
}

}  // namespace
}  // namespace e2e
