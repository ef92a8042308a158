// Starts that meet the X server of their display still coming up, eight at
// a time with no window manager on a busy machine (a busy loop per core): a
// session or a script that starts the server and the player together. Each
// start waits for its server and plays; none falls to running unseen, which
// SDL would do, and ends saying there is no display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerRun.h"
#include "support/ChildProcess.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "XServer.h"

namespace e2e {
namespace {

using Millis = std::chrono::milliseconds;
constexpr int kStartsAtATime = 8;

// A process spawned with `args`, its output nowhere, ended with the scope:
// by SIGTERM, which has an X server remove its lock file and socket.
class Spawned {
 public:
  explicit Spawned(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Spawned() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    if (testsupport::WaitProgramWithin(m_pid, std::chrono::seconds(5)) != -1) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = 0;
};

// A display number no X server has: far above those that servers choosing
// their own (-displayfd) take, and apart for each run of this test.
int FreeDisplayNumber(int slot) {
  for (int number = 3000 + (getpid() % 400) * kStartsAtATime + slot;; number += 400 * kStartsAtATime) {
    const std::string n = std::to_string(number);
    if (!fs::exists("/tmp/.X" + n + "-lock") && !fs::exists("/tmp/.X11-unix/X" + n)) return number;
  }
}

// One start: the sample project in a folder of its own with its own runtime
// folder, shown through SDL's drivers as a user's start is (none named), on
// the display of an X server started only once the player is under way.
class ServerStartedWithThePlayer {
 public:
  ServerStartedWithThePlayer(const std::map<std::string, std::string>& base, int slot)
      : m_display(":" + std::to_string(FreeDisplayNumber(slot))) {
    fs::remove_all(m_project.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_project.Path(), fs::copy_options::recursive);
    auto env = base;
    env.erase("ZANDREL_HEADLESS");
    env.erase("SDL_VIDEODRIVER");
    env["DISPLAY"] = m_display;
    env["SDL_RENDER_DRIVER"] = "software";  // no OpenGL on this machine: see ShowOnXServer
    env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
    env["ZANDREL_RUNTIME_DIR"] = m_runtime.Path().string();
    env["ZANDREL_FRAME_LOG"] = (m_project / "frames.log").string();
    env["ZANDREL_TRACE"] = (m_project / "trace.txt").string();
    env["ZANDREL_FRAMES"] = "30";
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    m_player = testsupport::StartProgram(ZANDREL_PROGRAM, "", m_project.Path(), env, m_project / "stderr.txt");
  }
  ~ServerStartedWithThePlayer() {
    if (!Ended()) kill(m_player, SIGKILL), waitpid(m_player, nullptr, 0);
  }
  // The server starts as soon as the player has written the machine's report:
  // its window is made next. True once the server is started.
  bool StartServerOnceUnderWay() {
    if (!m_server && (Report().find("HD Free") != std::string::npos || Ended()))
      m_server.emplace(std::vector<std::string>{"Xvfb", m_display, "-screen", "0", "1280x960x24", "-nolisten", "tcp"});
    return m_server.has_value();
  }
  // The player's exit status once it has ended (-1 when it did not within the deadline).
  int End() {
    for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
         !Ended() && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(Millis(20));
    return m_status;
  }
  bool ServerStarted() const { return m_server && m_server->Started(); }
  long Frames() const { return LinesOf(m_project.Read("frames.log")); }
  std::string Report() const { return m_project.Read("Report_Game.txt"); }
  std::string Said() const { return m_project.Read("stderr.txt"); }

 private:
  static long LinesOf(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }
  bool Ended() {
    int raw = 0;
    if (m_status == -1 && m_player > 0 && waitpid(m_player, &raw, WNOHANG) == m_player)
      m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return m_status != -1 || m_player <= 0;
  }

  TempDir m_project, m_runtime;
  std::string m_display;
  pid_t m_player = 0;
  int m_status = -1;
  std::optional<Spawned> m_server;
};

class StartBesideServer : public PlayerRun {};

TEST_F(StartBesideServer, EightStartsAtATimeWaitForTheirServersAndPlayOnABusyMachine) {
  std::vector<std::unique_ptr<Spawned>> busy;
  for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
    busy.push_back(std::make_unique<Spawned>(std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
  const int rounds = testsupport::kUnderThreadSanitizer || testsupport::kUnderAddressSanitizer ? 1 : 3;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::array<std::unique_ptr<ServerStartedWithThePlayer>, kStartsAtATime> starts;
    for (int slot = 0; slot < kStartsAtATime; ++slot)
      starts[slot] = std::make_unique<ServerStartedWithThePlayer>(env, slot);
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    // Every start is looked at each time round, so that each server starts at once.
    const auto serversStarted = [&] {
      return std::count_if(starts.begin(), starts.end(), [](auto& start) { return start->StartServerOnceUnderWay(); });
    };
    while (serversStarted() < kStartsAtATime && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(Millis(1));
    for (auto& start : starts) {
      ASSERT_TRUE(start->ServerStarted()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
      EXPECT_EQ(start->End(), 0) << start->Report() << start->Said();
      EXPECT_EQ(start->Frames(), 30) << start->Report();
    }
  }
}

}  // namespace
}  // namespace e2e
