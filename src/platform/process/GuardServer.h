#pragma once
// The running copy's side of the single-instance guard: a thread that takes
// every connection to the guard's listening socket and hears another
// start's Yes asking this copy to close. A connection of another user's
// process is dropped at once, before anything on it is read; a close line
// whose sender has hung up (a start that gave up waiting) is not acted on.
#include <functional>
#include <string_view>
#include <thread>

namespace platform {

// The line of the guard's talk.
namespace guard_talk {
constexpr std::string_view kClose = "zandrel-guard 1 close\n";
}  // namespace guard_talk

class GuardServer {
 public:
  // Serves `listening` until destroyed; `closeAsked` runs on the serving
  // thread when a start's Yes asks this copy to close. `keep`, when given,
  // runs on it each second and whenever `watched` can be read, and returns
  // the listening socket to serve from then on.
  GuardServer(int listening, std::function<void()> closeAsked, int watched = -1, std::function<int()> keep = nullptr);
  ~GuardServer();
  GuardServer(const GuardServer&) = delete;
  GuardServer& operator=(const GuardServer&) = delete;

 private:
  void Serve();

  int m_listening;
  std::function<void()> m_closeAsked;
  int m_watched;
  std::function<int()> m_keep;
  // Kept open to be closed when the process has no descriptor left for a
  // connection: made before the thread, so the thread has it whatever comes.
  int m_reserve;
  int m_wake[2] = {-1, -1};  // written to end the thread
  std::thread m_thread;
};

}  // namespace platform
