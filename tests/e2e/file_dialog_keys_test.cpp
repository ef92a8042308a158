// FREE PLAY's file dialog driven from the keyboard alone, as a player
// without a mouse drives it: the player in a real X server (Xvfb, SDL's X11
// driver), keys made on the server's keyboard (XTest), the real clock.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "PlayerRun.h"
#include "platform/display/Bitmap.h"
#include "platform/overlay/DialogTemplate.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XServer.h"

namespace e2e {
namespace {

using platform::overlay::UnitsToPixelsX, platform::overlay::UnitsToPixelsY, platform::overlay::kTitleBarHeight;

// Screenshots go to the folder the tests start in.
const fs::path kShotFolder = fs::current_path();

// A rectangle of the game area, in its dots.
struct Area {
  int x, y, width, height;
};

// Where the chooser (260 x 190 units and a title bar, centred on the game
// area) puts an item placed at x, y of width w, height h units.
Area ChooserItem(int x, int y, int w, int h) {
  const int left = (640 - UnitsToPixelsX(260)) / 2, top = (480 - UnitsToPixelsY(190) - kTitleBarHeight) / 2;
  return {left + UnitsToPixelsX(x), top + kTitleBarHeight + UnitsToPixelsY(y), UnitsToPixelsX(w), UnitsToPixelsY(h)};
}
const Area kFolderLine = ChooserItem(10, 6, 240, 10);
const Area kEntryList = ChooserItem(10, 18, 240, 110);

class FileDialogKeys : public PlayerRun {
 protected:
  XServer server;
  Display* m_x = nullptr;
  pid_t m_child = 0;

  void SetUp() override {
    PlayerRun::SetUp();
    ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    UseSampleProject();
    // The real keyboard on the real clock, in the server's window, drawn by SDL's own renderer.
    for (const char* name : {"ZANDREL_HEADLESS", "ZANDREL_FAST", "ZANDREL_FRAMES", "ZANDREL_INPUT"}) env.erase(name);
    ShowOnXServer(env, server.Name());
    // More stages than the list shows at once, so that the page keys have a page to move by.
    for (int i = 0; i < 12; ++i) {
      const std::string name = "x" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".stg4_696";
      fs::copy_file(project / "data/stg4/s01-1.stg4_696", project / "data/stg4" / name);
    }
    m_x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(m_x, nullptr);
  }
  void TearDown() override {
    if (m_child > 0) {
      kill(m_child, SIGTERM);
      for (int i = 0; i < 250 && waitpid(m_child, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(m_child, SIGKILL);
      waitpid(m_child, nullptr, 0);
    }
    if (m_x) XCloseDisplay(m_x);
  }

  bool Running() {
    if (m_child > 0 && waitpid(m_child, nullptr, WNOHANG) == m_child) m_child = 0;
    return m_child > 0;
  }

  // True once `reached` holds, the player still running, within the time given.
  template <typename Reached>
  bool WaitUntil(Reached reached, std::chrono::milliseconds within = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (reached()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  long Count(const std::string& what, const std::string& file = "trace.txt") {
    const std::string trace = Read(file);
    long count = 0;
    for (size_t at = trace.find(what); at != std::string::npos; at = trace.find(what, at + what.size())) ++count;
    return count;
  }

  // A key pressed and let go on the server's keyboard, then a pause as a person's.
  void Press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(m_x, key);
    XTestFakeKeyEvent(m_x, code, True, CurrentTime);
    XFlush(m_x);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeKeyEvent(m_x, code, False, CurrentTime);
    XFlush(m_x);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  // Lower-case letters, digits, '.', '-' and '_' (Shift and '-').
  void Type(const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(m_x, XK_Shift_L);
    for (const char c : text) {
      if (c == '_') XTestFakeKeyEvent(m_x, shift, True, CurrentTime);
      Press(c == '.' ? XK_period : c == '-' || c == '_' ? XK_minus : static_cast<KeySym>(c));
      if (c == '_') XTestFakeKeyEvent(m_x, shift, False, CurrentTime);
    }
  }

  // The game area's pixels (0xRRGGBB) as the server shows them: the window is
  // centred on a screen without a window manager.
  std::vector<std::uint32_t> GameArea() {
    std::vector<std::uint32_t> pixels;
    const int left = (kScreenWidth - 640) / 2, top = (kScreenHeight - 480) / 2;
    if (XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), left, top, 640, 480, AllPlanes, ZPixmap)) {
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
      XDestroyImage(image);
    }
    return pixels;
  }
  static std::vector<std::uint32_t> Cut(const std::vector<std::uint32_t>& pixels, const Area& area) {
    std::vector<std::uint32_t> cut;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x) cut.push_back(pixels[static_cast<size_t>(y) * 640 + x]);
    return cut;
  }
  void Shoot(const std::string& name) {
    EXPECT_TRUE(platform::display::WriteBitmap24((kShotFolder / name).string(), GameArea(), 640, 480));
  }

  // Presses a key and waits until the area shows something else: a key the
  // dialog ignored leaves it as it was.
  bool PressChanging(KeySym key, const Area& area) {
    const std::vector<std::uint32_t> before = Cut(GameArea(), area);
    Press(key);
    return WaitUntil([&] { return Cut(GameArea(), area) != before; });
  }

  // Starts the player and opens FREE PLAY's dialog from the title (the fourth item).
  void OpenFreePlayDialog() {
    m_child = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
    // The title takes keys once it has faded in (40 frames).
    ASSERT_TRUE(WaitUntil([this] { return Count("\n", "frames.log") > 60; })) << Read("Report_Game.txt");
    for (int moves = 1; moves <= 3; ++moves) {
      for (int press = 0; press < 10 && Count("sound 0\n") < moves; ++press) {
        Press(XK_Down);
        // A tap the title's frame missed is made again.
        WaitUntil([&] { return Count("sound 0\n") >= moves; }, std::chrono::seconds(2));
      }
      ASSERT_EQ(Count("sound 0\n"), moves) << Read("trace.txt");
    }
    for (int press = 0; press < 10 && Count("Dialog shown:") == 0; ++press) {
      Press(XK_z);
      WaitUntil([&] { return Count("Dialog shown:") == 1; }, std::chrono::seconds(2));
    }
    ASSERT_EQ(Count("Dialog shown:"), 1) << Read("trace.txt");
    // Until the dialog has drawn itself a few times.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  bool StageStartedFrom(const std::string& file) {
    return WaitUntil([&] {
             const std::string trace = Read("trace.txt");
             const size_t chosen = trace.find("File chosen: ");
             return chosen != std::string::npos && trace.find("SetStage", chosen) != std::string::npos;
           }) &&
           Read("trace.txt").find("/data/stg4/" + file + "\n") != std::string::npos;
  }
};

// The list, reached with Tab, answers every key of a list: its focus mark and
// selection move (the list's pixels change at every key), BackSpace goes up to
// data\ and Enter back into the folder selected there, and Enter opens the
// stage the keys came to. The list: ..\, old_ver\, Default, c01-1, c02-1,
// s01-1, s01-2, x00 .. x11; ten rows a page.
TEST_F(FileDialogKeys, ListDrivenByKeysOpensTheStageTheKeysChose) {
  ASSERT_NO_FATAL_FAILURE(OpenFreePlayDialog());
  Shoot("xvfb-chooser-keys-0-opened.bmp");
  // Name box, Open, Cancel, the list: the list's first entry gets the focus mark.
  Press(XK_Tab);
  Press(XK_Tab);
  ASSERT_TRUE(PressChanging(XK_Tab, kEntryList));
  Shoot("xvfb-chooser-keys-1-list-focused.bmp");

  const std::vector<std::uint32_t> stg4 = Cut(GameArea(), kFolderLine);
  ASSERT_TRUE(PressChanging(XK_BackSpace, kFolderLine)) << "BackSpace did not go to the parent folder";
  Shoot("xvfb-chooser-keys-2-parent.bmp");
  ASSERT_TRUE(PressChanging(XK_Return, kFolderLine));
  EXPECT_EQ(Cut(GameArea(), kFolderLine), stg4) << "Enter did not go back into the folder left";

  const struct {
    KeySym key;
    const char* shot;
  } steps[] = {{XK_Down, "3-down"},     {XK_Down, "4-down"}, {XK_End, "5-end"},      {XK_Home, "6-home"},
               {XK_Next, "7-pagedown"}, {XK_x, "8-letter"},  {XK_Prior, "9-pageup"}, {XK_x, "10-letter"}};
  for (const auto& step : steps) {
    ASSERT_TRUE(PressChanging(step.key, kEntryList)) << step.shot;
    Shoot(std::string("xvfb-chooser-keys-") + step.shot + ".bmp");
  }
  // Home: ..\ (0); PageDown: x02 (9); x: x03 (10); PageUp: old_ver\ (1); x: x00 (7).
  Press(XK_Return);
  EXPECT_TRUE(StageStartedFrom("x00.stg4_696")) << Read("trace.txt");
}

// A name that is not there: the not-found box, answered with Enter, gives the
// focus back to the name box with its text selected, and the right name typed
// then replaces it and opens the stage.
TEST_F(FileDialogKeys, AfterTheNotFoundBoxTypingReplacesTheName) {
  ASSERT_NO_FATAL_FAILURE(OpenFreePlayDialog());
  Type("nothere");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Press(XK_Return);
  ASSERT_TRUE(WaitUntil([this] { return Count("Dialog shown:") == 2; })) << Read("trace.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shoot("xvfb-chooser-not-found.bmp");
  Press(XK_Return);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Type("s01-2.stg4_696");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shoot("xvfb-chooser-name-retyped.bmp");
  Press(XK_Return);
  EXPECT_TRUE(StageStartedFrom("s01-2.stg4_696")) << Read("trace.txt");
  EXPECT_EQ(Count("Dialog shown:"), 2) << "the name was not replaced";
}

}  // namespace
}  // namespace e2e
