// Not a benchmark of its own: present_rate.sh points the player at it. An X
// display ":LISTEN" that forwards each client to display ":TARGET", every
// byte held DELAY milliseconds on its way, each way, as a display across a
// network is.
//
//   x_delay_forwarder LISTEN TARGET DELAY
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// For display "1" this gives "/tmp/.X11-unix/X1", the Unix socket a local X server listens on for
// that display.
std::string SocketPath(const char* display) { return "/tmp/.X11-unix/X" + std::string(display); }

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size minus one bytes are copied, so sun_path stays
  // NUL-terminated; a longer path is cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Bytes read from one end, written to the other once their delay is over.
struct Way {
  Way(int source, int sink) : from(source), to(sink) {}
  int from, to;
  struct Held {
    Clock::time_point due;
    std::string bytes;
  };
  // Chunks in the order they were read, each with its due time; the delay is fixed and the clock
  // steady, so due times never decrease and only the front needs checking.
  std::deque<Held> held;
  bool ended = false;  // `from` has closed

  void Read(Clock::duration delay) {
    char buffer[65536];
    // One read of up to 64 KiB per call; end of file (0) and an error (-1) both mark the way
    // ended.
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0) ended = true;
    // With DELAY 50, bytes read at time t are written at t + 50 ms or later.
    if (got > 0) held.push_back({Clock::now() + delay, std::string(buffer, static_cast<size_t>(got))});
  }
  // Writes what is due; false once `to` refuses it.
  bool WriteDue() {
    // A chunk is popped only once all of it is written; a short write loops on the rest, holding
    // up every other client meanwhile.
    for (; !held.empty() && held.front().due <= Clock::now(); held.pop_front())
      for (size_t sent = 0; sent < held.front().bytes.size();) {
        const ssize_t put = write(to, held.front().bytes.data() + sent, held.front().bytes.size() - sent);
        // With SIGPIPE ignored in main, a write to a closed peer fails here and ends the client
        // rather than the process.
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
      }
    return true;
  }
};

struct Client {
  Client(int player, int server) : up(player, server), down(server, player) {}
  Way up, down;
  // Once either way has ended and delivered all it held, the client is over, and bytes still held
  // by the other way are dropped.
  bool Over() const { return (up.ended && up.held.empty()) || (down.ended && down.held.empty()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LISTEN TARGET DELAY_MS\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string listenPath = SocketPath(argv[1]);
  const sockaddr_un target = AddressOf(SocketPath(argv[2]));
  // A DELAY that is not a number gives 0 from atoi, forwarding with no delay.
  const Clock::duration delay = std::chrono::milliseconds(std::atoi(argv[3]));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = AddressOf(listenPath);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0) {
    std::perror(listenPath.c_str());
    return 1;
  }
  std::list<Client> clients;
  for (;;) {
    // Entry 0 is always the listener; the list is rebuilt each turn from the ways still reading.
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    auto soonest = Clock::now() + std::chrono::seconds(1);
    for (Client& client : clients)
      for (Way* way : {&client.up, &client.down}) {
        if (!way->ended) watched.push_back({way->from, POLLIN, 0});
        if (!way->held.empty()) soonest = std::min(soonest, way->held.front().due);
      }
    // The wait is at most a second and may be negative when a chunk is overdue; it is clamped to 0
    // so poll returns at once.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
    poll(watched.data(), watched.size(), static_cast<int>(std::max<long>(0, wait)));
    if (watched[0].revents & POLLIN) {
      const int player = accept(listener, nullptr, nullptr);
      const int server = socket(AF_UNIX, SOCK_STREAM, 0);
      // A client whose display connection fails is closed at once.
      if (connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        clients.emplace_back(player, server);
      else
        close(player), close(server);
    }
    // Any event, a hangup included, leads to a read, which marks the way ended on 0 or failure.
    for (size_t i = 1; i < watched.size(); ++i)
      if (watched[i].revents)
        for (Client& client : clients)
          for (Way* way : {&client.up, &client.down})
            if (way->from == watched[i].fd && !way->ended) way->Read(delay);
    for (auto client = clients.begin(); client != clients.end();) {
      // Down is not written if up failed; either failure ends the client.
      const bool written = client->up.WriteDue() && client->down.WriteDue();
      if (written && !client->Over()) {
        ++client;
        continue;
      }
      close(client->up.from), close(client->down.from);
      client = clients.erase(client);
    }
  }
}
