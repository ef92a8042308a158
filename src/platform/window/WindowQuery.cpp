#include "platform/window/WindowQuery.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

// The core protocol's words, in the connection's byte order (Xlib's, the host's).
constexpr std::uint8_t kGetGeometry = 14;
constexpr std::uint8_t kErrorPacket = 0, kReplyPacket = 1;

struct GetGeometryRequest {
  std::uint8_t opcode = kGetGeometry;
  std::uint8_t unused = 0;
  std::uint16_t words = 2;
  std::uint32_t drawable = 0;
};
static_assert(sizeof(GetGeometryRequest) == 8);

}  // namespace

bool WindowQuery::Open(const char* displayName) {
  m_display = XOpenDisplay(displayName);
  if (!m_display) return false;
  // Everything Xlib asked while opening is answered: the socket holds only what comes next.
  XSync(m_display, False);
  m_sequence = static_cast<std::uint16_t>(NextRequest(m_display) - 1);
  m_socket = ConnectionNumber(m_display);
  fcntl(m_socket, F_SETFD, FD_CLOEXEC);
  return true;
}

WindowAnswer WindowQuery::Ask(unsigned long window, std::chrono::steady_clock::time_point deadline) {
  if (m_socket < 0) return WindowAnswer::kNone;
  GetGeometryRequest request;
  request.drawable = static_cast<std::uint32_t>(window);
  if (send(m_socket, &request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof request) {
    m_socket = -1;  // a request cut short leaves the connection unreadable
    return WindowAnswer::kNone;
  }
  ++m_sequence;
  // Answers to asks that timed out, and events the server sends every
  // client (a keyboard's new mapping), come before this one's.
  while (ReadPacket(deadline)) {
    std::uint16_t sequence = 0;
    std::memcpy(&sequence, m_packet + 2, sizeof sequence);
    m_read = 0;
    if (m_packet[0] > kReplyPacket || sequence != m_sequence) continue;
    const std::uint8_t error = m_packet[1];
    if (m_packet[0] == kReplyPacket) return WindowAnswer::kStands;
    return error == BadWindow || error == BadDrawable ? WindowAnswer::kGone : WindowAnswer::kNone;
  }
  return WindowAnswer::kNone;
}

bool WindowQuery::ReadPacket(std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  while (m_read < kPacketSize) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd socket{m_socket, POLLIN, 0};
    if (left.count() <= 0 || poll(&socket, 1, static_cast<int>(left.count())) == 0) return false;
    const ssize_t got = recv(m_socket, m_packet + m_read, kPacketSize - m_read, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      m_socket = -1;  // the server closed it
      return false;
    }
    if (got > 0) m_read += static_cast<int>(got);
  }
  return true;
}

}  // namespace platform::window
