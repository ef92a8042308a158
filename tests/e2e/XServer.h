#pragma once
// A real X server (Xvfb) for whole-program runs with SDL's X11 video driver,
// with a window manager when a test needs one.
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace e2e {

constexpr int kScreenWidth = 1280, kScreenHeight = 960;  // twice the game's 640 x 480

// How long a player in the X server may take to reach what a test waits for:
// half a minute alone, but sanitizer builds running eight at a time on a busy
// machine need several times that. A hang still fails well within the test's
// own timeout.
constexpr std::chrono::minutes kPlayerDeadline{2};

// An Xvfb server on a display number it chooses itself, ended with the test;
// its screen is kScreenWidth x kScreenHeight unless given, with Xvfb's other
// options after it.
class XServer {
 public:
  explicit XServer(int width = kScreenWidth, int height = kScreenHeight, const std::vector<std::string>& options = {}) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), options.begin(), options.end());
    Launch(args, environ);
  }
  // A server shown in windows on `host` (Xephyr) whose screens, each "WxH",
  // stand side by side joined by Xinerama alone: RandR tells the first only,
  // as on a desktop of several monitors without RandR.
  XServer(const XServer& host, const std::vector<std::string>& screens) {
    std::vector<std::string> args = {"Xephyr", "-displayfd", "3", "+xinerama", "-nolisten", "tcp"};
    for (const std::string& screen : screens) args.insert(args.end(), {"-screen", screen});
    std::vector<std::string> settings = {"DISPLAY=" + host.Name()};
    Launch(args, EnvironmentWith(settings).data());
  }
  ~XServer() { Stop(); }
  // Ends the window manager and the server, as a server that goes away does.
  // One that does not end on SIGTERM is killed: fluxbox's handler of it calls
  // Xlib, and deadlocks when the signal comes while fluxbox is inside Xlib.
  void Stop() {
    GoOn();
    GoOnWindowManager();
    for (pid_t* pid : {&m_windowManager, &m_pid}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      if (testsupport::WaitProgramWithin(*pid, std::chrono::seconds(5)) < 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
      }
      *pid = 0;
    }
    if (m_home.empty()) return;
    EndProgramsWithHome(m_home);
    std::filesystem::remove_all(std::exchange(m_home, {}));
  }
  // Kills the server outright, as a server that crashes goes: its clients
  // meet their connections cut, whatever they are doing.
  void Kill() {
    if (m_pid > 0) kill(m_pid, SIGKILL);
  }
  // Stops the server (SIGSTOP), as one that no longer answers; GoOn lets it go on.
  void Hold() {
    if (m_pid > 0) kill(m_pid, SIGSTOP);
  }
  void GoOn() {
    if (m_pid > 0) kill(m_pid, SIGCONT);
  }
  // ":N", or empty when the server did not start.
  std::string Name() const { return m_display.empty() ? "" : ":" + m_display; }

  // Starts a window manager (openbox unless named: twm and fluxbox frame
  // windows their own way), which full-screen windows need to be laid over
  // the screen; true once it manages windows: it has taken the root window's
  // redirection and framed a probe window mapped after that, so that no
  // test's result hangs on how soon it gets to a window mapped early.
  // `settings` ("NAME=value") go into its environment.
  bool StartWindowManager(const char* name = "openbox", std::vector<std::string> settings = {}) {
    if (!SpawnWindowManager(name, std::move(settings))) return false;
    Display* x = XOpenDisplay(Name().c_str());
    if (!x) return false;
    const bool managing = WaitFor([&] { return RedirectsTheRoot(x); }) && FramesAProbe(x);
    XCloseDisplay(x);
    return managing;
  }

  // Starts the window manager and stops it (SIGSTOP) the moment it takes the
  // root window's redirection, before it has turned to the windows mapped
  // meanwhile, as a window manager still starting or busy holds them; true
  // once it is held so. GoOnWindowManager lets it go on.
  bool StartWindowManagerHeldAtItsStart(const char* name = "openbox") {
    if (!SpawnWindowManager(name)) return false;
    Display* x = XOpenDisplay(Name().c_str());
    if (!x) return false;
    const bool named = WaitFor([&] { return RedirectsTheRoot(x); }, std::chrono::microseconds(200));
    if (named) kill(m_windowManager, SIGSTOP);
    XCloseDisplay(x);
    return named;
  }
  // Ends the running window manager with `signal`, as one that quits or is
  // killed mid-session; true once it has ended.
  bool EndWindowManager(int signal = SIGTERM) {
    if (m_windowManager <= 0) return false;
    GoOnWindowManager();
    kill(m_windowManager, signal);
    if (testsupport::WaitProgramWithin(m_windowManager, std::chrono::seconds(5)) < 0) return false;
    m_windowManager = 0;
    return true;
  }
  // Lines of fluxbox's style (its resources, "name: value") that a fluxbox
  // started from here on lays over its own.
  void StyleFluxbox(std::string lines) { m_fluxboxStyle = std::move(lines); }
  // Stops the running window manager (SIGSTOP), as one that is busy holds every request.
  void HoldWindowManager() {
    if (m_windowManager > 0) kill(m_windowManager, SIGSTOP);
  }
  void GoOnWindowManager() {
    if (m_windowManager > 0) kill(m_windowManager, SIGCONT);
  }

 private:
  // This process's environment with `settings` ("NAME=value") in place of its own of those names.
  static std::vector<char*> EnvironmentWith(std::vector<std::string>& settings) {
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
      if (std::none_of(settings.begin(), settings.end(), [&](const std::string& s) { return nameOf(s) == nameOf(*e); }))
        envp.push_back(*e);
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    return envp;
  }

  // Starts the server `args` name; it writes its display number on
  // descriptor 3 once it accepts clients.
  void Launch(std::vector<std::string> args, char* const* envp) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char c;
    while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') m_display += c;
    close(fds[0]);
  }

  // The window manager's files (fluxbox writes its settings under $HOME) go
  // to a folder of this server's own, and what it says to the terminal nowhere.
  bool SpawnWindowManager(const char* name, std::vector<std::string> settings = {}) {
    char home[] = "/tmp/zandrel-wm-XXXXXX";
    if (!mkdtemp(home)) return false;
    m_home = home;
    if (std::strcmp(name, "fluxbox") == 0 && !WriteFluxboxSettings(m_home, m_fluxboxStyle)) return false;
    settings.insert(settings.end(), {"DISPLAY=" + Name(), "HOME=" + m_home});
    std::vector<char*> envp = EnvironmentWith(settings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = name;
    char* argv[] = {program.data(), nullptr};
    const bool spawned = posix_spawnp(&m_windowManager, name, &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
  }

  // fluxbox sets its style's wallpaper through fbsetbg, which finds no
  // setter here and shows a box that takes the focus from the game window,
  // whose frames then stop as an inactive window's do. An unset background
  // leaves the root window alone.
  static bool WriteFluxboxSettings(const std::filesystem::path& home, const std::string& style) {
    const std::filesystem::path folder = home / ".fluxbox";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream overlay(folder / "overlay");
    overlay << "background: unset\n" << style;
    std::ofstream init(folder / "init");
    init << "session.styleOverlay: " << (folder / "overlay").string() << "\n";
    return !error && overlay.flush() && init.flush();
  }

  // Ends every program still running with `home` as its $HOME: what the
  // window manager started, which may have left its process group (fluxbox
  // starts its commands in sessions of their own) and outlives the server
  // when it connects late, to the next server given the same display number.
  static void EndProgramsWithHome(const std::string& home) {
    const std::string setting = "HOME=" + home;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environment(entry.path() / "environ", std::ios::binary);
      for (std::string variable; std::getline(environment, variable, '\0');)
        if (variable == setting) {
          kill(std::stoi(name), SIGKILL);
          break;
        }
    }
  }

  // True once `done` holds, looked at every `pause` for at most ten seconds.
  template <typename Done>
  static bool WaitFor(Done done, std::chrono::microseconds pause = std::chrono::milliseconds(20)) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(pause))
      if (done()) return true;
    return false;
  }

  // A window manager redirects the root window's map requests to itself:
  // the root's events selected by all its clients then hold the redirection.
  static bool RedirectsTheRoot(Display* x) {
    XWindowAttributes root{};
    return XGetWindowAttributes(x, DefaultRootWindow(x), &root) && (root.all_event_masks & SubstructureRedirectMask);
  }

  // A window mapped now is framed (reparented) and shown by the window
  // manager. Its map is asked for again at each look: openbox may put a map
  // request that comes as it starts aside, and sleep until another wakes it.
  // It names its own place: twm has a window that does not placed by hand,
  // the whole server held meanwhile.
  static bool FramesAProbe(Display* x) {
    const Window root = DefaultRootWindow(x);
    const Window probe = XCreateSimpleWindow(x, root, 0, 0, 16, 16, 0, 0, 0);
    // A window that names its own place: twm has the user place any other
    // one with the pointer, and holds the server until then.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    XSetWMNormalHints(x, probe, &hints);
    const bool framed = WaitFor([&] {
      XMapWindow(x, probe);
      XSync(x, False);
      Window rootOf = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      XWindowAttributes attributes{};
      if (!XQueryTree(x, probe, &rootOf, &parent, &children, &count)) return false;
      if (children) XFree(children);
      return parent != root && XGetWindowAttributes(x, probe, &attributes) && attributes.map_state == IsViewable;
    });
    XDestroyWindow(x, probe);
    XSync(x, False);
    return framed;
  }

  pid_t m_pid = 0;
  pid_t m_windowManager = 0;
  std::string m_display;
  std::string m_home;  // the window manager's $HOME, removed with the server
  std::string m_fluxboxStyle;
};

// A server stopped for the rest of a scope, as one that no longer answers,
// and let go on at its end whatever the test's outcome.
class HeldXServer {
 public:
  explicit HeldXServer(XServer& server) : m_server(server) { m_server.Hold(); }
  ~HeldXServer() { m_server.GoOn(); }
  HeldXServer(const HeldXServer&) = delete;
  HeldXServer& operator=(const HeldXServer&) = delete;

 private:
  XServer& m_server;
};

// Points a player's environment at `display` through SDL's X11 driver and its
// own renderer: the frame goes to the X server as an image, with no OpenGL
// library loaded in the player (this machine has no graphics card). SDL would
// otherwise show its own renderer's picture through an OpenGL texture. Under
// AddressSanitizer a module the X libraries load and unload keeps a few bytes
// that no suppression can name once it is gone, so leaks are not checked.
// A local display no X server has: far above the numbers that servers
// choosing their own (-displayfd) take, and apart for each test process and
// each of its `slot`s (0 to 7).
inline std::string UnservedDisplay(int slot = 0) {
  constexpr int kSlots = 8;
  for (int number = 3000 + (getpid() % 400) * kSlots + slot;; number += 400 * kSlots) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X" + n + "-lock") && !std::filesystem::exists("/tmp/.X11-unix/X" + n))
      return ":" + n;
  }
}

inline void ShowOnXServer(std::map<std::string, std::string>& env, const std::string& display) {
  env["DISPLAY"] = display;
  env["SDL_VIDEODRIVER"] = "x11";
  env["SDL_RENDER_DRIVER"] = "software";
  env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
}

// Dialogs open a second late, as the set-up of their screen takes on a busy
// machine: a test that only holds when dialogs open at once fails at every
// run. ZANDREL_DIALOG_DELAY in the tests' own environment sets another delay.
inline void SlowDialogOpening(std::map<std::string, std::string>& env) {
  const char* delay = std::getenv("ZANDREL_DIALOG_DELAY");
  env["ZANDREL_DIALOG_DELAY"] = delay ? delay : "1000";
}

}  // namespace e2e
