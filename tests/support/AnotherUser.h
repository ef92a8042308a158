#pragma once
// A process of another local user (nobody), forked from a test run as root,
// to act on the player's guard as a stranger on the same machine would.
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

class AnotherUsersProcess {
 public:
  static constexpr uid_t kUser = 65534;
  using Tell = std::function<void(int)>;

  // Forks, drops to the other user and runs `act`, which tells the test one
  // number (through its argument) and may go on after; the process then
  // waits to be ended with this object. One that cannot drop its rights
  // does nothing and tells -1.
  explicit AnotherUsersProcess(const std::function<void(const Tell&)>& act) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      const Tell tell = [&](int number) { [[maybe_unused]] ssize_t written = write(ready[1], &number, sizeof number); };
      if (setgroups(0, nullptr) == 0 && setresgid(kUser, kUser, kUser) == 0 && setresuid(kUser, kUser, kUser) == 0)
        act(tell);
      else
        tell(-1);
      for (;;) pause();
    }
    close(ready[1]);
    int number = -1;
    if (m_pid > 0 && read(ready[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number)) m_told = number;
    close(ready[0]);
  }
  ~AnotherUsersProcess() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  AnotherUsersProcess(const AnotherUsersProcess&) = delete;
  AnotherUsersProcess& operator=(const AnotherUsersProcess&) = delete;

  // What the process told; -1 where it could not act as the other user.
  int Told() const { return m_told; }

 private:
  pid_t m_pid = -1;
  int m_told = -1;
};

}  // namespace testsupport
