#pragma once
// The running copy's side of the single-instance guard: a thread that takes
// every connection to the guard's listening socket and hears another
// start's Yes asking this copy to close. A connection of another user's
// process is dropped at once, before anything on it is read; a close line
// whose sender has hung up (a start that gave up waiting) is not acted on.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

namespace platform {

// The line of the guard's talk.
namespace guard_talk {
constexpr std::string_view kClose = "zandrel-guard 1 close\n";
}  // namespace guard_talk

// What a turn of the guard's keeper leaves: the listening socket to serve
// from then on, and how long until its next turn is due.
struct KeeperTurn {
  int listening = -1;
  std::chrono::milliseconds next{1000};
};

class GuardServer {
 public:
  // Serves `listening` until ended; `closeAsked` runs on the serving thread
  // when a start's Yes asks this copy to close. `keep`, when given, runs on
  // it whenever `watched` can be read and when the turn it asked for is due.
  // The thread shares `closeAsked` and `keep` (and all they hold): a thread
  // left running still has them.
  GuardServer(int listening, std::function<void()> closeAsked, int watched = -1,
              std::function<KeeperTurn()> keep = nullptr);
  // Ends the thread, waiting for it as long as it takes, unless EndWithin left it.
  ~GuardServer();
  GuardServer(const GuardServer&) = delete;
  GuardServer& operator=(const GuardServer&) = delete;

  // Ends the thread, waiting at most `bound`: false when it has not ended
  // by then (held in a call that does not return), and it is left running,
  // counted as such, with all it uses.
  bool EndWithin(std::chrono::milliseconds bound);

 private:
  struct Serving;

  std::shared_ptr<Serving> m_serving;
  std::future<void> m_ended;
  std::thread m_thread;
};

}  // namespace platform
