#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <thread>

#include "platform/Clock.h"
#include "platform/Harness.h"
#include "platform/Thread.h"
#include "platform/process/EditorLink.h"
#include "platform/process/GuardSocket.h"
#include "platform/process/HeapTuning.h"
#include "platform/process/InstanceLock.h"
#include "platform/process/RuntimeFolder.h"
#include "support/ChildProcess.h"
#include "support/FifoOpen.h"
#include "support/HarnessScope.h"
#include "support/TempDir.h"

namespace {

using platform::InstanceLock;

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

TEST(InstanceLockTest, SecondCopySeesTheFirstUntilReleased) {
  testsupport::TempDir dir;
  InstanceLock first(dir / "zandrel.lock");
  InstanceLock second(dir / "zandrel.lock");
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_EQ(second.HolderPid(), getpid());
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
}

// Where the lock file cannot be used, a socket named for the user and the
// file guards in its place: the first copy holds it, a second is told who
// holds it, and takes it once the first lets go. Copies of another runtime
// folder are kept apart.
TEST(InstanceLockTest, AnUnusableLockFileIsReplacedByASocketOfItsName) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.lock").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder.lock"));
  for (const char* name : {"fifo.lock", "folder.lock", "gone/zandrel.lock"}) {
    SCOPED_TRACE(name);
    InstanceLock first(dir / name), second(dir / name), elsewhere(dir / "other" / name);
    ASSERT_TRUE(first.TryAcquire());
    EXPECT_FALSE(first.ByFile());
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.Usable());
    EXPECT_EQ(second.HolderPid(), getpid());
    EXPECT_TRUE(elsewhere.TryAcquire());
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
  }
}

// One runtime folder spelled through a link or with "." is one folder: the
// socket that guards in place of an unusable lock file is the same for both.
TEST(InstanceLockTest, TheSocketGuardsOneFolderHoweverItIsSpelled) {
  testsupport::TempDir dir, links;
  ASSERT_EQ(mkfifo((dir / "zandrel.lock").c_str(), 0600), 0);
  std::filesystem::create_directory_symlink(dir.Path(), links / "runtime");
  InstanceLock first(dir / "zandrel.lock");
  ASSERT_TRUE(first.TryAcquire());
  for (const std::filesystem::path& folder : {links / "runtime", dir.Path().parent_path() / "." / dir.Path().filename(),
                                              dir / "." / ".." / dir.Path().filename()}) {
    SCOPED_TRACE(folder.string());
    InstanceLock second(folder / "zandrel.lock");
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_EQ(second.HolderPid(), getpid());
  }
}

// A process of another user holding an abstract socket name until ended.
class StrangerHolding {
 public:
  StrangerHolding(const std::string& name, bool listens) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::copy(name.begin(), name.end(), address.sun_path + 1);
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const bool held = setresuid(65534, 65534, 65534) == 0 &&
                        bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                        (!listens || listen(fd, 4) == 0);
      [[maybe_unused]] ssize_t written = write(ready[1], held ? "1" : "0", 1);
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

// A name held by another user's process (listening, or only bound) is passed
// over, and copies still meet on the next one: a second finds the first, and
// takes the guard once the first lets go. A copy that comes once the
// stranger has gone does not take the freed first name beside the copy
// holding a later one. Only root can run a process as another user.
TEST(GuardSocketTest, ANameHeldByAStrangerIsPassedOverAndCopiesStillMeet) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to run a process as another user";
  for (const bool listens : {true, false}) {
    SCOPED_TRACE(listens ? "listening" : "only bound");
    const std::string name = "zandrel-test/" + std::to_string(getpid()) + (listens ? "/listening" : "/bound");
    platform::GuardSocket first(name), second(name), third(name);
    {
      StrangerHolding stranger(name, listens);
      ASSERT_TRUE(stranger.Held());
      ASSERT_TRUE(first.TryBind());
      EXPECT_FALSE(second.TryBind());
      EXPECT_TRUE(second.HeldElsewhere());
      EXPECT_EQ(second.HolderPid(), getpid());
    }
    EXPECT_FALSE(third.TryBind());
    EXPECT_TRUE(third.HeldElsewhere());
    first.Release();
    EXPECT_TRUE(second.TryBind());
    EXPECT_FALSE(third.TryBind());
  }
}

// Another program connecting to the running copy's name time and again,
// never to be answered, more times than a listening socket's queue holds:
// a later copy still learns who holds the name, and does not take another.
TEST(GuardSocketTest, ConnectionsLeftWaitingDoNotHideTheCopyHoldingTheName) {
  const std::string name = "zandrel-test/" + std::to_string(getpid()) + "/flood";
  platform::GuardSocket first(name), second(name);
  ASSERT_TRUE(first.TryBind());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  for (int attempt = 0; attempt < 2 * SOMAXCONN; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), length);
    close(fd);
  }
  EXPECT_FALSE(second.TryBind());
  EXPECT_TRUE(second.HeldElsewhere());
  EXPECT_EQ(second.HolderPid(), getpid());
}

// A copy of this program in a child process: one that holds the lock (and
// has written its id), or one that only has the lock file open. Asked to
// close (SIGTERM), it closes, or ignores the request and tells `asked`.
struct Copy {
  pid_t pid = 0;
  int asked = -1;  // reads a byte for each close request ignored

  // True once it has been asked to close, within `timeoutMs`.
  bool AskedToClose(int timeoutMs = 60000) const {
    pollfd told{.fd = asked, .events = POLLIN, .revents = 0};
    char byte = 0;
    return poll(&told, 1, timeoutMs) == 1 && read(asked, &byte, 1) == 1;
  }
  // Ends it, unless it has ended; how it ended.
  int EndStatus() const {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};
enum class Holds { Lock, FileOnly };
enum class OnClose { Closes, Ignores };

int toldFd = -1;

Copy StartCopy(const std::filesystem::path& file, Holds holds, OnClose onClose) {
  int ready[2], told[2];
  if (pipe(ready) != 0 || pipe(told) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    toldFd = told[1];
    if (onClose == OnClose::Ignores)
      signal(SIGTERM, [](int) { [[maybe_unused]] ssize_t written = write(toldFd, "t", 1); });
    InstanceLock held(file);
    const bool ok = holds == Holds::Lock ? held.TryAcquire() : open(file.c_str(), O_RDONLY) >= 0;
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

// The running copy is asked to close (SIGTERM) and given time to let the
// lock go; one that does not (here it ignores the request) is then ended
// outright. Either way the lock is taken.
TEST(InstanceLockTest, EndHolderAsksTheRunningCopyToCloseBeforeEndingIt) {
  for (const OnClose onClose : {OnClose::Closes, OnClose::Ignores}) {
    const bool closes = onClose == OnClose::Closes;
    SCOPED_TRACE(closes ? "closes when asked" : "ignores the request");
    testsupport::TempDir dir;
    const Copy copy = StartCopy(dir / "zandrel.lock", Holds::Lock, onClose);
    ASSERT_GT(copy.pid, 0);
    InstanceLock second(dir / "zandrel.lock");
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_EQ(second.HolderPid(), copy.pid);
    std::string refusal;
    EXPECT_EQ(second.EndHolder({.closeMs = closes ? 30000 : 300, .killMs = 30000}, nullptr, &refusal),
              closes ? InstanceLock::Ending::Closed : InstanceLock::Ending::EndedOutright)
        << refusal;
    EXPECT_TRUE(second.Held());
    const int status = copy.EndStatus();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), closes ? SIGTERM : SIGKILL);
  }
}

// A lock whose file names no process that has it open (none at all, as in
// the moment between a copy's taking it and writing its id, or one that
// does not have it open: a copy of another runtime folder, the last holder
// still ending) is read again: an id that comes within the wait is the copy
// to close; a lock that names none all along is not taken for a free one.
// The process wrongly named is never asked to close, and neither is the holder
// left unnamed.
TEST(InstanceLockTest, OnlyAProcessThatHasTheLockFileOpenIsTakenForItsHolder) {
  for (const bool namesAnother : {false, true}) {
    for (const bool idComes : {true, false}) {
      SCOPED_TRACE(std::string(namesAnother ? "names a copy without the file open" : "names none") +
                   (idComes ? ", the id comes 0.3 s later" : ", the id never comes"));
      testsupport::TempDir dir;
      const auto file = dir / "zandrel.lock";
      const Copy holder = StartCopy(file, Holds::Lock, OnClose::Closes);
      ASSERT_GT(holder.pid, 0);
      testsupport::TempDir elsewhere;
      const Copy other = StartCopy(elsewhere / "zandrel.lock", Holds::Lock, OnClose::Ignores);
      ASSERT_GT(other.pid, 0);
      std::ofstream(file, std::ios::trunc) << (namesAnother ? std::to_string(other.pid) + "\n" : "");
      InstanceLock second(file);
      std::string refusal;
      auto ending = std::async(std::launch::async, [&] {
        return second.EndHolder({.namedMs = idComes ? 30000 : 1000, .closeMs = 30000, .killMs = 30000}, nullptr,
                                &refusal);
      });
      if (idComes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(file, std::ios::trunc) << holder.pid << "\n";
      }
      EXPECT_EQ(ending.get(), idComes ? InstanceLock::Ending::Closed : InstanceLock::Ending::Refused) << refusal;
      EXPECT_EQ(second.Held(), idComes);
      const int status = holder.EndStatus();
      EXPECT_EQ(WTERMSIG(status), idComes ? SIGTERM : SIGKILL) << "the unnamed holder was asked to close";
      EXPECT_FALSE(other.AskedToClose(0)) << "the copy named wrongly was asked to close";
      other.EndStatus();
    }
  }
}

// Another copy that takes the lock the holder lets go (the winner of two
// second starts answered Yes at once) ends the wait at once: the loser
// neither waits out the holder's time to close nor ends anyone outright.
TEST(InstanceLockTest, ALockTakenByAnotherCopyEndsTheWaitAtOnce) {
  testsupport::TempDir dir;
  const auto file = dir / "zandrel.lock";
  const Copy holder = StartCopy(file, Holds::Lock, OnClose::Ignores);
  ASSERT_GT(holder.pid, 0);
  const Copy winner = StartCopy(file, Holds::FileOnly, OnClose::Closes);
  ASSERT_GT(winner.pid, 0);
  InstanceLock loser(file);
  std::string refusal;
  auto ending = std::async(std::launch::async,
                           [&] { return loser.EndHolder({.closeMs = 600000, .killMs = 30000}, nullptr, &refusal); });
  ASSERT_TRUE(holder.AskedToClose());
  std::ofstream(file, std::ios::trunc) << winner.pid << "\n";
  const bool ended = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) kill(holder.pid, SIGKILL);  // lets the wait out
  EXPECT_TRUE(ended) << "the loser waited out the holder's time to close";
  EXPECT_EQ(ending.get(), InstanceLock::Ending::TakenByAnother) << refusal;
  EXPECT_NE(refusal.find(std::to_string(winner.pid)), std::string::npos) << refusal;
  EXPECT_FALSE(loser.Held());
  EXPECT_EQ(WTERMSIG(holder.EndStatus()), SIGKILL) << "the holder was ended by the loser";
  winner.EndStatus();
}

// A close of this program ends the wait for the holder at once, whichever
// wait it comes in; the holder is not ended outright.
TEST(InstanceLockTest, AStopEndsTheWaitAtOnce) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "while the holder closes" : "while the holder is not yet named");
    testsupport::TempDir dir;
    const auto file = dir / "zandrel.lock";
    const Copy holder = StartCopy(file, Holds::Lock, OnClose::Ignores);
    ASSERT_GT(holder.pid, 0);
    if (!named) std::filesystem::resize_file(file, 0);
    InstanceLock second(file);
    std::atomic<bool> stop{false};
    std::string refusal;
    auto ending = std::async(std::launch::async, [&] {
      return second.EndHolder(
          {.namedMs = 600000, .closeMs = 600000, .killMs = 600000}, [&] { return stop.load(); }, &refusal);
    });
    if (named) {
      ASSERT_TRUE(holder.AskedToClose());
    }
    stop = true;
    const bool ended = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) kill(holder.pid, SIGKILL);
    EXPECT_TRUE(ended) << "the wait went on after the stop";
    EXPECT_EQ(ending.get(), InstanceLock::Ending::Stopped) << refusal;
    EXPECT_EQ(WTERMSIG(holder.EndStatus()), SIGKILL) << "the holder was ended by the second";
  }
}

// The wait for the running copy to close is the real world's: on a virtual
// clock that stands still (a run with ZANDREL_FAST) it still ends in time.
TEST(InstanceLockTest, TheWaitForTheRunningCopyIsTimedByTheRealClock) {
  platform::InjectedClock still(platform::kFastClockStart);
  testsupport::TempDir dir;
  const Copy copy = StartCopy(dir / "zandrel.lock", Holds::Lock, OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  InstanceLock second(dir / "zandrel.lock");
  std::string refusal;
  auto ending = std::async(std::launch::async,
                           [&] { return second.EndHolder({.closeMs = 300, .killMs = 30000}, nullptr, &refusal); });
  const bool endedInTime = ending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // A wait that never ends is let out by the copy's end.
  if (!endedInTime) kill(copy.pid, SIGKILL);
  EXPECT_TRUE(endedInTime) << "the wait ran on the clock that stands still";
  EXPECT_EQ(ending.get(), InstanceLock::Ending::EndedOutright) << refusal;
  copy.EndStatus();
}

// A symlink where the lock file should be, as another user could plant in a
// shared folder: it is not followed, its target is neither truncated nor
// locked, and the socket guards in the file's place.
TEST(InstanceLockTest, SymlinkInPlaceOfTheLockFileIsNotFollowed) {
  testsupport::TempDir dir;
  std::ofstream(dir / "victim") << "precious";
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "zandrel.lock").c_str()), 0);
  InstanceLock lock(dir / "zandrel.lock");
  EXPECT_TRUE(lock.TryAcquire());
  EXPECT_FALSE(lock.ByFile());
  std::ifstream in(dir / "victim");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

// A FIFO where the lock file should be holds no copy in its open, whether it
// takes the lock or reads who holds it: it is no lock file, and is left as it
// is; the socket in its place is taken.
TEST(InstanceLockTest, AFifoInPlaceOfTheLockFileHoldsNothing) {
  testsupport::TempDir dir;
  const auto fifo = dir / "zandrel.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto asking = testsupport::OpenBesideFifo(fifo, [&] {
    InstanceLock lock(fifo);
    const bool taken = lock.TryAcquire();
    return std::make_pair(taken, lock.HolderPid());
  });
  ASSERT_TRUE(asking.answered) << "held in the lock file's open";
  EXPECT_EQ(asking.result, std::make_pair(true, getpid()));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A lock whose file names a process that is not the player (here a sleep of
// the system's, with the lock file open) is held, yet that process is left running.
TEST(InstanceLockTest, HolderThatIsNotThePlayerIsNotEnded) {
  testsupport::TempDir dir;
  const std::string file = (dir / "zandrel.lock").string();
  std::ofstream(file).flush();
  // Forked before the lock is opened here: the child, still this program
  // until its exec, must not have it open through this process's descriptor.
  pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    execl("/bin/sh", "sh", "-c", "exec sleep 30 <\"$0\"", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  InstanceLock first(file);
  ASSERT_TRUE(first.TryAcquire());
  std::ofstream(dir / "zandrel.lock", std::ios::trunc) << stranger << "\n";
  InstanceLock second(dir / "zandrel.lock");
  EXPECT_FALSE(second.TryAcquire());
  std::string refusal;
  EXPECT_EQ(second.EndHolder({.namedMs = 30000, .closeMs = 500, .killMs = 500}, nullptr, &refusal),
            InstanceLock::Ending::Refused);
  EXPECT_NE(refusal.find(std::to_string(stranger) + " is not this program"), std::string::npos) << refusal;
  EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger was ended";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

// The holder's id is read before the wait for it to close; a process that is
// no longer this program by the end of the wait (here the copy, asked to
// close, turns into a sleep of the system's, the lock file still open) is
// not ended outright.
TEST(InstanceLockTest, HolderThatStopsBeingThePlayerDuringTheWaitIsNotEnded) {
  testsupport::TempDir dir;
  const std::string file = (dir / "zandrel.lock").string();
  InstanceLock first(file);
  ASSERT_TRUE(first.TryAcquire());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    signal(SIGTERM, [](int) {
      static char sleep[] = "sleep", seconds[] = "30";
      static char* const argv[] = {sleep, seconds, nullptr};
      execve("/bin/sleep", argv, environ);
    });
    const bool opened = open(file.c_str(), O_RDONLY) >= 0;
    [[maybe_unused]] ssize_t written = write(ready[1], opened ? "1" : "0", 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  std::ofstream(dir / "zandrel.lock", std::ios::trunc) << copy << "\n";
  InstanceLock second(dir / "zandrel.lock");
  std::string refusal;
  EXPECT_EQ(second.EndHolder({.closeMs = 5000, .killMs = 500}, nullptr, &refusal), InstanceLock::Ending::Refused);
  EXPECT_NE(refusal.find(std::to_string(copy)), std::string::npos) << refusal;
  EXPECT_FALSE(platform::IsThisProgramOfThisUser(copy)) << "the copy did not become a sleep in time";
  EXPECT_EQ(waitpid(copy, nullptr, WNOHANG), 0) << "the process was ended";
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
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
