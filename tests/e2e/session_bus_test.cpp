// A player started where no session bus is named (over ssh, from a service, a
// test's machine) never forks a bus daemon of its own, and still uses the
// user's bus where the login manager put one.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "PlayerRun.h"

namespace {

using namespace e2e;

class SessionBusRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    // libdbus runs this path first and a real one would start a daemon.
    if (fs::exists("/usr/bin/dbus-launch")) GTEST_SKIP() << "a real dbus-launch is installed";
    // libdbus forks a bus only when the address is unset or empty and a
    // display is named; an empty address keeps the tests' own default out.
    env["DBUS_SESSION_BUS_ADDRESS"] = "";
    env["DISPLAY"] = ":99";
    env["XDG_RUNTIME_DIR"] = runtime.Path().string();
    env["ZANDREL_FRAMES"] = "60";
    // A dbus-launch found on the path tells that a bus daemon was asked for.
    const fs::path launcher = project / "bin/dbus-launch";
    fs::create_directories(launcher.parent_path());
    std::ofstream(launcher) << "#!/bin/sh\necho \"$@\" >> '" << (project / "launched.txt").string() << "'\nexit 1\n";
    fs::permissions(launcher, fs::perms::owner_all);
    env["PATH"] = launcher.parent_path().string() + ":" + std::getenv("PATH");
  }
};

TEST_F(SessionBusRun, NoBusNamedStartsNoBusDaemon) {
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  EXPECT_FALSE(fs::exists(project / "launched.txt")) << Read("launched.txt");
  EXPECT_NE(Read("frames.log"), "");
}

// A listening socket at $XDG_RUNTIME_DIR/bus that counts the connections to
// it and closes each at once, so the player's bus start fails without waiting.
class UserBus {
 public:
  explicit UserBus(const fs::path& socketPath) {
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 8) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~UserBus() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Listening() const { return m_fd >= 0; }
  void Serve() {
    for (int client; (client = accept(m_fd, nullptr, nullptr)) >= 0;) {
      close(client);
      ++m_connections;
    }
  }
  int Connections() const { return m_connections; }

 private:
  int m_fd = -1;
  int m_connections = 0;
};

TEST_F(SessionBusRun, TheUsersBusInTheRuntimeFolderIsStillUsed) {
  UserBus bus(runtime / "bus");
  ASSERT_TRUE(bus.Listening());
  const pid_t player = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), env);
  ASSERT_GT(player, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(player, &status, WNOHANG) == 0) {
    bus.Serve();
    if (std::chrono::steady_clock::now() >= deadline) kill(player, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read("Report_Game.txt");
  EXPECT_GE(bus.Connections(), 1);
  EXPECT_FALSE(fs::exists(project / "launched.txt")) << Read("launched.txt");
}

}  // namespace
