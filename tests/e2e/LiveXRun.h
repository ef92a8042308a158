#pragma once
// The player on the real clock in a real X server (Xvfb, SDL's X11 driver),
// driven as a person drives it: keys and mouse buttons through XTest, and a
// close request as a window manager sends it.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PlayerRun.h"
#include "StoredPlace.h"
#include "library/util/Text.h"
#include "platform/display/Bitmap.h"
#include "support/Sanitizers.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "XPlayerRun.h"
#include "XWindowFind.h"

namespace e2e {

// The captions of the replay-save and stage-load dialogs, as the trace writes them.
inline const std::string kReplaySave = "リプレイファイルの保存";
inline const std::string kStageLoad = "ステージファイルの読み込み";

using Millis = std::chrono::milliseconds;

class LiveXRun : public XPlayerRun {
 protected:
  Display* x = nullptr;
  pid_t child = 0;
  std::string program = ZANDREL_PROGRAM;

  void SetUp() override {
    XPlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
    SlowDialogOpening(env);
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

  // The renderer the desktop gives the player (OpenGL through Mesa here), in
  // place of the software one the X tests choose: it has SDL make the window anew.
  void UseTheDesktopsRenderer() {
    env.erase("SDL_RENDER_DRIVER");
    env.erase("SDL_FRAMEBUFFER_ACCELERATION");
  }
  // Live keys and no frame limit: the run ends only as a person ends it.
  void RunUnscripted() {
    env.erase("ZANDREL_FRAMES");
    env.erase("ZANDREL_INPUT");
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

  // True once `reached` holds with the player running: within the player's
  // deadline, or within `limit` (longer in a sanitizer's build).
  template <typename Reached>
  bool WaitUntil(Reached reached) {
    return WaitWithin(reached, kPlayerDeadline);
  }
  template <typename Reached>
  bool WaitUntil(Reached reached, Millis limit) {
    return WaitWithin(reached, limit * testsupport::kSanitizerSlowdown);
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
  // True once the game has handed `frames` more frames over: a sign that it
  // went on past whatever came before, however slowly it runs.
  bool FramesGoOn(long frames = 60) {
    const long from = Frames();
    return WaitUntil([&] { return Frames() >= from + frames; });
  }
  // True once no frame has been handed over for half a second, within the player's deadline.
  bool FramesStandStill() {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    auto lastChange = std::chrono::steady_clock::now();
    for (long last = Frames(); std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(Millis(20));
      if (const long now = Frames(); now != last) {
        last = now;
        lastChange = std::chrono::steady_clock::now();
      }
      if (std::chrono::steady_clock::now() - lastChange >= Millis(500)) return true;
    }
    return false;
  }

  // A key pressed or let go. A press comes at least 40 ms after the same
  // key's release: SDL's X11 driver takes a release followed at once by a
  // press as the key's own repeat, and two taps would merge into a hold.
  void KeyDown(KeySym key, bool down) {
    const KeyCode code = XKeysymToKeycode(x, key);
    if (!code) return;
    if (down) std::this_thread::sleep_until(released[code] + Millis(40));
    XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
    XFlush(x);
    if (!down) released[code] = std::chrono::steady_clock::now();
  }
  // The server's autorepeat on or off (`xset r off`): off, a held key sends
  // its press once and nothing more until it is let go.
  void SetKeyRepeat(bool on) {
    XKeyboardControl control{};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(x, KBAutoRepeatMode, &control);
    XSync(x, False);
  }
  // Makes `key` go down or up `after` the event before it, timed by the X
  // server itself: a busy machine can delay the events but not bring them
  // closer together or further apart than that.
  void KeyAfter(KeySym key, bool down, Millis after) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), down ? True : False, after.count());
  }
  // A short tap, its hold timed by the X server: the player keeps a tap that
  // no frame saw down for the next frame, and a hold shorter than the menus'
  // key repeat (18 frames) even at the 3 ms frames of a limiter catching up
  // moves a cursor once.
  void Tap(KeySym key, Millis hold = Millis(30)) {
    KeyDown(key, true);
    KeyAfter(key, false, hold);
    XSync(x, False);  // the server has let the key go
    released[XKeysymToKeycode(x, key)] = std::chrono::steady_clock::now();
  }
  // Taps `key` until `done` holds. A tap is made again only once the game has
  // run about a second of frames after it without the effect (the scene was
  // not taking keys yet); frames stop while a dialog opens or waits, so no tap
  // lands in one, and a busy machine's slow frames are waited for.
  template <typename Done>
  bool TapUntil(KeySym key, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    for (int tap = 0; tap < 10 && Running(); ++tap) {
      const long tappedAt = Frames();
      Tap(key);
      while (!done() && Frames() < tappedAt + 60) {
        if (!Running() || std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(Millis(20));
      }
      if (done()) return true;
    }
    return false;
  }
  long DialogsShown() { return Count(Read("trace.txt"), "Dialog shown:"); }
  long Shown(const std::string& caption) { return Count(Read("trace.txt"), "Dialog shown: " + caption); }
  // Taps `key` until one more dialog or box is on the screen.
  bool TapUntilDialogShown(KeySym key) {
    const long before = DialogsShown();
    return TapUntil(key, [&] { return DialogsShown() > before; });
  }
  long MovesHeard() { return Count(Read("trace.txt"), "sound 0\n"); }
  // Moves the cursor of a menu `downs` items down, each move heard as sound 0;
  // true when it went exactly that far, counted once no more moves come for
  // longer than the menus' key repeat takes.
  bool MoveDown(int downs) { return Move(XK_Down, downs); }
  bool MoveUp(int ups) { return Move(XK_Up, ups); }
  // From a fresh start: waits for the title's fade-in (40 frames), then moves
  // to its item `downs` below the first.
  bool MoveToTitleItem(int downs) {
    return WaitUntil([this] { return Frames() > 60; }) && MoveDown(downs);
  }

  // Starts the player in the sample's first stage and waits until its
  // attempt records, so that F1 asks to save it.
  bool StartRecordingStage() {
    Start("data\\stg4\\s01-1.stg4_696");
    return WaitUntil([this] { return Read("trace.txt").find("Digest ") != std::string::npos; }) && FramesGoOn(10);
  }

  // From a fresh start: FREE PLAY's dialog, the sample's first stage typed in
  // it, and the stage played until its attempt records (after its caption),
  // so that F1 then asks to save it.
  bool PlayFreeStage() {
    if (!MoveToTitleItem(3) || !TapUntilDialogShown(XK_z)) return false;
    TypeAndEnter("Default.stg4_696");
    if (!WaitUntil([this] { return Scene() == "stage"; })) return false;
    return FramesGoOn(260);
  }

  // Types ASCII text key by key, with Shift for the characters that need it.
  void Type(const std::string& text, Millis gap = Millis(40)) {
    for (char c : text) {
      const bool shifted = (c >= 'A' && c <= 'Z') || c == '_';
      const KeySym key = c == '.' ? XK_period : c == '_' ? XK_underscore : static_cast<KeySym>(c);
      if (shifted) KeyDown(XK_Shift_L, true);
      Tap(key);
      if (shifted) KeyDown(XK_Shift_L, false);
      std::this_thread::sleep_for(gap);
    }
  }

  // Types a name and presses Enter: the dialog takes its input in order,
  // however slowly it reads it.
  void TypeAndEnter(const std::string& text) {
    Type(text);
    Tap(XK_Return);
  }

  // Waits for an error box, keeps a screenshot of it in the tests' folder,
  // dismisses it with Enter and waits for the game to hand frames over again.
  bool DismissErrorBox(const std::string& shot) {
    const std::string errorBox = "Dialog shown: エラー";
    if (!WaitUntil([&] { return Read("trace.txt").find(errorBox) != std::string::npos; })) return false;
    Shoot((fs::current_path() / shot).string());
    Tap(XK_Return);
    return FramesGoOn();
  }

  Window GameWindow() { return child > 0 ? FindWindowOfProcess(x, child) : 0; }
  // The window that holds the X focus when another client's window does,
  // named for a message ("0x1a00003 xmessage"); empty otherwise.
  std::string OtherClientFocused() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    const Window game = GameWindow();
    if (!game || focus <= PointerRoot || TopLevelOf(x, focus) == TopLevelOf(x, game)) return "";
    char* name = nullptr;
    XFetchName(x, focus, &name);
    std::ostringstream named;
    named << std::hex << "0x" << focus << " " << (name ? name : "(no name)");
    if (name) XFree(name);
    return named.str();
  }
  // True once the player has handed `frames` frames over with its window
  // found; else `why` says what kept them. An unfocused window is inactive
  // and hands none over, so another client's window holding the focus for ten
  // seconds ends the wait early.
  bool WaitForFrames(long frames, std::string& why) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    auto focusedElsewhereSince = start;
    for (auto now = start; Running() && now < deadline; now = std::chrono::steady_clock::now()) {
      if (Frames() > frames && GameWindow()) return true;
      const std::string focus = OtherClientFocused();
      if (focus.empty()) focusedElsewhereSince = now;
      if (now - focusedElsewhereSince >= std::chrono::seconds(10)) {
        why = "the game window never got the focus: " + focus + " holds it";
        return false;
      }
      std::this_thread::sleep_for(Millis(20));
    }
    why = Running() ? "no frames came within the deadline" : "the player ended";
    return false;
  }
  // The screen place of a point of the game window.
  bool ToScreen(int gameX, int gameY, int& screenX, int& screenY) {
    const Window window = GameWindow();
    Window unused;
    return window && XTranslateCoordinates(x, window, DefaultRootWindow(x), gameX, gameY, &screenX, &screenY, &unused);
  }
  // Where the client area stands on the screen now ({-1, -1}: no window).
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

  // WM_DELETE_WINDOW to the game window, or another, as its close box sends it.
  bool RequestClose() { return RequestClose(GameWindow()); }
  bool RequestClose(Window window) {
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
  // The exit status once the player has ended within the player's deadline,
  // or within `limit` (longer in a sanitizer's build); else -1.
  int WaitExit() {
    WaitUntil([] { return false; });  // a wait for nothing ends with the player
    return Running() ? -1 : status;
  }
  int WaitExit(Millis limit) {
    WaitUntil([] { return false; }, limit);
    return Running() ? -1 : status;
  }

  // The game window's 640 x 480 pixels as the screen shows it; empty without a window.
  std::vector<std::uint32_t> WindowPixels() {
    const Window window = GameWindow();
    XImage* image = window ? XGetImage(x, window, 0, 0, 640, 480, AllPlanes, ZPixmap) : nullptr;
    if (!image) return {};
    std::vector<std::uint32_t> pixels;
    for (int row = 0; row < 480; ++row)
      for (int column = 0; column < 640; ++column)
        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }
  // The same, written to the tests' folder.
  void Shoot(const std::string& name) {
    const std::vector<std::uint32_t> pixels = WindowPixels();
    if (!pixels.empty()) platform::display::WriteBitmap24(name, pixels, 640, 480);
  }

  int status = -1;

 private:
  template <typename Reached>
  bool WaitWithin(Reached reached, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      if (reached()) return true;
      std::this_thread::sleep_for(Millis(20));
    }
    return false;
  }
  bool Move(KeySym key, int moves) {
    const long before = MovesHeard();
    for (int move = 1; move <= moves; ++move)
      if (!TapUntil(key, [&] { return MovesHeard() >= before + move; })) return false;
    for (long heard = MovesHeard(); FramesGoOn(30) && MovesHeard() != heard;) heard = MovesHeard();
    return MovesHeard() == before + moves;
  }

  std::map<KeyCode, std::chrono::steady_clock::time_point> released;
};

}  // namespace e2e
