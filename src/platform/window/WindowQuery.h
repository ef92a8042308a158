#pragma once
// Whether a window stands, asked of the X server where no lock may be taken,
// no memory asked for and no wait go unbounded (a crash being judged): a
// connection of its own, opened beforehand through Xlib and never handed to
// Xlib again, on which the request is written raw and its answer read back
// within a time.
#include <chrono>
#include <cstdint>

struct _XDisplay;

namespace platform::window {

enum class WindowAnswer {
  kStands,
  kGone,
  kNone,  // no answer in time, or no connection to ask on
};

class WindowQuery {
 public:
  // Connects to the display named as Xlib does; false when it cannot.
  bool Open(const char* displayName);
  // One thread at a time, once opened.
  WindowAnswer Ask(unsigned long window, std::chrono::steady_clock::time_point deadline);

 private:
  // The next answer or event, read whole; false when none came by the deadline.
  bool ReadPacket(std::chrono::steady_clock::time_point deadline);

  static constexpr int kPacketSize = 32;
  _XDisplay* m_display = nullptr;  // kept open for the process's life
  int m_socket = -1;
  std::uint16_t m_sequence = 0;  // of the last request sent
  unsigned char m_packet[kPacketSize]{};
  int m_read = 0;  // of the packet being read: one that came late is read on the next ask
};

}  // namespace platform::window
