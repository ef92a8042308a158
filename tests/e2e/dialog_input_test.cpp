// The player's dialogs driven as a person drives them: pointer clicks and key
// presses made on a real X server (Xvfb, through its test extension), read by
// SDL's X11 driver, on the real clock. Each test watches what the player says
// it showed (the trace) and how each dialog ended (Report_Game.txt).
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "PlayerRun.h"
#include "library/util/Text.h"
#include "platform/display/Bitmap.h"
#include "platform/overlay/DialogTemplate.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XPlayerRun.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using platform::overlay::UnitsToPixelsX, platform::overlay::UnitsToPixelsY, platform::overlay::kTitleBarHeight;

// Screenshots go to the folder the tests start in.
const fs::path kShotFolder = fs::current_path();

// A point of the game area (640 x 480 dots).
struct Point {
  int x = 0, y = 0;
};

// The game's window on a screen without a window manager: centred.
constexpr Point kWindow{(kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2};

// The file dialog: 260 x 190 dialog units and a title bar, centred on the
// game area; the middle of an item placed at x, y, width, height units.
Point ChooserItem(int x, int y, int width, int height) {
  const int left = (640 - UnitsToPixelsX(260)) / 2;
  const int top = (480 - UnitsToPixelsY(190) - kTitleBarHeight) / 2 + kTitleBarHeight;
  return Point{left + UnitsToPixelsX(x) + UnitsToPixelsX(width) / 2,
               top + UnitsToPixelsY(y) + UnitsToPixelsY(height) / 2};
}
const Point kOpenButton = ChooserItem(140, 168, 50, 14);
const Point kCancelButton = ChooserItem(200, 168, 50, 14);
// The second line of the file list: the first file after "..\".
const Point kSecondListLine{ChooserItem(10, 18, 240, 110).x,
                            ChooserItem(10, 18, 240, 110).y - UnitsToPixelsY(110) / 2 + 4 + 16 + 6};

// The keyboard and the pointer of the X server.
class Desk {
 public:
  explicit Desk(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {}
  ~Desk() {
    if (m_x) XCloseDisplay(m_x);
  }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;
  bool Open() const { return m_x != nullptr; }

  void MoveTo(Point at) {
    XTestFakeMotionEvent(m_x, -1, kWindow.x + at.x, kWindow.y + at.y, CurrentTime);
    Settle(60ms);
  }
  // A press and release of the left button where the pointer is, no motion before it.
  void ClickHere() {
    Button(True);
    Button(False);
    Settle(150ms);
  }
  void Click(Point at) {
    MoveTo(at);
    ClickHere();
  }
  void DoubleClick(Point at) {
    MoveTo(at);
    for (int click = 0; click < 2; ++click) {
      Button(True);
      Button(False);
      std::this_thread::sleep_for(40ms);
    }
    Settle(150ms);
  }
  // A key pressed and released, at once as a quick typist taps it, or held;
  // the X server times the hold, which a starved test process would stretch.
  void Tap(KeySym key, std::chrono::milliseconds hold = 0ms) {
    Key(key, true);
    XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), False, hold.count());
    Settle(100ms);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), down ? True : False, CurrentTime);
    XFlush(m_x);
  }
  // ASCII text, one character every `interval`, with Shift where the keyboard needs it.
  void Type(std::string_view text, std::chrono::milliseconds interval) {
    for (const char c : text) {
      const KeySym key = c == '\\' ? XK_backslash : static_cast<KeySym>(static_cast<unsigned char>(c));
      const bool shifted = XkbKeycodeToKeysym(m_x, XKeysymToKeycode(m_x, key), 0, 0) != key;
      if (shifted) Key(XK_Shift_L, true);
      Key(key, true);
      Key(key, false);
      if (shifted) Key(XK_Shift_L, false);
      XSync(m_x, False);
      std::this_thread::sleep_for(interval);
    }
  }

 private:
  void Button(Bool down) {
    XTestFakeButtonEvent(m_x, 1, down, CurrentTime);
    XFlush(m_x);
  }
  void Settle(std::chrono::milliseconds pause) {
    XSync(m_x, False);
    std::this_thread::sleep_for(pause);
  }

  Display* m_x;
};

class DialogInput : public XPlayerRun {
 protected:
  void SetUp() override {
    XPlayerRun::SetUp();
    // The real clock, and no end but the test's.
    env.erase("ZANDREL_FAST");
    env.erase("ZANDREL_FRAMES");
    SlowDialogOpening(env);
  }
  void TearDown() override { Kill(); }
  void Kill() {
    if (m_child > 0) {
      kill(m_child, SIGKILL);
      waitpid(m_child, nullptr, 0);
    }
    m_child = 0;
  }

  // Starts the player with the scripted input that leads to a dialog; true once it is shown.
  bool StartAtDialog(const std::string& script, const std::string& argument = "") {
    UseInput(script);
    m_child = testsupport::StartProgram(ZANDREL_PROGRAM, argument, project.Path(), env);
    return WaitFor([this] { return Shown() >= 1; });
  }

  // True once `reached` holds, the player still running, within the player's deadline.
  bool WaitFor(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (reached()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  long Frames() { return Count(Read("frames.log"), "\n"); }

  bool Running() {
    if (m_child > 0 && waitpid(m_child, &m_status, WNOHANG) == m_child) m_child = 0;
    return m_child > 0;
  }
  // How the player ended: its status, or 128 + the signal.
  int ExitStatus() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status); }

  // SIGTERM, as the desktop's close: true when the player closes with status 0 in time.
  bool Close() {
    if (!Running()) return false;
    kill(m_child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return !Running() && ExitStatus() == 0;
  }

  // How many boxes and dialogs the player has shown.
  long Shown() { return Count(Read("trace.txt"), "Dialog shown: "); }
  // The results the dialog named `caption` (UTF-8) ended with, as " -> 1 (user)".
  long Ended(const std::string& caption, const std::string& result) {
    return Count(Read("Report_Game.txt"), "Dialog : " + Sjis(caption) + result);
  }
  static long Count(const std::string& text, const std::string& what) {
    long count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
  }

  // The game window as the screen shows it, kept as a screenshot.
  void Shoot(const std::string& name) {
    Display* x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
    XImage* image = XGetImage(x, DefaultRootWindow(x), kWindow.x, kWindow.y, 640, 480, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<std::uint32_t> pixels;
    for (int row = 0; row < 480; ++row)
      for (int column = 0; column < 640; ++column)
        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
    XCloseDisplay(x);
    EXPECT_TRUE(platform::display::WriteBitmap24((kShotFolder / name).string(), pixels, 640, 480));
  }

  // The program's state after a fault: what it logged.
  std::string Logs() { return Read("Report_Game.txt") + "\n--- trace\n" + Read("trace.txt"); }

  pid_t m_child = 0;
  int m_status = 0;
};

// The title waits for its fade-in, then the cursor goes down to an item and Z takes it.
std::string TitleItem(int downs) {
  std::string script = "40\n";
  for (int i = 0; i < downs; ++i) script += "1 DOWN\n2\n";
  return script + "1 Z\n";
}
const std::string kToFreePlay = TitleItem(3);
const std::string kToReplays = TitleItem(4);
const char* const kFreePlayTitle = "ステージファイルの読み込み";
const char* const kLoadReplayTitle = "リプレイファイルの読み込み";
const char* const kSaveReplayTitle = "リプレイファイルの保存";
// A stage played a little, then F1 asks where to save its replay.
const std::string kToReplaySave = "220\n30 RIGHT\n1 F1\n";
const char* const kStage = "data\\stg4\\s01-1.stg4_696";

// The boxes a file dialog opens when one of its buttons or entries is
// clicked are shown over it and answered; the program goes on.
TEST_F(DialogInput, BoxesOpenedByAClickAreShownOverTheirDialog) {
  struct Case {
    const char* name;
    std::string script, argument;
    const char* title;
    std::function<void(Desk&)> act;
    const char* answerEndsWith;  // how the dialog ends once Enter answers the box, "" when it stays
  };
  const auto typeThenOpen = [](const char* typed) {
    return [typed](Desk& desk) {
      desk.Type(typed, 30ms);
      desk.Click(kOpenButton);
    };
  };
  const Case cases[] = {
      {"free play, a missing file", kToFreePlay, "", kFreePlayTitle, typeThenOpen("missing.stg4_696"), ""},
      {"replays, a missing file", kToReplays, "", kLoadReplayTitle, typeThenOpen("missing.rpl4_696"), ""},
      {"replay save, a missing folder", kToReplaySave, kStage, kSaveReplayTitle, typeThenOpen("nowhere\\a"), ""},
      {"replay save, double-click on a replay", kToReplaySave, kStage, kSaveReplayTitle,
       [](Desk& desk) { desk.DoubleClick(kSecondListLine); }, " -> 1 (user)"},
      {"replay save, a replay chosen then saved", kToReplaySave, kStage, kSaveReplayTitle,
       [](Desk& desk) {
         desk.Click(kSecondListLine);
         desk.Click(kOpenButton);
       },
       " -> 1 (user)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kill();
    UseSampleProject();
    // Sorted first among the replays, on the list's second line.
    std::ofstream(project / "user_data/rpl4/!old.rpl4_696", std::ios::binary) << "old";
    ASSERT_TRUE(StartAtDialog(c.script, c.argument)) << Logs();
    Desk desk(server.Name());
    ASSERT_TRUE(desk.Open());
    c.act(desk);
    ASSERT_TRUE(WaitFor([this] { return Shown() >= 2; })) << "exit " << ExitStatus() << "\n" << Logs();
    desk.Tap(XK_Return);
    if (*c.answerEndsWith) {
      EXPECT_TRUE(WaitFor([&] { return Ended(c.title, c.answerEndsWith) == 1; })) << Logs();
      // The replay is written once the dialog has ended.
      EXPECT_TRUE(WaitFor([&] { return Read("user_data/rpl4/!old.rpl4_696").substr(0, 3) != "old"; }))
          << "not overwritten";
    } else {
      desk.Tap(XK_Escape);
      EXPECT_TRUE(WaitFor([&] { return Ended(c.title, " -> 0 (user)") == 1; })) << Logs();
    }
    EXPECT_TRUE(Close()) << Logs();
  }
}

// A box is modal over its dialog: a click on the dialog's Cancel behind the
// box does nothing; the box answered, the dialog is there, takes Enter on the
// name again (the box shows once more) and takes clicks.
TEST_F(DialogInput, AClickOnTheDialogUnderABoxChangesNothing) {
  ASSERT_TRUE(StartAtDialog(kToFreePlay)) << Logs();
  Desk desk(server.Name());
  ASSERT_TRUE(desk.Open());
  desk.Type("missing.stg4_696", 30ms);
  desk.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([this] { return Shown() == 2; })) << Logs();
  desk.Click(kCancelButton);
  Shoot("xvfb-box-over-dialog-after-click-behind.bmp");
  desk.Tap(XK_Return);
  desk.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([this] { return Shown() == 3; })) << "the dialog under the box ended\n" << Logs();
  EXPECT_EQ(Ended(kFreePlayTitle, " -> "), 0) << "the dialog under the box ended\n" << Logs();
  desk.Tap(XK_Return);
  desk.Click(kCancelButton);
  EXPECT_TRUE(WaitFor([this] { return Ended(kFreePlayTitle, " -> 0 (user)") == 1; })) << Logs();
  EXPECT_TRUE(Close()) << Logs();
}

// The pointer already resting where Cancel comes when the dialog opens: a
// click with no motion before it cancels the dialog.
TEST_F(DialogInput, AClickWithoutMotionWhereThePointerRestsCounts) {
  UseInput("100\n" + kToFreePlay);
  m_child = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
  ASSERT_TRUE(WaitFor([this] { return Count(Read("frames.log"), "\n") > 20; })) << Logs();
  Desk desk(server.Name());
  ASSERT_TRUE(desk.Open());
  desk.MoveTo(kCancelButton);
  ASSERT_TRUE(WaitFor([this] { return Shown() == 1; })) << Logs();
  desk.ClickHere();
  EXPECT_TRUE(WaitFor([this] { return Ended(kFreePlayTitle, " -> 0 (user)") == 1; })) << Logs();
  EXPECT_TRUE(Close()) << Logs();
}

// What is typed reaches the name box in order, however it is typed, and
// Enter opens the file named: a click on the game beside the dialog does not
// take the typing away, a fast typist loses nothing before Enter, and editing
// keys tapped faster than a frame act on the first tap.
TEST_F(DialogInput, TypedNamesReachTheNameBoxInOrderBeforeEnter) {
  const struct {
    const char* name;
    std::function<void(Desk&)> type;
  } cases[] = {
      {"a click beside the dialog, then typing",
       [](Desk& desk) {
         desk.Click(Point{20, 20});
         desk.Type("s01-1.stg4_696", 60ms);
       }},
      {"typing at 12 ms a character", [](Desk& desk) { desk.Type("s01-1.stg4_696", 12ms); }},
      {"BackSpace and Home tapped",
       [](Desk& desk) {
         desk.Type("1.stg4_696x", 40ms);
         desk.Tap(XK_BackSpace);
         desk.Tap(XK_Home);
         desk.Type("s01-", 40ms);
       }},
      {"Ctrl+A, then BackSpace tapped once",
       [](Desk& desk) {
         desk.Type("junk", 40ms);
         desk.Key(XK_Control_L, true);
         desk.Tap(XK_a);
         desk.Key(XK_Control_L, false);
         desk.Tap(XK_BackSpace);
         desk.Type("s01-1.stg4_696", 40ms);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kill();
    UseSampleProject();
    ASSERT_TRUE(StartAtDialog(kToFreePlay)) << Logs();
    Desk desk(server.Name());
    ASSERT_TRUE(desk.Open());
    c.type(desk);
    desk.Key(XK_Return, true);
    desk.Key(XK_Return, false);
    EXPECT_TRUE(WaitFor([this] { return Ended(kFreePlayTitle, " -> 1 (user)") == 1; })) << Logs();
    EXPECT_EQ(Shown(), 1) << "a box after Enter\n" << Logs();
    EXPECT_TRUE(Close()) << Logs();
  }
}

// Z held on the title opens FREE PLAY's dialog and stays down while it
// opens: its repeats type nothing into the name box.
TEST_F(DialogInput, AKeyHeldWhenTheDialogOpensTypesNothing) {
  env.erase("ZANDREL_INPUT");
  m_child = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
  Desk desk(server.Name());
  ASSERT_TRUE(desk.Open());
  // The title takes keys once it has faded in (40 frames); each move of its cursor sounds.
  // A tap no frame saw down is read once at the next frame; held shorter than
  // the title's key repeat (18 frames) even at the quick frames of a limiter
  // catching up, each moves the cursor once, and none moves it further.
  ASSERT_TRUE(WaitFor([this] { return Frames() > 60; })) << Logs();
  const auto moves = [this] { return Count(Read("trace.txt"), "sound 0\n"); };
  for (int down = 1; down <= 3; ++down) {
    desk.Tap(XK_Down, 30ms);
    ASSERT_TRUE(WaitFor([&] { return moves() >= down; })) << Logs();
  }
  const long moved = Frames();
  ASSERT_TRUE(WaitFor([&] { return Frames() > moved + 30; })) << Logs();
  ASSERT_EQ(moves(), 3) << Logs();
  desk.Key(XK_z, true);
  ASSERT_TRUE(WaitFor([this] { return Shown() == 1; })) << Logs();
  std::this_thread::sleep_for(1s);  // the key repeats meanwhile
  desk.Key(XK_z, false);
  desk.Type("s01-1.stg4_696", 40ms);
  desk.Tap(XK_Return);
  EXPECT_TRUE(WaitFor([this] { return Ended(kFreePlayTitle, " -> 1 (user)") == 1; })) << Logs();
  EXPECT_TRUE(Close()) << Logs();
}

}  // namespace
}  // namespace e2e
