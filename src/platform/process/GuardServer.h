#pragma once
// The running copy's side of the single-instance guard: a thread that takes
// every connection to the guard's listening socket and answers the
// greetings that only this player sends, so that a start can tell a copy of
// the player from any other holder of the name by talking to it.
#include <functional>
#include <string_view>
#include <thread>

namespace platform {

// The lines of the guard's talk, each ended by a newline.
namespace guard_talk {
constexpr std::string_view kAsk = "zandrel-guard 1 are you a copy?\n";
constexpr std::string_view kCopy = "zandrel-guard 1 a copy\n";
constexpr std::string_view kClose = "zandrel-guard 1 close\n";
constexpr std::string_view kClosing = "zandrel-guard 1 closing\n";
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
