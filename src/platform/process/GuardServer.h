#pragma once
// The running copy's side of the single-instance guard: a thread that takes
// every connection to the guard's listening socket and hears another
// start's Yes asking this copy to close. A connection of another user's
// process is dropped at once, before anything on it is read.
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
  // thread when a start's Yes asks this copy to close.
  GuardServer(int listening, std::function<void()> closeAsked);
  ~GuardServer();
  GuardServer(const GuardServer&) = delete;
  GuardServer& operator=(const GuardServer&) = delete;

 private:
  void Serve();

  int m_listening;
  std::function<void()> m_closeAsked;
  // Kept open to be closed when the process has no descriptor left for a
  // connection: made before the thread, so the thread has it whatever comes.
  int m_reserve;
  int m_wake[2] = {-1, -1};  // written to end the thread
  std::thread m_thread;
};

}  // namespace platform
