// The place the user gives the game window wins over the one it started at:
// a move made as the title starts, a window manager that restarts or frames
// the window anew, a stored maximised flag on a window of fixed size, and a
// window manager that sizes that window all the same. The player in a real
// X server (Xvfb) under real window managers, on the real clock.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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
 public:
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
  // True once the game window shows (it and its frame mapped).
  bool WaitForTheMap() {
    return WaitUntil([&] {
      XWindowAttributes attributes{};
      const Window game = GameWindow();
      return game && XGetWindowAttributes(x, game, &attributes) && attributes.map_state == IsViewable;
    });
  }
  std::string why;

  Size ClientSize() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, GameWindow(), &attributes)) return {};
    return {attributes.width, attributes.height};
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

  // Closes the player as a desktop's logout does, and checks what it stored:
  // the 640 x 480 client area at `place`, maximised or not.
  void CloseAndExpectStored(ScreenPlace place, bool maximised = false) {
    kill(child, SIGHUP);
    ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
    const auto stored = ReadStoredWindow(project.Path());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->place, place);
    EXPECT_EQ((Size{stored->width, stored->height}), (Size{640, 480}));
    EXPECT_EQ(stored->maximised, maximised);
  }

  // Starts the player with the client area stored at 100,80 maximised and,
  // once the window shows maximised, un-maximises it as the desktop's button
  // asks the window manager.
  void StartMaximisedThenRestore() {
    StorePlace({100, 80}, true);
    ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
    ASSERT_TRUE(WaitUntil([&] { return ClientSize().width > 640; })) << "not maximised: " << ClientSize();
    AskForWindowState(x, GameWindow(), "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 0);
  }

  // True when the window's size hints fix it at 640 x 480, as the player
  // fixes it again once it has seen an un-maximise last.
  bool FixedAtItsOwnSize() {
    const XSizeHints hints = SizeHints();
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           Size{hints.min_width, hints.min_height} == Size{640, 480} &&
           Size{hints.max_width, hints.max_height} == Size{640, 480};
  }
  std::string SizeHintsText() {
    const XSizeHints hints = SizeHints();
    std::ostringstream text;
    text << "size hints: flags " << hints.flags << ", at least " << Size{hints.min_width, hints.min_height}
         << ", at most " << Size{hints.max_width, hints.max_height};
    return text.str();
  }
  XSizeHints SizeHints() {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(x, GameWindow(), &hints, &supplied)) hints.flags = 0;
    return hints;
  }

  // Whether the window has had a size other than 640 x 480 in a
  // configuration it got since this client selected them.
  bool SizedOtherwise() {
    XEvent event;
    while (XCheckTypedWindowEvent(x, GameWindow(), ConfigureNotify, &event))
      if (event.xconfigure.width != 640 || event.xconfigure.height != 480) return true;
    return false;
  }

  // The client area's corner inside its frame, the frame's border included.
  // Measured inside the frame, where the window manager's handling of an
  // earlier move changes nothing.
  ScreenPlace ClientInFrame() {
    const Window frame = TopLevelOf(x, GameWindow());
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, frame, &attributes);
    ScreenPlace inFrame;
    Window child = 0;
    XTranslateCoordinates(x, GameWindow(), frame, 0, 0, &inFrame.x, &inFrame.y, &child);
    return {inFrame.x + attributes.border_width, inFrame.y + attributes.border_width};
  }
  // Moves the frame around the game window so that its client area comes
  // to `place`, as a user dragging the title bar (or xdotool) does.
  void MoveClientTo(ScreenPlace place) {
    const ScreenPlace inFrame = ClientInFrame();
    XMoveWindow(x, TopLevelOf(x, GameWindow()), place.x - inFrame.x, place.y - inFrame.y);
    XFlush(x);
  }

  // The frame's corner moved to `corner` as a pager (or `wmctrl -e
  // 0,X,Y,-1,-1`) asks the window manager.
  void MoveFrameThroughAPager(ScreenPlace corner) {
    const long gravityAndPlace = 0 | (1 << 8) | (1 << 9) | (2 << 12);  // the window's gravity; x, y; from a pager
    AskWindowManager(x, GameWindow(), "_NET_MOVERESIZE_WINDOW", {gravityAndPlace, corner.x, corner.y, 0, 0});
  }

  // Minimised and brought back from the taskbar: under openbox, its
  // animations shrink the frame to the icon's place and grow it back from
  // there, past the client area.
  void MinimiseAndBringBack() {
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

// The move comes 0.1 s after the window maps, while the start is still
// putting it at its stored place: the user's move ends the start's, and the
// place it comes to is kept and stored. Where the window manager puts the
// frame moved is its own (twm's differs by the frame's thickness), so the
// place is read off the screen once it is near. On a busy machine the player
// may look at its shown window only after the move, or ask its own move
// after the user's, having looked before: it is held (stopped) from its
// window's map until the user's move is done, or its own move is (a library
// of the test's preloaded into it). A busy window manager may carry out the
// user's move and the player's after it, and tell of the user's only once
// the player's has reached the server, or answer the player's held move only
// once the player has asked for the user's place again: it is held while
// those are asked.
enum class Held { No, AtItsMap, AtItsMove, BehindTheUsersMove, AtItsMoveAnsweredLate };

struct MoveAsItMaps {
  const char* windowManager;
  void (*move)(UserPlace& test, ScreenPlace place);
  Held held;
};

void PrintTo(const MoveAsItMaps& move, std::ostream* out) {
  *out << move.windowManager;
  if (move.held == Held::AtItsMap) *out << ", held at its map";
  if (move.held == Held::AtItsMove) *out << ", its move held";
  if (move.held == Held::BehindTheUsersMove) *out << ", its move behind the user's";
  if (move.held == Held::AtItsMoveAnsweredLate) *out << ", its move held and answered late";
}

class UserMoveAsTheWindowMaps : public UserPlace, public ::testing::WithParamInterface<MoveAsItMaps> {
 protected:
  // Stops the player as soon as its window is mapped, before a window
  // manager has shown it; false when the map did not come.
  bool HoldThePlayerAtItsMap() {
    Window game = 0;
    if (!WaitUntil([&] { return (game = GameWindow()) != 0; })) return false;
    XSelectInput(x, game, StructureNotifyMask);
    XSync(x, False);
    return WaitUntil([&] {
      XEvent event;
      XWindowAttributes attributes{};
      if (!XCheckTypedWindowEvent(x, game, MapNotify, &event) &&
          !(XGetWindowAttributes(x, game, &attributes) && attributes.map_state != IsUnmapped))
        return false;
      kill(child, SIGSTOP);
      return true;
    });
  }

  // The player's first move of its shown window waits until LetTheMoveGoOn
  // (and with "held-moves", its next one, once sent, until AnswerTheMoveLate
  // lets it go on).
  void HoldThePlayersMove(const char* how = "held-move") {
    env["LD_PRELOAD"] = CRASH_PRELOAD;
    env["CRASH_PRELOAD_HOW"] = how;
    env["CRASH_PRELOAD_WHEN"] = (project / "hold").string();
    std::ofstream(project / "hold") << "now\n";
  }
  bool MoveHeld() {
    return WaitUntil([&] { return fs::exists(project / "hold.held"); });
  }
  void LetTheMoveGoOn() { std::ofstream(project / "hold.go") << "go\n"; }

  // Listens for what the window manager tells the game window of its place.
  void ListenForPlaces() {
    XSelectInput(x, GameWindow(), StructureNotifyMask);
    XSync(x, True);
  }
  // True once the window manager has told the game window that its client
  // area is at a place `near` has it (a synthetic ConfigureNotify, sent to
  // the player as well): told before anything the player asks from here on.
  template <typename Near>
  bool ToldOfThePlace(Near near) {
    return WaitUntil([&] {
      XEvent event;
      while (XCheckTypedWindowEvent(x, GameWindow(), ConfigureNotify, &event))
        if (event.xconfigure.send_event && near(ScreenPlace{event.xconfigure.x, event.xconfigure.y})) return true;
      return false;
    });
  }

  // The user's move, and the player's held one after it, wait for the
  // window manager in that order; it goes on once the server has both.
  bool MoveWhileTheWindowManagerIsBusy(ScreenPlace place) {
    server.HoldWindowManager();
    GetParam().move(*this, place);
    XSync(x, False);
    LetTheMoveGoOn();
    const bool sent = WaitUntil([&] { return fs::exists(project / "hold.sent"); });
    std::this_thread::sleep_for(Millis(200));
    server.GoOnWindowManager();
    return sent;
  }

  // The player's held move goes on while the window manager is held: told
  // of the user's move before its own, the player asks for the user's place
  // again, and hears of the window manager's answer to its first move, to
  // `asked`, only after that.
  bool AnswerTheMoveLate(ScreenPlace asked) {
    server.HoldWindowManager();
    LetTheMoveGoOn();
    const bool askedAgain = WaitUntil([&] { return fs::exists(project / "hold.resent"); });
    server.GoOnWindowManager();
    const bool answered = askedAgain && ToldOfThePlace([&](ScreenPlace place) { return place == asked; });
    std::ofstream(project / "hold.goon") << "go\n";
    return answered;
  }
};

// twm lets a user's tool move its frame; metacity moves its frames itself
// only: the user's move comes through a pager.
void MoveTheFrame(UserPlace& test, ScreenPlace place) { test.MoveClientTo(place); }
void MoveThroughAPager(UserPlace& test, ScreenPlace place) { test.MoveFrameThroughAPager(place); }

const MoveAsItMaps kMovesAsItMaps[] = {
    {"twm", &MoveTheFrame, Held::No},
    {"metacity", &MoveThroughAPager, Held::No},
    {"twm", &MoveTheFrame, Held::AtItsMap},
    {"metacity", &MoveThroughAPager, Held::AtItsMap},
    {"twm", &MoveTheFrame, Held::AtItsMove},
    {"metacity", &MoveThroughAPager, Held::AtItsMove},
    {"metacity", &MoveThroughAPager, Held::BehindTheUsersMove},
    {"metacity", &MoveThroughAPager, Held::AtItsMoveAnsweredLate},
};

TEST_P(UserMoveAsTheWindowMaps, IsKeptAndStored) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  StorePlace({200, 150});
  const Held held = GetParam().held;
  const bool itsMoveHeld =
      held == Held::AtItsMove || held == Held::BehindTheUsersMove || held == Held::AtItsMoveAnsweredLate;
  if (itsMoveHeld) HoldThePlayersMove(held == Held::AtItsMoveAnsweredLate ? "held-moves" : "held-move");
  Start();
  if (held == Held::AtItsMap) {
    ASSERT_TRUE(HoldThePlayerAtItsMap()) << Read("Report_Game.txt");
  }
  if (itsMoveHeld) {
    ASSERT_TRUE(MoveHeld()) << "the player asked no move\n" << Read("Report_Game.txt");
  }
  ASSERT_TRUE(WaitForTheMap()) << Read("Report_Game.txt");
  std::this_thread::sleep_for(Millis(100));
  constexpr ScreenPlace kAsked{500, 400};
  const auto near = [&](ScreenPlace place) { return std::abs(place.x - kAsked.x) + std::abs(place.y - kAsked.y) < 80; };
  ListenForPlaces();
  if (held == Held::BehindTheUsersMove) {
    ASSERT_TRUE(MoveWhileTheWindowManagerIsBusy(kAsked)) << "the player's move was not sent";
  } else {
    GetParam().move(*this, kAsked);
  }
  ASSERT_TRUE(WaitUntil([&] { return near(ClientPlace()); }, Millis(10000))) << "now at " << ClientPlace();
  if (held == Held::AtItsMap) kill(child, SIGCONT);
  if (held == Held::AtItsMove || held == Held::AtItsMoveAnsweredLate) {
    // A busy window manager may tell of the move only after it has moved the frame.
    ASSERT_TRUE(ToldOfThePlace(near)) << "the window manager told no place near " << kAsked;
    if (held == Held::AtItsMove) {
      LetTheMoveGoOn();
    } else {
      ASSERT_TRUE(AnswerTheMoveLate({200, 150})) << "no ask again, or no answer to the first";
    }
  }
  ASSERT_TRUE(FramesGoOn());
  // Read once the player's own move, if any, is done: one the user's move
  // overtook is made again to where the window manager told the window is.
  const ScreenPlace moved = ClientPlace();
  EXPECT_TRUE(near(moved)) << "put back at " << moved;
  EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), moved);
}

std::string NameOf(const MoveAsItMaps& move) {
  const char* const suffixes[] = {"", "_HeldAtItsMap", "_ItsMoveHeld", "_ItsMoveBehindTheUsers",
                                  "_ItsMoveHeldAndAnsweredLate"};
  return move.windowManager + std::string(suffixes[static_cast<int>(move.held)]);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UserMoveAsTheWindowMaps, ::testing::ValuesIn(kMovesAsItMaps),
                         [](const auto& info) { return NameOf(info.param); });

// A drag: the window moved in many small steps, each as the last is looked
// at, with no window manager and under one. Each step is the user's, and
// the window stays where the drag lets go of it.
class UserDrag : public UserPlace, public ::testing::WithParamInterface<const char*> {};

TEST_P(UserDrag, EndsWhereItLetsGo) {
  if (*GetParam()) {
    ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  }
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
    EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace() << Read("stderr.txt");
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
  ASSERT_NO_FATAL_FAILURE(StartMaximisedThenRestore());
  EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; })) << "now " << ClientSize();
  EXPECT_TRUE(StandsAt({100, 80})) << "now at " << ClientPlace();
  EXPECT_TRUE(WaitUntil([&] { return FixedAtItsOwnSize(); })) << SizeHintsText();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  const auto stored = ReadStoredWindow(project.Path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->place, (ScreenPlace{100, 80}));
  EXPECT_FALSE(stored->maximised);
}

// A window shown maximised for the stored flag, restored, then moved by the
// user through a pager (`wmctrl -e`), and closed a second later by SIGTERM,
// Escape or its close button: the moved place is the user's, stored with
// the maximised flag cleared. Metacity may carry the maximise out as the
// player moves the shown window to its place, and its frame of a maximised
// window hides none of the borders its frame of a restored one hides.
enum class ClosedBy { Sigterm, Escape, CloseButton };

struct MaximisedStart {
  const char* windowManager;
  ClosedBy closing;
};

std::string NameOf(const MaximisedStart& start) {
  const char* const closings[] = {"_Sigterm", "_Escape", "_CloseButton"};
  return start.windowManager + std::string(closings[static_cast<int>(start.closing)]);
}
void PrintTo(const MaximisedStart& start, std::ostream* out) { *out << NameOf(start); }

std::vector<MaximisedStart> MaximisedStarts() {
  std::vector<MaximisedStart> starts;
  for (const char* windowManager : {"metacity", "fluxbox", "icewm", "openbox"})
    for (const ClosedBy closing : {ClosedBy::Sigterm, ClosedBy::Escape, ClosedBy::CloseButton})
      starts.push_back({windowManager, closing});
  return starts;
}

class UserMoveAfterAMaximisedStart : public UserPlace, public ::testing::WithParamInterface<MaximisedStart> {
 protected:
  // The frame moved through a pager so that the client area comes to
  // `place`: the pager places the frame's shown corner, the borders it
  // tells (_NET_FRAME_EXTENTS) around the client area.
  void MoveThroughAPagerTo(ScreenPlace place) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, GameWindow(), XInternAtom(x, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                       &format, &items, &after, &data);
    const long* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    const ScreenPlace shown =
        items == 4 ? ScreenPlace{static_cast<int>(extents[0]), static_cast<int>(extents[2])} : ScreenPlace{};
    if (data) XFree(data);
    MoveFrameThroughAPager({place.x - shown.x, place.y - shown.y});
  }

  void CloseBy(ClosedBy closing) {
    if (closing == ClosedBy::Sigterm)
      kill(child, SIGTERM);
    else if (closing == ClosedBy::Escape)
      Tap(XK_Escape);
    else
      RequestClose();
  }
};

TEST_P(UserMoveAfterAMaximisedStart, StoresTheMovedPlaceNotMaximised) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  ASSERT_NO_FATAL_FAILURE(StartMaximisedThenRestore());
  ASSERT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; })) << "now " << ClientSize();
  ASSERT_TRUE(StandsAt({100, 80})) << "now at " << ClientPlace();
  // The user moves the window once the player has seen the un-maximise and
  // fixed the window at its own size again, however late a busy machine lets it.
  ASSERT_TRUE(WaitUntil([&] { return FixedAtItsOwnSize(); })) << SizeHintsText();
  MoveThroughAPagerTo({300, 200});
  ASSERT_TRUE(StandsAt({300, 200})) << "now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({300, 200})) << "put back at " << ClientPlace();
  CloseBy(GetParam().closing);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  const auto stored = ReadStoredWindow(project.Path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->place, (ScreenPlace{300, 200}));
  EXPECT_EQ((Size{stored->width, stored->height}), (Size{640, 480}));
  EXPECT_FALSE(stored->maximised);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UserMoveAfterAMaximisedStart, ::testing::ValuesIn(MaximisedStarts()),
                         [](const auto& info) { return NameOf(info.param); });

// Minimised under openbox and brought back from the taskbar: openbox's
// animations shrink the frame to the icon's place and grow it back from
// there, past the client area. The window comes back to its place, stays
// there, and is stored there.
TEST_F(UserPlace, AWindowMinimisedAndBroughtBackComesBackToItsPlace) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_NO_FATAL_FAILURE(MinimiseAndBringBack());
  EXPECT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({200, 150}, 120)) << "now at " << ClientPlace();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{200, 150}));
}

// A close while the window is minimised stores nothing: the minimised
// window's place is no place of the user's, and the place stored before
// stays. twm tells the minimise only in WM_STATE; openbox also in
// _NET_WM_STATE.
class ClosedMinimised : public UserPlace, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosedMinimised, StoresNothing) {
  ASSERT_TRUE(server.StartWindowManager(GetParam())) << GetParam() << " does not start";
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  MoveClientTo({400, 300});
  ASSERT_TRUE(WaitUntil([&] { return ClientPlace() != ScreenPlace{200, 150}; }, Millis(10000))) << "not moved";
  ASSERT_TRUE(FramesGoOn());
  XIconifyWindow(x, GameWindow(), DefaultScreen(x));
  XFlush(x);
  ASSERT_TRUE(WaitUntil([&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, GameWindow(), &attributes) && attributes.map_state == IsUnmapped;
  })) << "not minimised";
  // The game stands still once it has heard of the focus's loss, which the minimise's events come with.
  ASSERT_TRUE(FramesStandStill()) << "the game plays on minimised";
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{200, 150}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ClosedMinimised, ::testing::Values("twm", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

// A window manager that sizes the window of fixed size all the same
// (fluxbox maximising it or making it full screen), or another program
// resizing it under twm: the window takes its own 640 x 480 again, back at
// the user's place, and that place is stored, not the sized window's corner.
// fluxbox moves and sizes the window before it tells the state: a busy one
// may tell it only after the player has looked (held here until then).
struct Sizing {
  const char* name;
  const char* windowManager;
  void (*size)(Display* x, Window game);
  bool stateToldLate = false;
};

void PrintTo(const Sizing& sizing, std::ostream* out) { *out << sizing.name; }

void Maximise(Display* x, Window game) {
  AskForWindowState(x, game, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}
void MakeFullScreen(Display* x, Window game) { AskForWindowState(x, game, "_NET_WM_STATE_FULLSCREEN"); }

const Sizing kSizings[] = {
    {"FluxboxMaximises", "fluxbox", &Maximise},
    {"FluxboxFullScreen", "fluxbox", &MakeFullScreen},
    {"FluxboxMaximisesTellingItLate", "fluxbox", &Maximise, true},
    {"FluxboxFullScreenTellingItLate", "fluxbox", &MakeFullScreen, true},
    {"ResizedUnderTwm", "twm", [](Display* x, Window game) { XResizeWindow(x, game, 900, 700); }},
};

class FixedWindowSized : public UserPlace, public ::testing::WithParamInterface<Sizing> {
 protected:
  // The window manager's next write of a window's state waits for LetTheStateBeTold.
  std::vector<std::string> StateHeld() {
    return {std::string("LD_PRELOAD=") + CRASH_PRELOAD, "CRASH_PRELOAD_HOW=held-state",
            "CRASH_PRELOAD_WHEN=" + (project / "hold").string()};
  }
  bool HoldTheState() {
    std::ofstream(project / "hold") << "now\n";
    return WaitUntil([&] { return fs::exists(project / "hold.armed"); });
  }
  bool StateHeldBack() {
    return WaitUntil([&] { return fs::exists(project / "hold.held"); });
  }
  void LetTheStateBeTold() { std::ofstream(project / "hold.go") << "go\n"; }
};

TEST_P(FixedWindowSized, TakesItsSizeAgainAndStoresTheUsersPlace) {
  const bool late = GetParam().stateToldLate;
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager, late ? StateHeld() : std::vector<std::string>{}))
      << GetParam().windowManager << " does not start";
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  if (late) {
    ASSERT_TRUE(HoldTheState()) << "the window manager does not take the hold";
  }
  // The sizing is read from the window's configurations, however soon the player undoes it.
  XSelectInput(x, GameWindow(), StructureNotifyMask);
  GetParam().size(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return SizedOtherwise(); }, Millis(5000))) << "the window was not sized";
  if (late) {
    // The player looks at the window sized and moved, its state not told yet.
    ASSERT_TRUE(StateHeldBack()) << "the state was not held";
    ASSERT_TRUE(FramesGoOn());
    LetTheStateBeTold();
  }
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

// The user moves the window, then maximises it or makes it full screen, then
// restores it or closes it so: the move is the user's, whatever state the
// window manager tells (none, for a move) and whenever. The window of fixed
// size (WindowMode=1) takes its own size back at once; the sizeable one
// (WindowMode=2) stays sized until it is restored, or is closed so, which
// stores the moved place with the maximised flag for a maximise.
enum class AfterSizing { Restored, Closed };

struct MoveThenSizing {
  const char* windowManager;
  const char* windowMode;
  void (*size)(Display* x, Window game);
  AfterSizing after;
};

void PrintTo(const MoveThenSizing& sizing, std::ostream* out) {
  *out << sizing.windowManager << (*sizing.windowMode == '1' ? ", fixed" : ", sizeable")
       << (sizing.size == &Maximise ? ", maximised" : ", full screen")
       << (sizing.after == AfterSizing::Restored ? ", restored" : ", closed so");
}

std::string NameOf(const MoveThenSizing& sizing) {
  std::string name = sizing.windowManager;
  name += *sizing.windowMode == '1' ? "_Fixed" : "_Sizeable";
  name += sizing.size == &Maximise ? "Maximised" : "FullScreen";
  return name + (sizing.after == AfterSizing::Restored ? "ThenRestored" : "ThenClosed");
}

// What the desktop's button to restore asks of the window manager.
void Restore(Display* x, Window game, void (*size)(Display*, Window)) {
  if (size == &Maximise)
    AskForWindowState(x, game, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 0);
  else
    AskForWindowState(x, game, "_NET_WM_STATE_FULLSCREEN", nullptr, 0);
}

// The window of fixed size: openbox neither maximises it nor makes it full
// screen, xfwm4 and icewm make it full screen only, fluxbox does both.
std::vector<MoveThenSizing> MovesThenSizings() {
  std::vector<MoveThenSizing> sizings;
  for (const char* windowManager : {"fluxbox", "openbox", "xfwm4", "icewm"}) {
    sizings.push_back({windowManager, "2", &Maximise, AfterSizing::Restored});
    sizings.push_back({windowManager, "2", &Maximise, AfterSizing::Closed});
    sizings.push_back({windowManager, "2", &MakeFullScreen, AfterSizing::Restored});
  }
  for (const char* windowManager : {"fluxbox", "xfwm4", "icewm"})
    sizings.push_back({windowManager, "1", &MakeFullScreen, AfterSizing::Restored});
  sizings.push_back({"fluxbox", "1", &Maximise, AfterSizing::Restored});
  return sizings;
}

class UserMoveThenSized : public UserPlace, public ::testing::WithParamInterface<MoveThenSizing> {};

TEST_P(UserMoveThenSized, KeepsAndStoresTheMovedPlace) {
  const MoveThenSizing& sizing = GetParam();
  ASSERT_TRUE(server.StartWindowManager(sizing.windowManager)) << sizing.windowManager << " does not start";
  SetIni("WindowMode", sizing.windowMode);
  StorePlace({200, 150});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({200, 150})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  // A window manager may place a frame moved through it its own way: the
  // place the client area comes to is read off the screen.
  MoveClientTo({350, 250});
  ASSERT_TRUE(WaitUntil([&] { return ClientPlace() != ScreenPlace{200, 150}; }, Millis(10000))) << "not moved";
  ASSERT_TRUE(FramesGoOn(12));
  const ScreenPlace moved = ClientPlace();
  SCOPED_TRACE("moved to " + testing::PrintToString(moved));
  XSelectInput(x, GameWindow(), StructureNotifyMask);
  sizing.size(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return SizedOtherwise(); }, Millis(5000))) << "the window was not sized";
  const bool fixed = *sizing.windowMode == '1';
  if (!fixed) {
    ASSERT_TRUE(FramesGoOn());
    if (sizing.after == AfterSizing::Restored) Restore(x, GameWindow(), sizing.size);
  }
  if (sizing.after == AfterSizing::Restored) {
    EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; }, Millis(10000))) << "now " << ClientSize();
    EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace();
    EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace();
  }
  CloseAndExpectStored(moved, sizing.after == AfterSizing::Closed && sizing.size == &Maximise);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UserMoveThenSized, ::testing::ValuesIn(MovesThenSizings()),
                         [](const auto& info) { return NameOf(info.param); });

// Where window managers differ in what they do with the window's place:
// the place stored at the close is the user's, the last the client area
// stood at, whatever the window manager is doing with the frame then.
class PlaceWhereWindowManagersDiffer;

struct PlaceDifference {
  const char* name;
  const char* windowManager;
  ScreenPlace stored;
  // Does it to the window standing at its stored place; the place the user gave it, to be stored.
  ScreenPlace (PlaceWhereWindowManagersDiffer::*act)(ScreenPlace stored);
};

void PrintTo(const PlaceDifference& difference, std::ostream* out) { *out << difference.name; }

class PlaceWhereWindowManagersDiffer : public UserPlace, public ::testing::WithParamInterface<PlaceDifference> {
 public:
  // Closed as openbox's animation grows the frame back from the icon.
  ScreenPlace CloseAsItComesBackFromMinimised(ScreenPlace stored) {
    MinimiseAndBringBack();
    std::this_thread::sleep_for(Millis(70));
    return stored;
  }

  // The frame's corner moved to 300,200 as a pager (or `wmctrl -e
  // 0,300,200,-1,-1`) asks the window manager: the user's move, kept.
  ScreenPlace MoveThroughThePager(ScreenPlace) {
    const ScreenPlace inFrame = ClientInFrame();
    MoveFrameThroughAPager({300, 200});
    const ScreenPlace moved{300 + inFrame.x, 200 + inFrame.y};
    EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace();
    EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace() << Read("stderr.txt");
    EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; })) << "now " << ClientSize();
    return moved;
  }

  ScreenPlace LeaveIt(ScreenPlace stored) { return stored; }

  // The user moves the window; then the window manager quits and leaves it
  // unframed. xfwm4 places a frame moved through it its own way: the place
  // the client area comes to is read off the screen.
  ScreenPlace MoveThenTheWindowManagerQuits(ScreenPlace stored) {
    MoveClientTo({350, 250});
    EXPECT_TRUE(WaitUntil([&] { return ClientPlace() != stored; }, Millis(10000))) << "the frame did not move";
    EXPECT_TRUE(FramesGoOn());
    const ScreenPlace moved = ClientPlace();
    EXPECT_TRUE(StaysAt(moved)) << "put back at " << ClientPlace() << Read("stderr.txt");
    EXPECT_TRUE(server.EndWindowManager()) << "the window manager does not end";
    EXPECT_TRUE(WaitUntil([&] { return TopLevelOf(x, GameWindow()) == GameWindow(); })) << "still framed";
    EXPECT_TRUE(StandsAt(moved)) << "now at " << ClientPlace();
    EXPECT_TRUE(StaysAt(moved)) << "moved to " << ClientPlace();
    return moved;
  }
};

using Differ = PlaceWhereWindowManagersDiffer;
const PlaceDifference kPlaceDifferences[] = {
    {"OpenboxClosedAsAMinimisedWindowComesBack", "openbox", {200, 150}, &Differ::CloseAsItComesBackFromMinimised},
    {"FluxboxMovedByAPager", "fluxbox", {200, 150}, &Differ::MoveThroughThePager},
    {"Xfwm4QuitsAfterAUserMove", "xfwm4", {200, 150}, &Differ::MoveThenTheWindowManagerQuits},
    // Metacity's frame has a border that takes the pointer but shows
    // nothing above its title bar: the title bar alone must stay on the
    // screen, which a client area at y 45 leaves it.
    {"MetacityStoredJustBelowTheTop", "metacity", {200, 45}, &Differ::LeaveIt},
};

TEST_P(PlaceWhereWindowManagersDiffer, StoresTheUsersPlace) {
  ASSERT_TRUE(server.StartWindowManager(GetParam().windowManager)) << GetParam().windowManager << " does not start";
  const ScreenPlace stored = GetParam().stored;
  StorePlace(stored);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  EXPECT_TRUE(StandsAt(stored)) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  const ScreenPlace usersPlace = (this->*GetParam().act)(stored);
  CloseAndExpectStored(usersPlace);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PlaceWhereWindowManagersDiffer, ::testing::ValuesIn(kPlaceDifferences),
                         [](const auto& info) { return std::string(info.param.name); });

// A close that comes as the window first shows, before the player has put
// it at its place: where metacity first put it is the window manager's, not
// the user's, and the stored place stays as it was.
class ClosedAsItShows : public UserPlace, public ::testing::WithParamInterface<int> {};

TEST_P(ClosedAsItShows, KeepsTheStoredPlace) {
  ASSERT_TRUE(server.StartWindowManager("metacity")) << "metacity does not start";
  StorePlace({0, 300});
  Start();
  ASSERT_TRUE(WaitForTheMap()) << Read("Report_Game.txt");
  std::this_thread::sleep_for(Millis(GetParam()));
  ASSERT_TRUE(RequestClose());
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{0, 300}));
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheMap, ClosedAsItShows, ::testing::Values(100, 200, 300));

// A frame thicker than most: fluxbox with a title bar 110 or 300 dots high
// (a large style, a high-DPI scale). The client area shows at the stored
// place, and a drag of the frame is kept and stored.
class ThickFrame : public UserPlace, public ::testing::WithParamInterface<int> {};

TEST_P(ThickFrame, ShowsAtTheStoredPlaceAndStoresADrag) {
  server.StyleFluxbox("window.title.height: " + std::to_string(GetParam()) + "\n");
  ASSERT_TRUE(server.StartWindowManager("fluxbox")) << "fluxbox does not start";
  StorePlace({100, 350});
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_GE(ClientInFrame().y, GetParam()) << "the style's title bar was not taken";
  EXPECT_TRUE(StandsAt({100, 350})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  MoveClientTo({300, 400});
  EXPECT_TRUE(StandsAt({300, 400})) << "the frame did not move: now at " << ClientPlace();
  EXPECT_TRUE(StaysAt({300, 400})) << "put back at " << ClientPlace();
  kill(child, SIGHUP);
  ASSERT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  EXPECT_EQ(StoredPlace(), (ScreenPlace{300, 400}));
}

INSTANTIATE_TEST_SUITE_P(TitleHeights, ThickFrame, ::testing::Values(110, 300),
                         [](const auto& info) { return "Title" + std::to_string(info.param); });

// How the window is sized where window managers differ: a size or a
// maximised state the window manager gave the window is stored only as the
// player's own sizing has it. The sizeable Direct3D window (WindowMode=2)
// made full screen or maximised keeps the size it had before, with the
// maximised flag for a maximise; the Direct3D window of fixed size stored
// maximised, under no window manager or one that maximises nothing (twm),
// stays fixed: a resize by another program is undone and not stored.
struct SizingDifference {
  const char* name;
  const char* windowManager;  // none when empty
  const char* windowMode;
  bool storedMaximised;
  void (*size)(Display* x, Window game);
  bool maximisedToStore;
};

void PrintTo(const SizingDifference& difference, std::ostream* out) { *out << difference.name; }

const SizingDifference kSizingDifferences[] = {
    {"SizeableMadeFullScreen", "openbox", "2", false,
     [](Display* x, Window game) { AskForWindowState(x, game, "_NET_WM_STATE_FULLSCREEN"); }, false},
    {"SizeableMaximised", "openbox", "2", false,
     [](Display* x, Window game) {
       AskForWindowState(x, game, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
     },
     true},
    {"FixedStoredMaximisedWithNoWindowManager", "", "1", true,
     [](Display* x, Window game) { XResizeWindow(x, game, 900, 700); }, false},
    {"FixedStoredMaximisedUnderTwm", "twm", "1", true,
     [](Display* x, Window game) { XResizeWindow(x, game, 900, 700); }, false},
};

class SizingWhereWindowManagersDiffer : public UserPlace, public ::testing::WithParamInterface<SizingDifference> {};

TEST_P(SizingWhereWindowManagersDiffer, StoresThePlayersOwnSizing) {
  const SizingDifference& difference = GetParam();
  if (*difference.windowManager) {
    ASSERT_TRUE(server.StartWindowManager(difference.windowManager)) << difference.windowManager << " does not start";
  }
  SetIni("WindowMode", difference.windowMode);
  StorePlace({100, 80}, difference.storedMaximised);
  ASSERT_TRUE(StartAndWaitForFrames()) << why << "\n" << Read("Report_Game.txt");
  ASSERT_TRUE(StandsAt({100, 80})) << "now at " << ClientPlace();
  ASSERT_TRUE(FramesGoOn());
  XSelectInput(x, GameWindow(), StructureNotifyMask);
  difference.size(x, GameWindow());
  ASSERT_TRUE(WaitUntil([&] { return SizedOtherwise(); }, Millis(5000))) << "the window was not sized";
  // A fixed window takes its size back; a sizeable one keeps what it was given.
  if (*difference.windowMode == '1') {
    EXPECT_TRUE(WaitUntil([&] { return ClientSize() == Size{640, 480}; }, Millis(10000))) << "now " << ClientSize();
  }
  ASSERT_TRUE(FramesGoOn());
  CloseAndExpectStored({100, 80}, difference.maximisedToStore);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SizingWhereWindowManagersDiffer, ::testing::ValuesIn(kSizingDifferences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
