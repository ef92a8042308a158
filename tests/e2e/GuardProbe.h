#pragma once
// The single-instance guard as a second start meets it: the copy holding it
// is the one that answers the player's greeting on one of its names. The
// probe only asks; it never holds a name, so it is never taken for a copy.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/CopyGuard.h"

namespace e2e {

// The process answering as a copy on the guard's name at `index`, within 2 s; 0 for none.
inline pid_t CopyAnsweringOn(const std::string& name, int index) {
  const std::string named = index == 0 ? name : name + "/" + std::to_string(index);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(named.begin(), named.end(), address.sun_path + 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + named.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  ucred peer{};
  socklen_t size = sizeof peer;
  const timeval wait{.tv_sec = 2, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string_view ask = platform::guard_talk::kAsk, copy = platform::guard_talk::kCopy;
  std::string heard(copy.size(), '\0');
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                        send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size()) &&
                        recv(fd, heard.data(), heard.size(), MSG_WAITALL) == static_cast<ssize_t>(heard.size()) &&
                        heard == copy;
  close(fd);
  return answered ? peer.pid : 0;
}

// The copy holding the guard of the runs given that runtime folder; 0 for none.
inline pid_t GuardHolder(const std::filesystem::path& runtimeFolder) {
  const std::string name = platform::CopyGuard::NameFor(getuid(), runtimeFolder.string());
  for (int index = 0; index < platform::CopyGuard::kNames; ++index)
    if (const pid_t pid = CopyAnsweringOn(name, index)) return pid;
  return 0;
}

// The abstract socket names (as /proc/net/unix writes them, "@" for the
// leading zero byte) bound by sockets that process `pid` has open.
inline std::vector<std::string> AbstractNamesOf(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> names;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, path;
    if (fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path && path[0] == '@' &&
        inodes.count(inode))
      names.push_back(path);
  }
  return names;
}

// The name of the guard's socket that process `pid` holds, as AbstractNamesOf
// lists it; "" while it holds none.
inline std::string GuardNameOf(pid_t pid) {
  for (const std::string& name : AbstractNamesOf(pid))
    if (name.rfind("@zandrel/", 0) == 0) return name;
  return "";
}

}  // namespace e2e
