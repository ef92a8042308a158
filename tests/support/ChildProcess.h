#pragma once
// Starts a program the way the whole-program runs need it: in a folder of its
// own, with this process's environment less every ZANDREL_* variable, so that
// only the variables a run names reach the program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

// Where a started program's standard error goes: this process's own, a file
// made anew, or a descriptor of this process.
struct ErrorsTo {
  std::filesystem::path file;
  int descriptor = -1;
  ErrorsTo() = default;
  // Implicit, so that a path names the file wherever errors are asked for.
  ErrorsTo(std::filesystem::path errors) : file(std::move(errors)) {}
  static ErrorsTo Descriptor(int fd) {
    ErrorsTo to;
    to.descriptor = fd;
    return to;
  }
};

// Starts `program` with `argument` (none when empty) in `folder` with `env`
// added, its standard error sent where `errors` says: its process id, or -1
// when it could not start.
inline pid_t StartProgram(const std::string& program, const std::string& argument, const std::filesystem::path& folder,
                          const std::map<std::string, std::string>& env, const ErrorsTo& errors = {}) {
  // Where no session bus is named, libdbus would fork one from the started
  // program's threads, which can hang its start: the run names an address
  // that no bus answers instead.
  std::map<std::string, std::string> runEnv = env;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) runEnv.try_emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  std::vector<std::string> strings;
  // Variables the run names replace those of this process.
  auto named = [&](const char* entry) {
    const char* equals = std::strchr(entry, '=');
    return equals && runEnv.count(std::string(entry, equals)) != 0;
  };
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZANDREL_", 8) != 0 && !named(*e)) strings.emplace_back(*e);
  for (const auto& [key, value] : runEnv) strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string arg = argument;
  char* argv[] = {path.data(), arg.empty() ? nullptr : arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (!errors.file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errors.descriptor >= 0) posix_spawn_file_actions_adddup2(&actions, errors.descriptor, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for a started program: its exit status, 128 + the signal that ended
// it, or -1 when there is none.
inline int WaitProgram(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits at most `limit` for a started program: its exit status, 128 + the
// signal that ended it, or -1 when it still runs (it is left running).
inline int WaitProgramWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program as StartProgram does and waits for it.
inline int RunProgram(const std::string& program, const std::string& argument, const std::filesystem::path& folder,
                      const std::map<std::string, std::string>& env, const ErrorsTo& errors = {}) {
  return WaitProgram(StartProgram(program, argument, folder, env, errors));
}

// A process id that no process has any more: that of a child that has ended.
inline pid_t EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace testsupport
