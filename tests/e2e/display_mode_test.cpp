// The player in each display mode in a real X server (Xvfb, with the openbox
// window manager) on the real clock: how fast frames come, whether the mouse
// pointer shows, and the limits of the sizeable window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

// Last: Xlib's macros must not reach other headers.
#include <X11/extensions/Xfixes.h>

#include "XServer.h"
#include "XWindowFind.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// File times are wall-clock times.
using WallClock = std::chrono::system_clock;

struct DisplayMode {
  int direct3D, windowMode, vsync;
};

std::string Describe(const DisplayMode& mode) {
  return std::string(mode.direct3D ? "Direct3D" : "DirectDraw") + (mode.windowMode ? " windowed" : " full screen") +
         " VSync=" + std::to_string(mode.vsync);
}

// One player on the real clock in its own copy of the sample project, with
// SDL's X11 driver and software renderer on the given X server.
class XPlayer {
 public:
  XPlayer(const std::string& display, const DisplayMode& mode, int frames) {
    fs::remove_all(m_project.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_project.Path(), fs::copy_options::recursive);
    std::ofstream(m_project / "System.ini", std::ios::binary)
        << "Direct3D=" << mode.direct3D << "\nWindowMode=" << mode.windowMode << "\nVSync=" << mode.vsync
        << "\nShowFps=0\nExit\n";
    m_env = {{"SDL_AUDIODRIVER", "dummy"},
             {"ZANDREL_RUNTIME_DIR", m_runtime.Path().string()},
             {"ZANDREL_FRAME_LOG", FrameLog().string()},
             {"ZANDREL_FRAMES", std::to_string(frames)}};
    ShowOnXServer(m_env, display);
  }
  ~XPlayer() {
    if (m_pid > 0 && !m_status) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  void Set(const std::string& name, const std::string& value) { m_env[name] = value; }
  void Start() {
    m_started = Clock::now();
    m_pid = testsupport::StartProgram(ZANDREL_PROGRAM, "", m_project.Path(), m_env);
  }
  pid_t Pid() const { return m_pid; }

  // A frame of the log and when it was handed over, as the file system
  // stamped the log: a test that looks late still knows when it came.
  struct FrameMark {
    int frame = 0;
    WallClock::time_point written;
  };

  // One look at the run: notes the first frame mark and whether the program
  // ended (killed once past the deadline). True once it has ended.
  bool Poll() {
    if (m_status) return true;
    if (m_pid <= 0) {
      m_status = -1;
      return true;
    }
    if (!m_firstMark) m_firstMark = MarkFrameLog();
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (Clock::now() - m_started > kPlayerDeadline) {
      kill(m_pid, SIGKILL);
    }
    return m_status.has_value();
  }
  void Wait() {
    while (!Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Asks the program to end, as the desktop's session does at its close.
  void Terminate() {
    if (m_pid > 0 && !m_status) kill(m_pid, SIGTERM);
  }
  // Waits until n frames are handed over; false when the program ended first.
  bool WaitForFrames(int n) {
    while (!Poll() && FramesHandedOver() < n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !m_status;
  }

  int ExitStatus() const { return m_status.value_or(-1); }
  FrameMark FirstMark() const { return m_firstMark.value_or(FrameMark{}); }
  // Seconds from the first frame's hand-over to the last one's.
  double SecondsFromFirstToLastFrame() const {
    const std::optional<FrameMark> last = MarkFrameLog(false);
    if (!m_firstMark || !last) return 0;
    return std::chrono::duration<double>(last->written - m_firstMark->written).count();
  }
  int FramesHandedOver() const {
    std::ifstream log(FrameLog());
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }
  std::string Report() const {
    std::ifstream in(m_project / "Report_Game.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path FrameLog() const { return m_project / "frames.log"; }
  // Frame 1 at the log's birth, where the file system keeps it (`first`);
  // else the last frame the log holds, at its last change (each frame's line
  // is appended in one write).
  std::optional<FrameMark> MarkFrameLog(bool first = true) const {
    struct statx stamps {};
    if (statx(AT_FDCWD, FrameLog().c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &stamps) != 0 ||
        stamps.stx_size == 0)
      return std::nullopt;
    if (first && (stamps.stx_mask & STATX_BTIME)) return FrameMark{1, WallTime(stamps.stx_btime)};
    std::string bytes(stamps.stx_size, '\0');
    std::ifstream(FrameLog(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return FrameMark{static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')), WallTime(stamps.stx_mtime)};
  }
  static WallClock::time_point WallTime(const struct statx_timestamp& stamp) {
    const auto since = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(since));
  }
  testsupport::TempDir m_project, m_runtime;
  std::map<std::string, std::string> m_env;
  pid_t m_pid = -1;
  Clock::time_point m_started;
  std::optional<FrameMark> m_firstMark;
  std::optional<int> m_status;
};

// One player for each mode, all at once, each on a server of its own; all
// servers are up before the first player starts. Returns once all have ended.
void RunEachModeAtOnce(const std::vector<DisplayMode>& modes, int frames,
                       std::vector<std::unique_ptr<XServer>>& servers, std::vector<std::unique_ptr<XPlayer>>& players) {
  for (const DisplayMode& mode : modes) {
    servers.push_back(std::make_unique<XServer>());
    ASSERT_FALSE(servers.back()->Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    // Full screen needs a window manager to lay the window over the screen.
    const bool managed = mode.windowMode != 0 || servers.back()->StartWindowManager();
    ASSERT_TRUE(managed) << "openbox does not start";
    players.push_back(std::make_unique<XPlayer>(servers.back()->Name(), mode, frames));
  }
  for (auto& player : players) player->Start();
  for (bool running = true; running;) {
    running = false;
    for (auto& player : players) running = !player->Poll() || running;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class DisplayModeRun : public ::testing::Test {
 protected:
  XServer server;
  Display* x = nullptr;

  void SetUp() override {
    ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start (scripts/setup-deps.sh installs it)";
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
  }

  // Whether the X server draws a pointer where the pointer is: a hidden one
  // is an image without a single opaque pixel.
  bool PointerDrawn() {
    XFixesCursorImage* image = XFixesGetCursorImage(x);
    if (!image) return false;
    bool drawn = false;
    for (int i = 0; i < image->width * image->height; ++i) drawn = drawn || (image->pixels[i] >> 24) != 0;
    XFree(image);
    return drawn;
  }

  struct Size {
    int width, height;
  };
  Size SizeOf(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, window, &attributes);
    return {attributes.width, attributes.height};
  }
  // Asks for a size as a user dragging the frame would (the window manager
  // decides), and waits until the window's size changes, however long a busy
  // window manager takes, up to the player's deadline.
  Size RequestSize(Window window, int width, int height) {
    const Size before = SizeOf(window);
    XResizeWindow(x, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x, False);
    Size now = before;
    for (const auto deadline = Clock::now() + kPlayerDeadline;
         now.width == before.width && now.height == before.height && Clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      now = SizeOf(window);
    }
    return now;
  }
};

// One speed in every display mode, vertical sync or not: the rate limiter
// paces each at the project's 60 frames a second, here 361 frames over 6.0 s
// of its schedule; the exact pace is the limiter's test on the injected
// clock. On the real clock a busy machine may hold any frame up, and the
// limiter catches up only what it fell behind by less than a second (a longer
// stall starts its schedule afresh, later). So however loaded the machine,
// frame 1's line, written before frame 2 passes the limiter, comes less than
// a second and a frame after the schedule's start, and frame 361's not before
// 6.0 s after it: at least 4.98 s apart, less a few milliseconds for the file
// system's coarse time stamps. Frames paced by a display's refresh (75 Hz
// would give 4.8 s) or not at all come sooner. The modes run at once, each on
// a server of its own.
TEST(DisplayModePacing, EveryModeTakesTwoSecondsForEachOneHundredTwentyFrames) {
  constexpr int kFrames = 361;
  constexpr double kScheduled = (kFrames - 1) / 60.0, kCatchUp = 1.0 + 1 / 60.0, kStamps = 0.03;
  // Each back end with each VSync setting, and each in a window and in full
  // screen (DirectDraw in a window waits for the vertical blank whatever VSync says).
  const std::vector<DisplayMode> modes = {{1, 1, 0}, {1, 1, 1}, {1, 0, 2}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}};
  std::vector<std::unique_ptr<XServer>> servers;
  std::vector<std::unique_ptr<XPlayer>> players;
  ASSERT_NO_FATAL_FAILURE(RunEachModeAtOnce(modes, kFrames, servers, players));
  for (size_t i = 0; i < modes.size(); ++i) {
    const XPlayer& player = *players[i];
    SCOPED_TRACE(Describe(modes[i]));
    ASSERT_EQ(player.ExitStatus(), 0) << player.Report();
    ASSERT_EQ(player.FramesHandedOver(), kFrames);
    ASSERT_EQ(player.FirstMark().frame, 1) << "the file system keeps no birth time";
    EXPECT_GE(player.SecondsFromFirstToLastFrame(), kScheduled - kCatchUp - kStamps);
  }
}

// Full screen hides the pointer; a window shows it (the pointer is moved
// over the game's window before looking).
TEST_F(DisplayModeRun, PointerIsHiddenOnlyInFullScreen) {
  for (const DisplayMode& mode :
       {DisplayMode{1, 0, 0}, DisplayMode{0, 0, 0}, DisplayMode{1, 1, 0}, DisplayMode{0, 1, 0}}) {
    SCOPED_TRACE(Describe(mode));
    XPlayer player(server.Name(), mode, 60);
    player.Start();
    ASSERT_TRUE(player.WaitForFrames(20)) << player.Report();
    const Window window = FindWindowOfProcess(x, player.Pid());
    ASSERT_NE(window, None);
    XWarpPointer(x, None, window, 0, 0, 0, 0, 320, 240);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(PointerDrawn(), mode.windowMode != 0);
    player.Wait();
    EXPECT_EQ(player.ExitStatus(), 0);
  }
}

// The sizeable frame (WindowMode=2) asks for Direct3D, which stretches the
// game to any size; when Direct3D cannot start, DirectDraw draws into the
// window and the layout's limits, 100 x 100 to 640 x 480, hold. The player
// runs until both sizes are seen, however slowly the window manager answers.
TEST_F(DisplayModeRun, SizeableWindowKeepsTheLayoutLimitsUnderDirectDraw) {
  struct Case {
    bool direct3DFails;
    Size small, large;  // the sizes taken when 50 x 40 and 1000 x 900 are asked for
  };
  for (const Case& c : {Case{true, {100, 100}, {640, 480}}, Case{false, {50, 40}, {1000, 900}}}) {
    SCOPED_TRACE(c.direct3DFails ? "DirectDraw" : "Direct3D");
    XPlayer player(server.Name(), {1, 2, 0}, 1000000);
    if (c.direct3DFails) player.Set("ZANDREL_FAIL", "direct3d");
    player.Start();
    ASSERT_TRUE(player.WaitForFrames(10)) << player.Report();
    const Window window = FindWindowOfProcess(x, player.Pid());
    ASSERT_NE(window, None);
    const Size small = RequestSize(window, 50, 40);
    EXPECT_EQ(small.width, c.small.width);
    EXPECT_EQ(small.height, c.small.height);
    const Size large = RequestSize(window, 1000, 900);
    EXPECT_EQ(large.width, c.large.width);
    EXPECT_EQ(large.height, c.large.height);
    player.Terminate();
    player.Wait();
    EXPECT_EQ(player.ExitStatus(), 0) << player.Report();
  }
}

}  // namespace
}  // namespace e2e
