#pragma once
// A pseudo-terminal in raw mode: what is written to its terminal side (a
// character device, Path()) is read at the other, so a test sees what reached
// the device.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class PseudoTerminal {
 public:
  PseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios raw{};
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || tcgetattr(m_master, &raw) != 0) return;
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
    m_path = ptsname(m_master);
    // Kept open, so that the bytes stay readable after a writer closes its side.
    m_terminal = open(m_path.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (m_terminal >= 0) close(m_terminal);
    if (m_master >= 0) close(m_master);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Opened() const { return m_terminal >= 0; }
  const std::string& Path() const { return m_path; }
  // What has reached the other side by now, at most `most` bytes.
  std::string ReceivedNow(std::size_t most) const {
    std::string bytes(most, '\0');
    const ssize_t got = read(m_master, bytes.data(), most);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }
  // All that has reached the other side and is still unread.
  std::string Remaining() const {
    std::string bytes;
    for (std::string more; !(more = ReceivedNow(4096)).empty();) bytes += more;
    return bytes;
  }
  // What has reached the other side, waiting up to `seconds` for `count` bytes.
  std::string Received(std::size_t count, int seconds = 5) const {
    std::string bytes;
    char chunk[256];
    for (int waits = 0; bytes.size() < count && waits < seconds * 100; ++waits) {
      const ssize_t got = read(m_master, chunk, sizeof chunk);
      if (got > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
      else
        usleep(10000);
    }
    return bytes;
  }

 private:
  int m_master;
  std::string m_path;
  int m_terminal = -1;
};

}  // namespace testsupport
