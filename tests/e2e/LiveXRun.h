#pragma once
// The player on the real clock in a real X server (Xvfb, SDL's X11 driver),
// driven as a person drives it: keys and mouse buttons through XTest, and a
// close request as a window manager sends it.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "PlayerRun.h"
#include "library/util/Text.h"
#include "platform/display/Bitmap.h"
#include "support/Sanitizers.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "XPlayerRun.h"
#include "XWindowFind.h"

namespace e2e {

using Millis = std::chrono::milliseconds;

class LiveXRun : public XPlayerRun {
 protected:
  Display* x = nullptr;
  pid_t child = 0;
  std::string program = ZANDREL_PROGRAM;

  void SetUp() override {
    XPlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
  }

  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    CloseConnection();
  }

  // Starts the player, its standard error kept in the project's "stderr.txt".
  void Start(const std::string& argument = "") {
    fs::remove(project / "frames.log");
    fs::remove(project / "trace.txt");
    child = testsupport::StartProgram(program, argument, project.Path(), env, project / "stderr.txt");
  }

  // Lets go of this test's own connection, before the X server is ended
  // under the player: Xlib ends a client whose server is gone.
  void CloseConnection() {
    if (x) XCloseDisplay(x);
    x = nullptr;
  }

  // True while the player runs; once it has ended, its status is in `status`.
  bool Running() {
    int raw = 0;
    if (child > 0 && waitpid(child, &raw, WNOHANG) == child) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      child = 0;
    }
    return child > 0;
  }

  // True once `reached` holds with the player running, within `limit` (longer
  // in a sanitizer's build).
  template <typename Reached>
  bool WaitUntil(Reached reached, Millis limit = Millis(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit * testsupport::kSanitizerSlowdown;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (reached()) return true;
      std::this_thread::sleep_for(Millis(20));
    }
    return false;
  }

  static long Count(const std::string& text, const std::string& what) {
    long count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
  }
  long Frames() { return Count(Read("frames.log"), "\n"); }
  // The scene of the newest frame handed over ("title", "stage", ...).
  std::string Scene() {
    const std::string log = Read("frames.log");
    const size_t end = log.rfind('\n', log.size() - 2);
    std::istringstream last(log.substr(end == std::string::npos ? 0 : end + 1));
    long frame = 0;
    std::string scene;
    last >> frame >> scene;
    return scene;
  }

  void KeyDown(KeySym key, bool down) {
    const KeyCode code = XKeysymToKeycode(x, key);
    if (code) XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
    XFlush(x);
  }
  void Tap(KeySym key, Millis hold = Millis(60)) {
    KeyDown(key, true);
    std::this_thread::sleep_for(hold);
    KeyDown(key, false);
  }
  // Taps `key` until `done` holds: a tap that a slow frame missed is made again.
  template <typename Done>
  bool TapUntil(KeySym key, Done done) {
    for (int tap = 0; tap < 10 && Running(); ++tap) {
      Tap(key, Millis(100));
      if (WaitUntil(done, Millis(1000))) return true;
    }
    return false;
  }
  long DialogsShown() { return Count(Read("trace.txt"), "Dialog shown:"); }
  // Taps `key` until one more dialog or box is on the screen.
  bool TapUntilDialogShown(KeySym key) {
    const long before = DialogsShown();
    return TapUntil(key, [&] { return DialogsShown() > before; });
  }
  // Moves the cursor of a menu `downs` items down, each move heard as sound 0.
  bool MoveDown(int downs) {
    const long before = Count(Read("trace.txt"), "sound 0\n");
    for (int move = 1; move <= downs; ++move)
      if (!TapUntil(XK_Down, [&] { return Count(Read("trace.txt"), "sound 0\n") >= before + move; })) return false;
    return true;
  }
  // From a fresh start: waits for the title's fade-in (40 frames), then moves
  // to its item `downs` below the first.
  bool MoveToTitleItem(int downs) {
    return WaitUntil([this] { return Frames() > 60; }) && MoveDown(downs);
  }

  // From a fresh start: FREE PLAY's dialog, the sample's first stage typed in
  // it, and the stage played until its attempt records (after its caption),
  // so that F1 then asks to save it.
  bool PlayFreeStage() {
    if (!MoveToTitleItem(3) || !TapUntilDialogShown(XK_z)) return false;
    std::this_thread::sleep_for(Millis(500));
    TypeAndEnter("Default.stg4_696");
    if (!WaitUntil([this] { return Scene() == "stage"; }, Millis(10000))) return false;
    const long start = Frames();
    return WaitUntil([&] { return Frames() > start + 260; });
  }

  // Types ASCII text key by key, with Shift for the characters that need it.
  void Type(const std::string& text, Millis gap = Millis(80)) {
    for (char c : text) {
      const bool shifted = (c >= 'A' && c <= 'Z') || c == '_';
      const KeySym key = c == '.' ? XK_period : c == '_' ? XK_underscore : static_cast<KeySym>(c);
      if (shifted) KeyDown(XK_Shift_L, true);
      Tap(key, Millis(30));
      if (shifted) KeyDown(XK_Shift_L, false);
      std::this_thread::sleep_for(gap);
    }
  }

  // Types a name and presses Enter once the characters have had time to
  // reach the dialog, even at a slow frame rate.
  void TypeAndEnter(const std::string& text) {
    Type(text);
    std::this_thread::sleep_for(Millis(1000));
    Tap(XK_Return);
  }

  // Waits for an error box, keeps a screenshot of it in the tests' folder,
  // dismisses it with Enter and waits for the game to hand frames over again.
  bool DismissErrorBox(const std::string& shot) {
    const std::string errorBox = "Dialog shown: " + Sjis("エラー");
    if (!WaitUntil([&] { return Read("trace.txt").find(errorBox) != std::string::npos; }, Millis(10000))) return false;
    std::this_thread::sleep_for(Millis(500));
    Shoot((fs::current_path() / shot).string());
    Tap(XK_Return);
    const long before = Frames();
    return WaitUntil([&] { return Frames() > before + 60; }, Millis(10000));
  }

  Window GameWindow() { return child > 0 ? FindWindowOfProcess(x, child) : 0; }
  // The screen place of a point of the game window.
  bool ToScreen(int gameX, int gameY, int& screenX, int& screenY) {
    const Window window = GameWindow();
    Window unused;
    return window && XTranslateCoordinates(x, window, DefaultRootWindow(x), gameX, gameY, &screenX, &screenY, &unused);
  }
  // Moves the pointer to a point of the game window and clicks `clicks` times.
  void Click(int gameX, int gameY, int clicks = 1, unsigned button = 1) {
    int sx = 0, sy = 0;
    if (!ToScreen(gameX, gameY, sx, sy)) return;
    XTestFakeMotionEvent(x, -1, sx, sy, CurrentTime);
    XFlush(x);
    std::this_thread::sleep_for(Millis(30));
    for (int i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(x, button, True, CurrentTime);
      XFlush(x);
      std::this_thread::sleep_for(Millis(40));
      XTestFakeButtonEvent(x, button, False, CurrentTime);
      XFlush(x);
      std::this_thread::sleep_for(Millis(60));
    }
  }

  // WM_DELETE_WINDOW to the game window, as its close box sends it.
  bool RequestClose() {
    const Window window = GameWindow();
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    return true;
  }
  // The exit status once the player has ended within `limit` (longer in a
  // sanitizer's build), else -1.
  int WaitExit(Millis limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit * testsupport::kSanitizerSlowdown;
    while (Running()) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(Millis(20));
    }
    return status;
  }

  // The game window as the screen shows it, written to the tests' folder.
  void Shoot(const std::string& name) {
    const Window window = GameWindow();
    if (!window) return;
    XImage* image = XGetImage(x, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image) return;
    std::vector<std::uint32_t> pixels;
    for (int row = 0; row < 480; ++row)
      for (int column = 0; column < 640; ++column)
        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
    platform::display::WriteBitmap24(name, pixels, 640, 480);
  }

  int status = -1;
};

}  // namespace e2e
