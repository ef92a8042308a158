#pragma once
// A Japanese input method as many players leave it on: IBus or Fcitx5 with
// Anthy in hiragana mode, on a test's own X server and a D-Bus session of its
// own, with its settings under the test's own folder, so that tests run side
// by side each with its own. A player is pointed at it as a desktop points
// its programs at it (XMODIFIERS, SDL_IM_MODULE).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

enum class Framework { IBus, Fcitx5 };

class InputMethod {
 public:
  // Starts the bus, the framework and its Anthy engine for `display`, their
  // files under `folder`, waiting at most `limit`; Failure() says why not.
  // IBus's Anthy takes `anthySettings` (its keys in gsettings' common
  // section) besides hiragana mode.
  InputMethod(const std::string& display, const std::filesystem::path& folder, std::chrono::milliseconds limit,
              const std::map<std::string, std::string>& anthySettings = {}, Framework framework = Framework::IBus)
      : m_folder(folder), m_anthySettings(anthySettings), m_framework(framework) {
    for (const char* sub : {"home", "config", "cache", "data", "runtime"})
      std::filesystem::create_directories(folder / sub);
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
    // Only what these programs need: a PATH of the system's own programs, so
    // that Anthy's engine runs on the system's Python and not on one a
    // version manager put first.
    m_env = {{"DISPLAY", display},
             {"HOME", (folder / "home").string()},
             {"XDG_CONFIG_HOME", (folder / "config").string()},
             {"XDG_CACHE_HOME", (folder / "cache").string()},
             {"XDG_DATA_HOME", (folder / "data").string()},
             {"XDG_RUNTIME_DIR", (folder / "runtime").string()},
             {"PATH", "/usr/bin:/bin"},
             {"LANG", "C.UTF-8"}};
    Start(limit);
  }
  ~InputMethod() {
    for (pid_t pid : {m_daemon, m_bus}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // Empty once Anthy is the engine in hiragana mode.
  const std::string& Failure() const { return m_failure; }

  // What a player needs to find and use it.
  void PointAtIt(std::map<std::string, std::string>& env) const {
    const std::string module = m_framework == Framework::IBus ? "ibus" : "fcitx";
    env["XMODIFIERS"] = "@im=" + module;
    env["SDL_IM_MODULE"] = module;
    env["DBUS_SESSION_BUS_ADDRESS"] = m_env.at("DBUS_SESSION_BUS_ADDRESS");
    env["XDG_CONFIG_HOME"] = m_env.at("XDG_CONFIG_HOME");  // where IBus writes its address
  }

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  void Start(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::filesystem::path busFile = m_folder / "bus.txt";
    m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, busFile);
    // The bus writes its address once it takes clients.
    std::string address;
    while (m_bus > 0 && (address = ReadFile(busFile)).find('\n') == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || waitpid(m_bus, nullptr, WNOHANG) != 0)
        return Fail("dbus-daemon does not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_bus <= 0) return Fail("dbus-daemon does not start");
    m_env["DBUS_SESSION_BUS_ADDRESS"] = address.substr(0, address.find('\n'));
    m_framework == Framework::IBus ? StartIBus(deadline) : StartFcitx5(deadline);
  }
  void StartIBus(Deadline deadline) {
    // Anthy's own settings, in a dconf database under this test's folder.
    m_anthySettings.try_emplace("input-mode", "0");
    for (const auto& [key, value] : m_anthySettings) {
      Run({"gsettings", "set", "org.freedesktop.ibus.engine.anthy.common", key, value});
      if (Run({"gsettings", "get", "org.freedesktop.ibus.engine.anthy.common", key}) != value + "\n")
        return Fail("Anthy's " + key + " cannot be set to " + value + " through gsettings");
    }
    m_daemon = Spawn({"ibus-daemon", "--replace", "--xim", "--panel", "disable"}, "/dev/null");
    if (m_daemon <= 0) return Fail("ibus-daemon does not start");
    // The engine can be chosen only once the daemon answers and has read its engines.
    while (Run({"ibus", "engine"}) != "anthy\n") {
      if (std::chrono::steady_clock::now() >= deadline) return Fail("IBus does not take Anthy as its engine");
      Run({"ibus", "engine", "anthy"});
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  // Fcitx5 with a profile whose one group has Anthy, on in every window from
  // the start, and none of its panels or helpers.
  void StartFcitx5(Deadline deadline) {
    const std::filesystem::path config = m_folder / "config" / "fcitx5";
    std::filesystem::create_directories(config);
    std::ofstream(config / "profile") << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=anthy\n\n"
                                         "[Groups/0/Items/0]\nName=keyboard-us\n\n"
                                         "[Groups/0/Items/1]\nName=anthy\n\n"
                                         "[GroupOrder]\n0=Default\n";
    std::ofstream(config / "config") << "[Behavior]\nActiveByDefault=True\n";
    m_daemon = Spawn({"fcitx5", "--disable=classicui,kimpanel,notificationitem,clipboard,emoji,spell,quickphrase,"
                      "unicode,wayland,waylandim,notifications,imselector"},
                     "/dev/null");
    if (m_daemon <= 0) return Fail("fcitx5 does not start");
    while (Run({"dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5", "/controller",
                "org.fcitx.Fcitx.Controller1.AvailableInputMethods"})
               .find("\"anthy\"") == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || waitpid(m_daemon, nullptr, WNOHANG) != 0)
        return Fail("Fcitx5 does not offer Anthy");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  void Fail(const std::string& why) { m_failure = why + " (see " + (m_folder / "errors.txt").string() + ")"; }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Starts a program with this object's environment, its standard output
  // written to `output` and its standard error added to the folder's errors.
  pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_folder / "errors.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> strings = args;
    for (const auto& [key, value] : m_env) strings.push_back(key + "=" + value);
    std::vector<char*> argv, envp;
    for (size_t i = 0; i < strings.size(); ++i) (i < args.size() ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Runs a program to its end: its standard output.
  std::string Run(const std::vector<std::string>& args) {
    const std::filesystem::path output = m_folder / "output.txt";
    const pid_t pid = Spawn(args, output);
    if (pid <= 0) return "";
    waitpid(pid, nullptr, 0);
    return ReadFile(output);
  }

  std::filesystem::path m_folder;
  std::map<std::string, std::string> m_anthySettings;
  Framework m_framework;
  std::map<std::string, std::string> m_env;
  pid_t m_bus = 0, m_daemon = 0;
  std::string m_failure;
};

}  // namespace e2e
