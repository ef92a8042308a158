// The place the user gives the game window wins over the one it started at:
// a move made as the title starts, a window manager that restarts or frames
// the window anew, a stored maximised flag on a window of fixed size, and a
// window manager that sizes that window all the same. The player in a real
// X server (Xvfb) under real window managers, on the real clock.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "SecondCopy.h"
#include "StoredPlace.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

class UserPlace : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    RunUnscripted();
  }

  // Window.dat with the 640 x 480 client area at `place`, maximised or not.
  void StorePlace(ScreenPlace place, bool maximised = false) {
    std::ofstream file(project / "user_data" / "Window.dat", std::ios::binary);
    for (const std::int32_t value : {696, 5, place.x, place.y, 640, 480, maximised ? 1 : 0, 0})
      file.write(reinterpret_cast<const char*>(&value), sizeof value);
  }
  ScreenPlace StoredPlace() {
    const auto stored = ReadStoredWindow(project.Path());
    return stored ? stored->place : ScreenPlace{-1, -1};
  }
  void SetIni(const std::string& key, const std::string& value) {
    std::string ini = Read("System.ini");
    const auto at = ini.find(key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    ini.replace(at, ini.find('\n', at) - at, key + "=" + value);
    std::ofstream(project / "System.ini", std::ios::binary) << ini;
  }

  bool StartAndWaitForFrames() {
    Start();
    return WaitForFrames(1, why);
  }
  std::string why;

  ScreenPlace ClientPlace() {
    ScreenPlace place{-1, -1};
    ToScreen(0, 0, place.x, place.y);
    return place;
  }
  Size ClientSize() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, GameWindow(), &attributes)) return {};
    return {attributes.width, attributes.height};
  }
  bool StandsAt(ScreenPlace place) {
    return WaitUntil([&] { return ClientPlace() == place; }, Millis(10000));
  }
  // True when the client area has stood at `place` through `frames` more
  // frames of the game: nothing of the player's moved it meanwhile.
  bool StaysAt(ScreenPlace place, long frames = 60) {
    const long from = Frames();
    bool stayed = true;
    WaitUntil([&] {
      stayed = stayed && ClientPlace() == place;
      return !stayed || Frames() >= from + frames;
    });
    return stayed && Frames() >= from + frames;
  }

  // Whether the window has had a size other than 640 x 480 in a
  // configuration it got since this client selected them.
  bool SizedOtherwise() {
    XEvent event;
    while (XCheckTypedWindowEvent(x, GameWindow(), ConfigureNotify, &event))
      if (event.xconfigure.width != 640 || event.xconfigure.height != 480) return true;
    return false;
  }

  // Moves the frame around the game window so that its client area comes
  // to `place`, as a user dragging the title bar (or xdotool) does.
  // The client area is measured inside the frame, where the window
  // manager's handling of an earlier move changes nothing.
  void MoveClientTo(ScreenPlace place) {
    const Window frame = TopLevelOf(x, GameWindow());
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, frame, &attributes);
    ScreenPlace inFrame;
    Window child = 0;
    XTranslateCoordinates(x, GameWindow(), frame, 0, 0, &inFrame.x, &inFrame.y, &child);
    XMoveWindow(x, frame, place.x - inFrame.x - attributes.border_width, place.y - inFrame.y - attributes.border_width);
    XFlush(x);
  }

  // A second start answering Yes to the question whether to end this one; its exit status.
  int SecondStartAnsweringYes() {
    testsupport::TempDir second;
    return testsupport::WaitProgram(StartSecondCopyAnsweringYes(second.Path(), env));
  }

  // Listens for the game window's frames from here on (its reparenting).
  void ListenForFrames() {
    XSelectInput(x, GameWindow(), StructureNotifyMask);
    XSync(x, True);
  }
  // True once a window manager has framed the game window since ListenForFrames.
  bool FramedAnew() {
    return WaitUntil([&] {
      XEvent event;
      while (XCheckTypedWindowEvent(x, GameWindow(), ReparentNotify, &event))
        if (event.xreparent.parent != DefaultRootWindow(x)) return true;
      return false;
    });
  }
};

enum class Closing { Sighup, SecondStartsYes };

void PrintTo(Closing closing, std::ostream* out) {
  *out << (closing == Closing::Sighup ? "SIGHUP" : "a second start's Yes");
}

class UserMoveAtTheStart : public UserPlace, public ::testing::WithParamInterface<Closing> {};

// The move comes as the title starts, the moment the framed window first
// stands at its stored place: the player's placement of the start is done
// with, and the place the user gives is kept and stored.
TEST_P(UserMoveAtTheStart, IsKeptAndStored) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace({100, 100});
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    const Window game = GameWindow();
    return game && Frames() > 0 && TopLevelOf(x, game) != game && ClientPlace() == ScreenPlace{100, 100};
  })) << "now at "
      << ClientPlace() << "\n"
      << Read("Report_Game.txt");
  MoveClientTo({350, 250});
  ASSERT_TRUE(StandsAt({350, 250})) << "the frame did not move: now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({350, 250})) << "put back at " << ClientPlace();
  if (GetParam() == Closing::Sighup) {
    kill(child, SIGHUP);
  } else {
    EXPECT_EQ(SecondStartAnsweringYes(), 0);
  }
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{350, 250}));
}

INSTANTIATE_TEST_SUITE_P(Closings, UserMoveAtTheStart, ::testing::Values(Closing::Sighup, Closing::SecondStartsYes),
                         [](const auto& info) { return info.param == Closing::Sighup ? "Sighup" : "SecondStartsYes"; });

// A drag: the window moved in many small steps, each as the last is looked
// at, with no window manager and under one. Each step is the user's, and
// the window stays where the drag lets go of it.
class UserDrag : public UserPlace, public ::testing::WithParamInterface<const char*> {};

TEST_P(UserDrag, EndsWhereItLetsGo) {
  if (*GetParam()) ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  StorePlace({100, 100});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({100, 100})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  // The drag only goes right and down: a frame that goes back was put back.
  const Window frame = TopLevelOf(x, GameWindow());
  XSelectInput(x, frame, StructureNotifyMask);
  constexpr int kSteps = 150;
  const ScreenPlace end{100 + 2 * (kSteps - 1), 100 + (kSteps - 1)};
  for (int step = 0; step < kSteps; ++step) {
    MoveClientTo({100 + 2 * step, 100 + step});
    std::this_thread::sleep_for(Millis(3));
  }
  EXPECT_TRUE(StandsAt(end)) << "now at " << ClientPlace();
  int furthest = -1, backs = 0;
  for (XEvent event; XCheckTypedWindowEvent(x, frame, ConfigureNotify, &event);) {
    if (event.xconfigure.x < furthest) ++backs;
    furthest = std::max(furthest, event.xconfigure.x);
  }
  EXPECT_EQ(backs, 0) << "the window was put back during the drag";
  EXPECT_TRUE(StaysAt(end)) << "put back at " << ClientPlace();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), end);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UserDrag, ::testing::Values("", "openbox"),
                         [](const auto& info) { return *info.param ? std::string(info.param) : "none"; });

// A window manager restarted or replaced after the user moved the window
// frames it anew: the client area comes back to the user's place, not the
// start's, each time.
class UserMoveThenANewFrame;

struct NewFrame {
  const char* name;
  // Frames the window anew, the `nth` time; true once it is.
  bool (*frameAnew)(UserMoveThenANewFrame& test, int nth);
};

void PrintTo(const NewFrame& frame, std::ostream* out) { *out << frame.name; }

class UserMoveThenANewFrame : public UserPlace, public ::testing::WithParamInterface<NewFrame> {
 public:
  // `openbox --restart`: it lets go of every window and frames it anew.
  bool RestartOpenbox() {
    ListenForFrames();
    const std::string command = "DISPLAY=" + server.Name() + " openbox --restart";
    return std::system(command.c_str()) == 0 && FramedAnew();
  }
  bool ReplaceWindowManagerBy(const char* next) {
    ListenForFrames();
    return server.EndWindowManager() && server.StartWindowManager(next) && FramedAnew();
  }
};

const NewFrame kNewFrames[] = {
    {"OpenboxRestarts", [](UserMoveThenANewFrame& test, int) { return test.RestartOpenbox(); }},
    {"ReplacedByAnother",
     [](UserMoveThenANewFrame& test, int nth) { return test.ReplaceWindowManagerBy(nth == 0 ? "twm" : "openbox"); }},
};

TEST_P(UserMoveThenANewFrame, KeepsTheUsersPlace) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace({100, 100});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({100, 100})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  // twm places a frame moved through it its own way: the place the client
  // area comes to is read off the screen.
  ScreenPlace moved;
  for (int nth = 0; nth < 2; ++nth) {
    const ScreenPlace before = ClientPlace();
    MoveClientTo({350 + 70 * nth, 250 + 50 * nth});
    ASSERT_TRUE(WaitUntil([&] { return ClientPlace() != before; }, Millis(10000))) << "the frame did not move";
    ASSERT_TRUE(FramesGoOn());
    moved = ClientPlace();
    SCOPED_TRACE("moved to " + testing::PrintToString(moved));
    ASSERT_TRUE(GetParam().frameAnew(*this, nth)) << "the window was not framed anew";
    EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace();
    EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace();
  }
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), moved);
}

INSTANTIATE_TEST_SUITE_P(NewFrames, UserMoveThenANewFrame, ::testing::ValuesIn(kNewFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// A window of fixed size (DirectDraw, Direct3D=0) stored with the maximised
// flag: the flag cannot size it, and the window stands at the stored place,
// not shifted by its frame, and is stored there.
class MaximisedFlagOfAFixedWindow : public UserPlace, public ::testing::WithParamInterface<const char*> {};

TEST_P(MaximisedFlagOfAFixedWindow, ShowsAndStoresTheStoredPlace) {
  ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  SetIni("Direct3D", "0");
  StorePlace({100, 80}, true);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt({100, 80})) << "now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({100, 80})) << "moved to " << ClientPlace();
  EXPECT_EQ(ClientSize(), (Size{640, 480}));
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{100, 80}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MaximisedFlagOfAFixedWindow, ::testing::Values("openbox", "xfwm4"),
                         [](const auto& info) { return std::string(info.param); });

// The Direct3D window of fixed size (WindowMode=1) shows maximised for the
// stored flag; un-maximised, it is fixed at 640 x 480 again at the stored place.
TEST_F(UserPlace, AFixedWindowShownMaximisedComesBackFixedAtItsPlace) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace({100, 80}, true);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(WaitUntil([&] { return ClientSize().width > 640; })) << "not maximised: " << ClientSize();
  // What the desktop's button to un-maximise asks of the window manager.
  AskForWindowState(x, GameWindow(), "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 0);
  EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; })) << "now " << ClientSize();
  EXPECT_TRUE(StandsAt({100, 80})) << "now at " << ClientPlace();
  XSizeHints hints{};
  EXPECT_TRUE(WaitUntil(
      [&] {
        long supplied = 0;
        return XGetWMNormalHints(x, GameWindow(), &hints, &supplied) && (hints.flags & PMinSize) &&
               (hints.flags & PMaxSize) && Size{hints.min_width, hints.min_height} == Size{640, 480} &&
               Size{hints.max_width, hints.max_height} == Size{640, 480};
      },
      Millis(10000)))
      << "size hints: flags " << hints.flags << ", at most " << Size{hints.max_width, hints.max_height};
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  const auto stored = ReadStoredWindow(project.Path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->place, (ScreenPlace{100, 80}));
  EXPECT_FALSE(stored->maximised);
}

// Minimised under openbox and brought back from the taskbar: openbox's
// animations shrink the frame to the icon's place and grow it back from
// there, past the client area. The window comes back to its place, stays
// there, and is stored there.
TEST_F(UserPlace, AWindowMinimisedAndBroughtBackComesBackToItsPlace) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  const auto mapState = [&](Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, window, &attributes) ? attributes.map_state : -1;
  };
  const Window frame = TopLevelOf(x, GameWindow());
  XIconifyWindow(x, GameWindow(), DefaultScreen(x));
  XFlush(x);
  // The frame goes once its animation has ended.
  ASSERT_TRUE(WaitUntil([&] { return mapState(frame) == IsUnmapped; })) << "not minimised";
  ActivateWindow(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return mapState(GameWindow()) == IsViewable; })) << "not brought back";
  EXPECT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({200, 150}, 120)) << "now at " << ClientPlace();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{200, 150}));
}

// A window manager that sizes the window of fixed size all the same
// (fluxbox maximising it or making it full screen), or another program
// resizing it under twm: the window takes its own 640 x 480 again, back at
// the user's place, and that place is stored, not the sized window's corner.
struct Sizing {
  const char* name;
  const char* windowManager;
  void (*size)(Display* x, Window game);
};

void PrintTo(const Sizing& sizing, std::ostream* out) { *out << sizing.name; }

const Sizing kSizings[] = {
    {"FluxboxMaximises", "fluxbox",
     [](Display* x, Window game) {
       AskForWindowState(x, game, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
     }},
    {"FluxboxFullScreen", "fluxbox",
     [](Display* x, Window game) { AskForWindowState(x, game, "_NET_WM_STATE_FULLSCREEN"); }},
    {"ResizedUnderTwm", "twm", [](Display* x, Window game) { XResizeWindow(x, game, 900, 700); }},
};

class FixedWindowSized : public UserPlace, public ::testing::WithParamInterface<Sizing> {};

TEST_P(FixedWindowSized, TakesItsSizeAgainAndStoresTheUsersPlace) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  // The sizing is read from the window's configurations, however soon the player undoes it.
  XSelectInput(x, GameWindow(), StructureNotifyMask);
  GetParam().size(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return SizedOtherwise(); }, Millis(5000))) << "the window was not sized";
  EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; }, Millis(10000))) << "now " << ClientSize();
  EXPECT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  EXPECT_EQ(ClientSize(), (Size{640, 480}));
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{200, 150}));
}

INSTANTIATE_TEST_SUITE_P(Sizings, FixedWindowSized, ::testing::ValuesIn(kSizings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
