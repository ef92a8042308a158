// Starts that meet the X server of their display still coming up, or
// resetting as its last client left, eight at a time with no window manager
// on a busy machine (a busy loop per core): a session or a script that
// starts the server and the player together, or asks the server whether it
// is up. Each start waits for its server and plays; none falls to running
// unseen, which SDL would do, and ends saying there is no display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerRun.h"
#include "support/BusyCores.h"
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

// One start: the sample project in a folder of its own with its own runtime
// folder, shown through SDL's drivers as a user's start is (none named).
class PlayerStart {
 public:
  PlayerStart(const std::map<std::string, std::string>& base, const std::string& display) {
    fs::remove_all(m_project.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_project.Path(), fs::copy_options::recursive);
    auto env = base;
    env.erase("ZANDREL_HEADLESS");
    env.erase("SDL_VIDEODRIVER");
    env["DISPLAY"] = display;
    env["SDL_RENDER_DRIVER"] = "software";  // no OpenGL on this machine: see ShowOnXServer
    env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
    env["ZANDREL_RUNTIME_DIR"] = m_runtime.Path().string();
    env["ZANDREL_FRAME_LOG"] = (m_project / "frames.log").string();
    env["ZANDREL_TRACE"] = (m_project / "trace.txt").string();
    env["ZANDREL_FRAMES"] = std::to_string(kFrames);
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    m_player = testsupport::StartProgram(ZANDREL_PROGRAM, "", m_project.Path(), env, m_project / "stderr.txt");
  }
  ~PlayerStart() {
    if (!Ended()) kill(m_player, SIGKILL), waitpid(m_player, nullptr, 0);
  }
  PlayerStart(const PlayerStart&) = delete;
  PlayerStart& operator=(const PlayerStart&) = delete;

  static constexpr int kFrames = 30;

  // Once the player has written the machine's report its window is made next.
  bool UnderWay() { return Report().find("HD Free") != std::string::npos || Ended(); }
  // The player's exit status once it has ended (-1 when it did not within the deadline).
  int End() {
    for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
         !Ended() && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(Millis(20));
    return m_status;
  }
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
  pid_t m_player = 0;
  int m_status = -1;
};

// A start on the display of an X server started only once the player is under way.
class ServerStartedWithThePlayer {
 public:
  ServerStartedWithThePlayer(const std::map<std::string, std::string>& base, int slot)
      : m_display(UnservedDisplay(slot)), m_start(base, m_display) {}
  // True once the server is started.
  bool StartServerOnceUnderWay() {
    if (!m_server && m_start.UnderWay())
      m_server.emplace(std::vector<std::string>{"Xvfb", m_display, "-screen", "0", "1280x960x24", "-nolisten", "tcp"});
    return m_server.has_value();
  }
  bool ServerStarted() const { return m_server && m_server->Started(); }
  PlayerStart& Start() { return m_start; }

 private:
  std::string m_display;
  PlayerStart m_start;
  std::optional<Spawned> m_server;
};

// Every start played its frames and ended with 0.
void ExpectPlayed(PlayerStart& start) {
  EXPECT_EQ(start.End(), 0) << start.Report() << start.Said();
  EXPECT_EQ(start.Frames(), PlayerStart::kFrames) << start.Report();
}

class StartBesideServer : public PlayerRun {
 protected:
  static int Rounds() { return testsupport::kUnderThreadSanitizer || testsupport::kUnderAddressSanitizer ? 1 : 3; }

 private:
  testsupport::BusyCores m_busy;
};

TEST_F(StartBesideServer, EightStartsAtATimeWaitForTheirServersAndPlayOnABusyMachine) {
  for (int round = 1; round <= Rounds(); ++round) {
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
      ExpectPlayed(start->Start());
    }
  }
}

// An X server resets as its last client leaves, and ends the connections it
// was still taking meanwhile. Another client of the desktop that comes and
// goes (a script asking whether the server is up, say) resets it again and
// again until a start's connection is made.
class ResettingServer {
 public:
  ResettingServer()
      : m_churn([this] {
          while (m_churning.load())
            if (Display* client = XOpenDisplay(m_server.Name().c_str())) XCloseDisplay(client);
        }) {}
  ~ResettingServer() {
    m_churning = false;
    m_churn.join();
  }
  ResettingServer(const ResettingServer&) = delete;
  ResettingServer& operator=(const ResettingServer&) = delete;
  std::string Name() const { return m_server.Name(); }

 private:
  XServer m_server;
  std::atomic<bool> m_churning{!m_server.Name().empty()};
  std::thread m_churn;
};

// Each start has a server of its own: with no window manager only the window
// under the pointer has the keys, and a game without them draws no frames.
TEST_F(StartBesideServer, EightStartsAtATimePlayOnServersThatResetAsTheirOnlyClientComesAndGoes) {
  for (int round = 1; round <= Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::array<std::unique_ptr<ResettingServer>, kStartsAtATime> servers;
    std::array<std::unique_ptr<PlayerStart>, kStartsAtATime> starts;
    for (auto& server : servers) {
      server = std::make_unique<ResettingServer>();
      ASSERT_FALSE(server->Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    }
    for (size_t slot = 0; slot < starts.size(); ++slot)
      starts[slot] = std::make_unique<PlayerStart>(env, servers[slot]->Name());
    for (auto& start : starts) ExpectPlayed(*start);
  }
}

// An authority file holding one cookie for every display: what an X server
// started with -auth admits.
fs::path WriteCookieFile(const fs::path& file) {
  const auto field = [](const std::string& bytes) {
    return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
  };
  const std::string anyDisplay = "\xFF\xFF";  // FamilyWild, with no address or display number
  std::ofstream(file, std::ios::binary) << anyDisplay + field("") + field("") + field("MIT-MAGIC-COOKIE-1") +
                                               field("zandrel test key");
  return file;
}

// A server that asks for a cookie the user does not have refuses the start:
// the player does not take it for a server still coming and wait its 10 s,
// it ends with 1 and the report names the refusal.
TEST_F(PlayerRun, AServerThatRefusesTheStartEndsItWithItsReason) {
  XServer server(kScreenWidth, kScreenHeight, {"-auth", WriteCookieFile(runtime / "server-cookie").string()});
  ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
  env.erase("ZANDREL_HEADLESS");
  env.erase("SDL_VIDEODRIVER");
  env["DISPLAY"] = server.Name();
  env["XAUTHORITY"] = (runtime / "no-cookies").string();
  env["ZANDREL_FRAMES"] = "3";  // a run that did start would end by itself
  EXPECT_EQ(RunProgram(ZANDREL_PROGRAM, "", project.Path(), env, project / "stderr.txt"), 1);
  EXPECT_NE(Read("Report_Game.txt")
                .find("the game window cannot be made: SDL's video: the X display " + server.Name() +
                      " cannot be opened (x11 not available): its server refuses the connection"),
            std::string::npos)
      << Read("Report_Game.txt");
  EXPECT_FALSE(fs::exists(project / "frames.log"));
}

// A start on a display that names no X server, which never comes.
class StartWithoutServer : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    env.erase("ZANDREL_HEADLESS");
    env.erase("SDL_VIDEODRIVER");
    env["DISPLAY"] = display;
  }
  bool Waits() { return Read("Report_Game.txt").find("the start waits for its server") != std::string::npos; }

  const std::string display = UnservedDisplay();
};

// Once its wait is over the start ends with 1, and the terminal says which
// display failed and why, besides the box's own text.
TEST_F(StartWithoutServer, EndsSayingOnTheTerminalWhichDisplayFailedAndWhy) {
  EXPECT_EQ(RunProgram(ZANDREL_PROGRAM, "", project.Path(), env, project / "stderr.txt"), 1);
  const std::string said = Read("stderr.txt");
  EXPECT_NE(said.find("エラー: ウインドウが生成出来ません！"), std::string::npos) << said;
  EXPECT_NE(said.find("the X display " + display + " cannot be opened"), std::string::npos) << said;
  EXPECT_NE(said.find("no X server runs for it"), std::string::npos) << said;
}

// A close (SIGTERM) while the start waits for the server ends the start at
// that step, as a close at any step does, with 0; the server is not blamed.
TEST_F(StartWithoutServer, ACloseDuringTheWaitEndsTheStartAtThatStep) {
  const pid_t player = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env, project / "stderr.txt");
  for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
       !Waits() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(Millis(20));
  ASSERT_TRUE(Waits()) << Read("Report_Game.txt");
  kill(player, SIGTERM);
  EXPECT_EQ(testsupport::WaitProgramWithin(player, kPlayerDeadline), 0) << Read("Report_Game.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find("a close ended the start at the wait for the display's X server"), std::string::npos) << report;
  EXPECT_EQ(report.find("takes no connection"), std::string::npos) << report;
  EXPECT_EQ(report.find("cannot be made"), std::string::npos) << report;
}

}  // namespace
}  // namespace e2e
