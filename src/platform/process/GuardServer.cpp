#include "platform/process/GuardServer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/Thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A connection that says nothing for this long is closed: silent ones never
// keep a start's Yes from being heard.
constexpr auto kLineWait = std::chrono::milliseconds(1000);
// The connections heard at once; the oldest goes when one more comes.
constexpr size_t kMostConnections = 32;
// How long the thread rests when no connection could be taken.
constexpr int kBackOffMs = 100;
constexpr size_t kLongestTalk = 256;

struct Connection {
  int fd;
  Clock::time_point due;
  std::string heard;
};

int OpenReserve() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Whether the connection comes from a process of this user.
bool OfThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

int MillisecondsUntil(Clock::time_point due) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// The sender of a line read has closed its end: it no longer waits for what it asked.
bool HungUp(int fd) {
  pollfd connection{fd, POLLRDHUP, 0};
  return poll(&connection, 1, 0) == 1 && (connection.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Acts on every whole line the connection has sent; false once it is to be closed.
bool Hear(Connection& connection, const std::function<void()>& closeAsked) {
  char buffer[kLongestTalk];
  const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  if (got == 0) return false;
  connection.heard.append(buffer, static_cast<size_t>(got));
  for (size_t end; (end = connection.heard.find('\n')) != std::string::npos;) {
    const std::string line = connection.heard.substr(0, end + 1);
    connection.heard.erase(0, end + 1);
    if (line != guard_talk::kClose || HungUp(connection.fd)) return false;
    if (closeAsked) closeAsked();
  }
  connection.due = Clock::now() + kLineWait;
  return connection.heard.size() < kLongestTalk;
}

// Takes the next connection waiting. With no descriptor left in the
// process, room is made first: the reserve kept for this, else the oldest
// connection heard. False when none could be taken: the thread is then to
// rest rather than be woken at once by the same connection.
bool TakeConnection(int listening, int& reserve, std::vector<Connection>& connections) {
  int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && (reserve >= 0 || !connections.empty())) {
    if (reserve >= 0) {
      close(reserve);
      reserve = -1;
    } else {
      close(connections.front().fd);
      connections.erase(connections.begin());
    }
    fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  }
  if (fd < 0) return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED;
  if (!OfThisUser(fd)) {
    close(fd);
    return true;
  }
  if (connections.size() == kMostConnections) {
    close(connections.front().fd);
    connections.erase(connections.begin());
  }
  connections.push_back({fd, Clock::now() + kLineWait, {}});
  return true;
}

}  // namespace

// All the serving thread uses, shared with it: a thread left running still has it.
struct GuardServer::Serving {
  Serving(int listening, std::function<void()> closeAsked, int watched, std::function<KeeperTurn()> keep)
      : listening(listening),
        closeAsked(std::move(closeAsked)),
        watched(watched),
        keep(std::move(keep)),
        reserve(OpenReserve()) {}
  ~Serving() {
    for (const int fd : {wake[0], wake[1], reserve})
      if (fd >= 0) close(fd);
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  void Serve();

  int listening;
  std::function<void()> closeAsked;
  int watched;
  std::function<KeeperTurn()> keep;
  // Kept open to be closed when the process has no descriptor left for a
  // connection: made before the thread, so the thread has it whatever comes.
  int reserve;
  int wake[2] = {-1, -1};  // written to end the thread
};

GuardServer::GuardServer(int listening, std::function<void()> closeAsked, int watched, std::function<KeeperTurn()> keep)
    : m_serving(std::make_shared<Serving>(listening, std::move(closeAsked), watched, std::move(keep))) {
  if (pipe2(m_serving->wake, O_CLOEXEC) != 0) return;
  std::promise<void> ended;
  m_ended = ended.get_future();
  // The thread takes no signal of the process: they are the window thread's.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &kept);
  m_thread = std::thread([serving = m_serving, ended = std::move(ended)]() mutable {
    serving->Serve();
    ended.set_value();
  });
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

GuardServer::~GuardServer() { EndWithin(std::chrono::milliseconds::max()); }

bool GuardServer::EndWithin(std::chrono::milliseconds bound) {
  if (!m_thread.joinable()) return true;
  [[maybe_unused]] const ssize_t written = write(m_serving->wake[1], "", 1);
  const bool ended = bound == std::chrono::milliseconds::max() || m_ended.wait_for(bound) == std::future_status::ready;
  if (ended) {
    m_thread.join();
    return true;
  }
  m_thread.detach();
  CountThreadLeftRunning();
  return false;
}

void GuardServer::Serving::Serve() {
  std::vector<Connection> connections;
  bool resting = false;
  auto keepDue = keep ? Clock::now() + KeeperTurn{}.next : Clock::time_point::max();
  constexpr size_t kFirstConnection = 3;
  for (;;) {
    if (reserve < 0) reserve = OpenReserve();
    std::vector<pollfd> polled{
        {wake[0], POLLIN, 0}, {listening, static_cast<short>(resting ? 0 : POLLIN), 0}, {watched, POLLIN, 0}};
    auto due = std::min(Clock::now() + std::chrono::milliseconds(resting ? kBackOffMs : 60000), keepDue);
    for (const Connection& connection : connections) {
      polled.push_back({connection.fd, POLLIN, 0});
      due = std::min(due, connection.due);
    }
    if (poll(polled.data(), polled.size(), MillisecondsUntil(due)) < 0 && errno != EINTR) {
      resting = true;
      continue;
    }
    if (polled[0].revents != 0) break;
    resting = false;
    if (keep && (polled[2].revents != 0 || Clock::now() >= keepDue)) {
      const KeeperTurn turn = keep();
      listening = turn.listening;
      keepDue = Clock::now() + turn.next;
    }
    // From the last, so that a closed connection's place does not move the ones still to be looked at.
    for (size_t index = connections.size(); index-- > 0;) {
      Connection& connection = connections[index];
      const bool heard = polled[index + kFirstConnection].revents == 0 || Hear(connection, closeAsked);
      if (heard && Clock::now() < connection.due) continue;
      close(connection.fd);
      connections.erase(connections.begin() + static_cast<long>(index));
    }
    if (polled[1].revents != 0 && polled[1].fd == listening) resting = !TakeConnection(listening, reserve, connections);
  }
  for (const Connection& connection : connections) close(connection.fd);
}

}  // namespace platform
