#pragma once
// A file system of the test's own that can stop answering, as a network or
// FUSE mount whose server hangs does. Served through /dev/fuse without
// libfuse by a child process, mounted in a mount namespace of that child's
// own: nothing outside sees it, and programs are started into it through a
// launcher script. Its root holds one link, `link`, to a real folder, asked
// for anew at every walk (nothing is kept in the kernel's caches). Stopped,
// the server no longer takes the kernel's requests (as one stopped or stuck
// before its next read): every call reaching the file system waits, until
// the object ends and the calls fail. A waiting caller can still be ended;
// one whose request was taken and never answered could not be, even by
// SIGKILL, until the file system goes. Root only (a mount of its own).
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

class StuckFileSystem {
 public:
  // Mounts it on the folder `at`, its link leading to the full path
  // `target`; Mounted() is false, and Refusal() says why, where it cannot be.
  StuckFileSystem(std::filesystem::path at, std::string target)
      : m_at(std::move(at)), m_target(std::move(target)), m_request(kRequestRoom) {
    m_device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    int control[2], status[2];
    if (m_device < 0 || pipe2(control, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
      m_refusal = std::string(m_device < 0 ? "/dev/fuse: " : "") + std::strerror(errno);
      if (m_device >= 0) close(m_device);
      return;
    }
    const std::string options = "fd=" + std::to_string(m_device) +
                                ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid());
    m_server = fork();
    if (m_server == 0) {
      close(control[1]);
      close(status[0]);
      _exit(ServeInANamespace(options.c_str(), control[0], status[1]));
    }
    // The child's copy alone keeps the file system: its end ends every call waiting there.
    close(m_device);
    close(control[0]);
    close(status[1]);
    m_control = control[1];
    m_status = status[0];
    char said = 0;
    if (m_server > 0 && Hear(&said) && said == kMounted) return;
    m_refusal = said ? said + ReadRest(m_status) : "the server did not start";
  }
  // The device closed: every call still waiting fails; the mount goes with it.
  ~StuckFileSystem() {
    if (m_control >= 0) close(m_control);
    if (m_status >= 0) close(m_status);
    if (m_server <= 0) return;
    if (WaitProgramWithin(m_server, std::chrono::seconds(5)) == -1) {
      kill(m_server, SIGKILL);
      waitpid(m_server, nullptr, 0);
    }
  }
  StuckFileSystem(const StuckFileSystem&) = delete;
  StuckFileSystem& operator=(const StuckFileSystem&) = delete;

  bool Mounted() const { return m_refusal.empty(); }
  const std::string& Refusal() const { return m_refusal; }

  // A script in `folder` that runs the program it is given in the mount's
  // namespace, in the folder it is started in (entering a mount namespace
  // moves a process to its root).
  std::string Launcher(const std::filesystem::path& folder) const {
    const std::filesystem::path script = folder / "in-stuck-file-system.sh";
    std::ofstream(script) << "#!/bin/sh\nexec nsenter --mount=/proc/" << m_server
                          << "/ns/mnt --wd=\"$(pwd -P)\" \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
  }

  // The server stops answering: false when it did not say it stopped.
  bool Stop() {
    char said = 0;
    return write(m_control, &kStop, 1) == 1 && Hear(&said) && said == kStopped;
  }
  // Whether a call waits in the file system, stopped, within `limit`.
  bool ACallWaitsWithin(std::chrono::milliseconds limit) {
    char said = 0;
    return Hear(&said, limit) && said == kCallWaits;
  }

 private:
  static constexpr size_t kRequestRoom = 1 << 17;  // the kernel writes no request to less than its largest
  static constexpr uint64_t kRoot = FUSE_ROOT_ID, kLink = FUSE_ROOT_ID + 1;
  static constexpr char kMounted = 'm', kStop = 's', kStopped = 'S', kCallWaits = 'w';

  bool Hear(char* said, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    pollfd status{m_status, POLLIN, 0};
    return poll(&status, 1, static_cast<int>(limit.count())) == 1 && read(m_status, said, 1) == 1;
  }
  static std::string ReadRest(int fd) {
    std::string rest;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<size_t>(got));
    return rest;
  }

  // The child: only system calls after the fork, on what the parent made.
  int ServeInANamespace(const char* options, int control, int status) {
    const auto refuse = [status](const char* what) {
      const char* why = std::strerror(errno);
      for (const char* part : {what, ": ", why})
        [[maybe_unused]] const ssize_t written = write(status, part, std::strlen(part));
      return 1;
    };
    if (unshare(CLONE_NEWNS) != 0) return refuse("a mount namespace of its own");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return refuse("a private mount of /");
    if (mount("zandrel-test", m_at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options) != 0) return refuse("a fuse mount");
    // Its first request (INIT) answered, the file system is whole before any program meets it.
    if (!AnswerNext()) return refuse("the kernel's first request");
    Tell(status, kMounted);
    Serve(control, status);
    close(m_device);
    umount2(m_at.c_str(), MNT_DETACH);
    return 0;
  }

  // Answers the kernel until told to stop; then says once that a call
  // waits, and ends when the parent closes its end.
  void Serve(int control, int status) {
    bool answering = true, toldWaiting = false;
    for (;;) {
      pollfd watched[] = {{control, POLLIN, 0}, {m_device, POLLIN, 0}};
      if (poll(watched, answering || !toldWaiting ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[0].revents != 0) {
        char heard = 0;
        if (read(control, &heard, 1) != 1) return;
        answering = false;
        Tell(status, kStopped);
      } else if (!answering) {
        toldWaiting = true;
        Tell(status, kCallWaits);
      } else if (!AnswerNext()) {
        return;
      }
    }
  }
  static void Tell(int status, char what) { [[maybe_unused]] const ssize_t written = write(status, &what, 1); }

  // False once the file system is gone.
  bool AnswerNext() {
    const ssize_t got = read(m_device, m_request.data(), m_request.size());
    if (got < 0) return errno == EINTR || errno == ENOENT || errno == EAGAIN;
    if (static_cast<size_t>(got) >= sizeof(fuse_in_header)) Answer();
    return true;
  }

  void Answer() {
    fuse_in_header in{};
    std::memcpy(&in, m_request.data(), sizeof in);
    const char* argument = m_request.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in asked{};
        std::memcpy(&asked, argument, sizeof asked);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = asked.max_readahead;
        out.max_write = 4096;
        out.time_gran = 1;
        return Reply(in, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = Attributes(in.nodeid);
        return Reply(in, 0, &out, sizeof out);
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != kRoot || std::strcmp(argument, "link") != 0) return Reply(in, ENOENT);
        fuse_entry_out out{};
        out.nodeid = kLink;
        out.generation = 1;
        out.attr = Attributes(kLink);
        return Reply(in, 0, &out, sizeof out);
      }
      case FUSE_READLINK:
        return Reply(in, 0, m_target.data(), m_target.size());
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        return;  // no answer is awaited
      default:
        return Reply(in, ENOSYS);
    }
  }

  // The root, root's or the user's and closed to others, and the link in it.
  fuse_attr Attributes(uint64_t node) const {
    fuse_attr attributes{};
    attributes.ino = node;
    attributes.uid = getuid();
    attributes.gid = getgid();
    attributes.blksize = 4096;
    attributes.nlink = node == kRoot ? 2 : 1;
    attributes.mode = node == kRoot ? S_IFDIR | 0755 : S_IFLNK | 0777;
    attributes.size = node == kRoot ? 0 : m_target.size();
    return attributes;
  }

  void Reply(const fuse_in_header& in, int error, const void* data = nullptr, size_t size = 0) {
    fuse_out_header out{static_cast<uint32_t>(sizeof out + size), -error, in.unique};
    iovec parts[] = {{&out, sizeof out}, {const_cast<void*>(data), size}};
    [[maybe_unused]] const ssize_t written = writev(m_device, parts, size ? 2 : 1);
  }

  std::filesystem::path m_at;
  std::string m_target;
  std::vector<char> m_request;  // made before the fork: the child allocates nothing
  std::string m_refusal;
  int m_device = -1;  // /dev/fuse, the child's once it is forked
  pid_t m_server = -1;
  int m_control = -1;
  int m_status = -1;
};

}  // namespace testsupport
