#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "platform/Clock.h"
#include "platform/Harness.h"
#include "platform/Thread.h"
#include "platform/process/EditorLink.h"
#include "platform/process/CopyGuard.h"
#include "platform/process/HeapTuning.h"
#include "platform/process/RuntimeFolder.h"
#include "support/ChildProcess.h"
#include "support/HarnessScope.h"
#include "support/TempDir.h"

namespace {

using platform::CopyEnding;
using platform::CopyGuard;
using Claim = platform::CopyGuard::Claim;

// A thread left running may be stuck in a read of a file that never comes
// (a share that hangs) and hold that stream's lock: ending the process at
// once must not wait for it.
TEST(EndProcessNowTest, EndsWhileAThreadLeftRunningHoldsAStream) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* stuck = std::tmpfile();
    if (!stuck) _exit(2);
    std::thread([stuck] {
      flockfile(stuck);
      for (;;) pause();
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::EndProcessNow(7);
  }
  const int status = testsupport::WaitProgramWithin(child, std::chrono::seconds(10));
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  EXPECT_EQ(status, 7);
}

// A person's GLIBC_TUNABLES setting of the pools wins over the player's own:
// only an entry of that very name with a value counts.
TEST(HeapTuningTest, TunableSetOnlyWhenTheListGivesItAValue) {
  const struct {
    const char* tunables;
    bool set;
  } cases[] = {
      {"", false},
      {"glibc.malloc.arena_max=4", true},
      {"glibc.malloc.check=3:glibc.malloc.arena_max=1", true},
      {"glibc.malloc.arena_max=1:glibc.malloc.check=3", true},
      {"glibc.malloc.check=3:glibc.malloc.arena_test=1", false},
      {"glibc.malloc.arena_max_x=4", false},
      {"x.glibc.malloc.arena_max=4", false},
      {"glibc.malloc.arena_max", false},
      {"glibc.malloc.arena_max=", false},
      {"glibc.malloc.check=glibc.malloc.arena_max", false},
      {"::glibc.malloc.arena_max=2::", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::TunableSet(c.tunables, "glibc.malloc.arena_max"), c.set) << c.tunables;
}

// glibc reads a heap setting's own variable (MALLOC_ARENA_MAX and the like)
// as it reads GLIBC_TUNABLES: either one given leaves the setting to the person.
TEST(HeapTuningTest, ASettingGivenEitherWayIsThePersons) {
  const struct {
    const char* tunables;
    const char* variable;  // null: not set
    bool given;
  } cases[] = {
      {"", nullptr, false},
      {"", "8", true},
      {"", "", false},
      {"glibc.malloc.arena_max=4", nullptr, true},
      {"glibc.malloc.arena_max=4", "8", true},
      {"glibc.malloc.check=3", "8", true},
      {"glibc.malloc.check=3", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::HeapSettingGiven(c.tunables, "glibc.malloc.arena_max", c.variable), c.given)
        << c.tunables << " / " << (c.variable ? c.variable : "(unset)");
}

// A name the tests' guards never share with a player's.
std::string GuardName(const std::string& what) {
  return "zandrel-test/" + std::to_string(getpid()) + "/" + what;
}

// A socket of this process bound to the abstract name, listening or not,
// that never answers anything: a stranger of this user, until it lets go.
class SilentHolder {
 public:
  SilentHolder(const std::string& name, bool listens) : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    m_held = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
             (!listens || listen(m_fd, 4) == 0);
  }
  ~SilentHolder() { LetGo(); }
  SilentHolder(const SilentHolder&) = delete;
  SilentHolder& operator=(const SilentHolder&) = delete;
  bool Held() const { return m_held; }
  void LetGo() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
  bool m_held = false;
};

// A connection to the abstract name, or -1.
int ConnectTo(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// The greeting asked on a fresh connection: whether the copy's answer comes within 5 s.
bool AnswersAsACopy(const std::string& name) {
  const int fd = ConnectTo(name);
  if (fd < 0) return false;
  const std::string_view ask = platform::guard_talk::kAsk, copy = platform::guard_talk::kCopy;
  std::string heard(copy.size(), '\0');
  timeval wait{.tv_sec = 5, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const bool answered = write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size()) &&
                        recv(fd, heard.data(), heard.size(), MSG_WAITALL) == static_cast<ssize_t>(heard.size());
  close(fd);
  return answered && heard == copy;
}

TEST(CopyGuardTest, ASecondCopyFindsTheFirstUntilItLetsGo) {
  const std::string name = GuardName("pair");
  CopyGuard first(name, nullptr), second(name, nullptr);
  ASSERT_EQ(first.TryHold(), Claim::Held);
  EXPECT_EQ(second.TryHold(), Claim::ByCopy);
  EXPECT_EQ(second.RunningCopy().pid, getpid());
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.TryHold(), Claim::Held);
  EXPECT_EQ(second.RunningCopy().pid, 0);
}

// The guard's name is the user's alone; only the test harness's runtime
// folder sets runs apart, and one folder however it is spelled is one name.
TEST(CopyGuardTest, TheNameIsTheUsersAndTheHarnessFoldersRealPlace) {
  EXPECT_EQ(CopyGuard::NameFor(1000, ""), "zandrel/1000");
  EXPECT_NE(CopyGuard::NameFor(1000, ""), CopyGuard::NameFor(1001, ""));
  testsupport::TempDir dir, links;
  std::filesystem::create_directory_symlink(dir.Path(), links / "runtime");
  const std::string name = CopyGuard::NameFor(1000, dir.Path().string());
  EXPECT_EQ(name.rfind("zandrel/1000/", 0), 0u) << name;
  for (const std::filesystem::path& folder : {links / "runtime", dir.Path().parent_path() / "." / dir.Path().filename(),
                                              dir / "." / ".." / dir.Path().filename()})
    EXPECT_EQ(CopyGuard::NameFor(1000, folder.string()), name) << folder;
  EXPECT_NE(CopyGuard::NameFor(1000, (dir / "other").string()), name);
}

// A process of another user holding an abstract socket name until ended.
class StrangerHolding {
 public:
  StrangerHolding(const std::string& name, bool listens) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      const bool dropped = setresuid(65534, 65534, 65534) == 0;
      const SilentHolder holder(name, listens);
      [[maybe_unused]] ssize_t written = write(ready[1], dropped && holder.Held() ? "1" : "0", 1);
      for (;;) pause();
    }
    char held = 0;
    m_held = m_pid > 0 && read(ready[0], &held, 1) == 1 && held == '1';
    close(ready[0]);
    close(ready[1]);
  }
  ~StrangerHolding() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  StrangerHolding(const StrangerHolding&) = delete;
  StrangerHolding& operator=(const StrangerHolding&) = delete;
  bool Held() const { return m_held; }

 private:
  pid_t m_pid = -1;
  bool m_held = false;
};

// A name held by anything that does not answer as a copy (this user's
// socket that never answers, listening or only bound; another user's) is
// passed over, and copies still meet on the next one. Once the stranger
// lets its name go, a copy that takes that name still finds the copy on the
// later one and backs off; so does a start that looked before the stranger
// went and looks again now.
TEST(CopyGuardTest, ANameHeldByAStrangerIsPassedOverAndCopiesStillMeet) {
  struct Stranger {
    const char* kind;
    bool otherUser;
    bool listens;
  };
  for (const Stranger& stranger : {Stranger{"this user, listening", false, true},
                                   Stranger{"this user, only bound", false, false},
                                   Stranger{"another user, listening", true, true},
                                   Stranger{"another user, only bound", true, false}}) {
    SCOPED_TRACE(stranger.kind);
    if (stranger.otherUser && getuid() != 0) continue;  // only root can run a process as another user
    const std::string name = GuardName(stranger.kind);
    CopyGuard first(name, nullptr), second(name, nullptr), third(name, nullptr);
    std::optional<SilentHolder> mine;
    std::optional<StrangerHolding> others;
    if (stranger.otherUser)
      ASSERT_TRUE(others.emplace(name, stranger.listens).Held());
    else
      ASSERT_TRUE(mine.emplace(name, stranger.listens).Held());
    ASSERT_EQ(first.TryHold(), Claim::Held);
    EXPECT_TRUE(AnswersAsACopy(name + "/1"));
    EXPECT_EQ(second.TryHold(), Claim::ByCopy);
    mine.reset();
    others.reset();
    EXPECT_EQ(third.TryHold(), Claim::ByCopy) << "the freed first name was taken beside the copy";
    EXPECT_EQ(second.TryHold(), Claim::ByCopy);
    first.Release();
    EXPECT_EQ(second.TryHold(), Claim::Held);
    EXPECT_EQ(third.TryHold(), Claim::ByCopy);
  }
}

// Another program connecting to the running copy's name time and again,
// never to say a word, some connections left open and more than a listening
// socket's queue holds: a later copy is still answered, and takes no other name.
TEST(CopyGuardTest, ConnectionsLeftSilentDoNotHideTheCopyHoldingTheName) {
  const std::string name = GuardName("flood");
  CopyGuard first(name, nullptr), second(name, nullptr);
  ASSERT_EQ(first.TryHold(), Claim::Held);
  std::vector<int> leftOpen;
  for (int attempt = 0; attempt < 2 * SOMAXCONN; ++attempt) {
    const int fd = ConnectTo(name);
    if (fd >= 0 && attempt % 8 == 0)
      leftOpen.push_back(fd);
    else if (fd >= 0)
      close(fd);
  }
  EXPECT_EQ(second.TryHold(), Claim::ByCopy);
  EXPECT_EQ(second.RunningCopy().pid, getpid());
  for (const int fd : leftOpen) close(fd);
}

// A copy of this program in a child process, holding the guard. Asked to
// close through it, it closes (ends by SIGTERM, as the player's own close by
// signal does), or ignores the request and tells `asked`.
struct Copy {
  pid_t pid = 0;
  int asked = -1;  // reads a byte for each close request ignored

  // True once it has been asked to close, within `timeoutMs`.
  bool AskedToClose(int timeoutMs = 60000) const {
    pollfd told{.fd = asked, .events = POLLIN, .revents = 0};
    char byte = 0;
    return poll(&told, 1, timeoutMs) == 1 && read(asked, &byte, 1) == 1;
  }
  // Ends it, unless it has ended; how it ended. Not reaped before: an ended
  // copy is a zombie meanwhile.
  int EndStatus() const {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};
enum class OnClose { Closes, Ignores };

Copy StartCopy(const std::string& name, OnClose onClose) {
  int ready[2], told[2];
  if (pipe(ready) != 0 || pipe(told) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const int toldFd = told[1];
    const auto closeAsked = [onClose, toldFd] {
      [[maybe_unused]] ssize_t written = write(toldFd, "t", 1);
      if (onClose == OnClose::Closes) kill(getpid(), SIGTERM);
    };
    CopyGuard held(name, closeAsked);
    const bool ok = held.TryHold() == Claim::Held;
    [[maybe_unused]] ssize_t written = write(ready[1], ok ? "1" : "0", 1);
    for (;;) pause();
  }
  char ok = 0;
  const bool started = child > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
  close(ready[1]);
  close(told[1]);
  return {started ? child : 0, told[0]};
}

// The running copy is asked to close through the guard and given time to
// let its name go (its parent not reaping it meanwhile); one that does not
// (here it ignores the request) is then ended outright. Either way the
// guard is then taken.
TEST(CopyGuardTest, TheRunningCopyIsAskedToCloseBeforeItIsEndedOutright) {
  for (const OnClose onClose : {OnClose::Closes, OnClose::Ignores}) {
    const bool closes = onClose == OnClose::Closes;
    SCOPED_TRACE(closes ? "closes when asked" : "ignores the request");
    const std::string name = GuardName(closes ? "closes" : "ignores");
    const Copy copy = StartCopy(name, onClose);
    ASSERT_GT(copy.pid, 0);
    CopyGuard second(name, nullptr);
    ASSERT_EQ(second.TryHold(), Claim::ByCopy);
    EXPECT_EQ(second.RunningCopy().pid, copy.pid);
    EXPECT_EQ(second.EndRunningCopy({.closeMs = closes ? 30000 : 300, .killMs = 30000}, nullptr),
              closes ? CopyEnding::Closed : CopyEnding::EndedOutright);
    EXPECT_TRUE(copy.AskedToClose());
    EXPECT_EQ(second.TryHold(), Claim::Held);
    const int status = copy.EndStatus();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), closes ? SIGTERM : SIGKILL);
  }
}

// A close of this program ends the wait for the running copy at once; the
// copy is not ended outright.
TEST(CopyGuardTest, AStopEndsTheWaitAtOnce) {
  const std::string name = GuardName("stop");
  const Copy copy = StartCopy(name, OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(name, nullptr);
  ASSERT_EQ(second.TryHold(), Claim::ByCopy);
  std::atomic<bool> stop{false};
  auto ending = std::async(std::launch::async, [&] {
    return second.EndRunningCopy({.closeMs = 600000, .killMs = 600000}, [&] { return stop.load(); });
  });
  ASSERT_TRUE(copy.AskedToClose());
  stop = true;
  const bool ended = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) kill(copy.pid, SIGKILL);
  EXPECT_TRUE(ended) << "the wait went on after the stop";
  EXPECT_EQ(ending.get(), CopyEnding::Stopped);
  EXPECT_EQ(WTERMSIG(copy.EndStatus()), SIGKILL) << "the copy was ended by the second";
}

// The wait for the running copy to close is the real world's: on a virtual
// clock that stands still (a run with ZANDREL_FAST) it still ends in time.
TEST(CopyGuardTest, TheWaitForTheRunningCopyIsTimedByTheRealClock) {
  platform::InjectedClock still(platform::kFastClockStart);
  const std::string name = GuardName("clock");
  const Copy copy = StartCopy(name, OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(name, nullptr);
  ASSERT_EQ(second.TryHold(), Claim::ByCopy);
  auto ending =
      std::async(std::launch::async, [&] { return second.EndRunningCopy({.closeMs = 300, .killMs = 30000}, nullptr); });
  const bool endedInTime = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // A wait that never ends is let out by the copy's end.
  if (!endedInTime) kill(copy.pid, SIGKILL);
  EXPECT_TRUE(endedInTime) << "the wait ran on the clock that stands still";
  EXPECT_EQ(ending.get(), CopyEnding::EndedOutright);
  copy.EndStatus();
}

// A holder that has not answered as a copy is never acted on: with a
// stranger of this user on the first name, the start holds the next one,
// knows no running copy, and ending one touches no process.
TEST(CopyGuardTest, AHolderThatDoesNotAnswerIsNeverEnded) {
  const std::string name = GuardName("silent");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    const SilentHolder holder(name, true);
    [[maybe_unused]] ssize_t written = write(ready[1], holder.Held() ? "1" : "0", 1);
    for (;;) pause();
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(held, '1');
  CopyGuard second(name, nullptr);
  EXPECT_EQ(second.TryHold(), Claim::Held);
  EXPECT_EQ(second.RunningCopy().pid, 0);
  EXPECT_EQ(second.EndRunningCopy({.closeMs = 300, .killMs = 300}, nullptr), CopyEnding::NoneRunning);
  EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger was ended";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

// A copy with no descriptor left (its limit lowered to what it has open)
// still answers a start, and its serving thread does not spin on the
// connections it cannot take at once: it rests, and its CPU time stays low.
TEST(CopyGuardTest, WithNoDescriptorLeftTheCopyStillAnswersAndDoesNotSpin) {
  const std::string name = GuardName("limit");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    CopyGuard held(name, nullptr);
    // Answered once before the limit, so that the serving thread has started
    // (a sanitizer's first look at it needs descriptors of its own).
    bool ok = held.TryHold() == Claim::Held && AnswersAsACopy(name);
    // Every descriptor the limit allows is used up.
    rlimit limit{};
    ok = ok && getrlimit(RLIMIT_NOFILE, &limit) == 0;
    limit.rlim_cur = 64;
    ok = ok && setrlimit(RLIMIT_NOFILE, &limit) == 0;
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    ok = ok && errno == EMFILE;
    [[maybe_unused]] ssize_t written = write(ready[1], ok ? "1" : "0", 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  const auto cpuTicks = [copy] {
    std::ifstream stat("/proc/" + std::to_string(copy) + "/stat");
    std::string field;
    long ticks = 0;
    for (int index = 1; stat >> field && index <= 15; ++index)
      if (index == 14 || index == 15) ticks += std::stol(field);  // utime, stime
    return ticks;
  };
  if (ok == '1') {
    EXPECT_TRUE(AnswersAsACopy(name)) << "no answer with no descriptor left";
    std::vector<int> silent;
    for (int connection = 0; connection < 4; ++connection) silent.push_back(ConnectTo(name));
    const long before = cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long used = cpuTicks() - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "the serving thread used " << used << " ticks in 2 s";
    EXPECT_TRUE(AnswersAsACopy(name)) << "no answer after the silent connections";
    for (const int fd : silent) close(fd);
  }
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  EXPECT_EQ(ok, '1') << "the copy could not use its descriptors up";
}

// The fallback runtime folder: made private when missing, refused when it is
// anything but this user's own closed folder.
TEST(RuntimeFolderTest, OnlyThisUsersClosedFolderIsAccepted) {
  testsupport::TempDir dir;
  std::string refusal;
  const auto fresh = dir / "fresh";
  ASSERT_TRUE(platform::MakePrivateFolder(fresh, &refusal)) << refusal;
  struct stat info {};
  ASSERT_EQ(lstat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::MakePrivateFolder(fresh, &refusal)) << "a second start takes the same folder";

  const auto open = dir / "open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_FALSE(platform::MakePrivateFolder(open, &refusal));
  EXPECT_NE(refusal.find("open to other users"), std::string::npos) << refusal;

  const auto link = dir / "link";
  ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
  EXPECT_FALSE(platform::MakePrivateFolder(link, &refusal));
  EXPECT_NE(refusal.find("not a folder"), std::string::npos) << refusal;

  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(platform::MakePrivateFolder(dir / "file", &refusal));

  if (getuid() == 0) {  // only root can give a folder away
    const auto foreign = dir / "foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::MakePrivateFolder(foreign, &refusal));
    EXPECT_NE(refusal.find("owned by user 65534"), std::string::npos) << refusal;
  }
}

TEST(RuntimeFolderTest, WithoutAnyRuntimeFolderNamedTheUsersOwnFolderBelowTmpIsTaken) {
  testsupport::HarnessScope harness;
  EXPECT_EQ(platform::FallbackRuntimeFolder(), "/tmp/zandrel-" + std::to_string(getuid()));
  std::string refusal;
  const auto folder = platform::RuntimeFolder(&refusal);
  ASSERT_TRUE(folder.has_value()) << refusal;
  EXPECT_EQ(*folder, platform::FallbackRuntimeFolder());
  EXPECT_EQ(platform::EditorSocketPath(), *folder / "zandrel-editor.sock");
}

TEST(EditorLinkTest, NoticeArrivesAsKindAndValue) {
  testsupport::TempDir dir;
  platform::HarnessSettings settings;
  settings.runtimeDir = dir.Path().string();
  testsupport::HarnessScope harness(settings);
  platform::SendEditorNotice(1, 1);  // nobody listens yet: nothing happens

  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, platform::EditorSocketPath().value().c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  platform::SendEditorNotice(0, -2);
  unsigned char payload[16];
  ASSERT_EQ(recv(fd, payload, sizeof payload, 0), 8);
  const unsigned char expected[8] = {0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(payload, expected, 8), 0);
  close(fd);
}

}  // namespace
