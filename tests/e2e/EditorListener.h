#pragma once
// The kit's editor as a test play's notices reach it: a datagram socket bound
// at "zandrel-editor.sock" of the run's runtime folder.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace e2e {

class EditorListener {
 public:
  explicit EditorListener(const std::filesystem::path& runtimeFolder) {
    const std::filesystem::path socketPath = runtimeFolder / "zandrel-editor.sock";
    m_fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~EditorListener() {
    if (m_fd >= 0) close(m_fd);
  }
  EditorListener(const EditorListener&) = delete;
  EditorListener& operator=(const EditorListener&) = delete;

  bool Listening() const { return m_fd >= 0; }

  // The notices received so far, as (kind, value), in order.
  std::vector<std::pair<std::int32_t, std::int32_t>> Notices() {
    std::vector<std::pair<std::int32_t, std::int32_t>> notices;
    std::int32_t notice[2];
    while (recv(m_fd, notice, sizeof notice, MSG_DONTWAIT) == sizeof notice) notices.emplace_back(notice[0], notice[1]);
    return notices;
  }

 private:
  int m_fd = -1;
};

}  // namespace e2e
