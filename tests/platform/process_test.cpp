#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The running copy is asked to close (SIGTERM) and given time to let the
// lock go; one that does not (here it ignores the request) is then ended
// outright. Either way the lock is taken.
// A running copy in a child process that holds the lock, closing when asked
// (SIGTERM) or ignoring the request; 0 when it could not take the lock.
pid_t StartHolder(const std::filesystem::path& file, bool closes) {
  int ready[2];
  if (pipe(ready) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    if (!closes) signal(SIGTERM, SIG_IGN);
    InstanceLock held(file);
    char ok = held.TryAcquire() ? '1' : '0';
    [[maybe_unused]] ssize_t written = write(ready[1], &ok, 1);
    for (;;) pause();
  }
  char ok = 0;
  const bool holds = child > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
  close(ready[1]);
  return holds ? child : 0;
}

TEST(InstanceLockTest, EndHolderAsksTheRunningCopyToCloseBeforeEndingIt) {
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "closes when asked" : "ignores the request");
    testsupport::TempDir dir;
    const pid_t child = StartHolder(dir / "zandrel.lock", closes);
    ASSERT_GT(child, 0);
    InstanceLock second(dir / "zandrel.lock");
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_EQ(second.HolderPid(), child);
    std::string refusal;
    EXPECT_EQ(second.EndHolder(300, 2000, &refusal),
              closes ? InstanceLock::Ending::Closed : InstanceLock::Ending::EndedOutright)
        << refusal;
    EXPECT_TRUE(second.Held());
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), closes ? SIGTERM : SIGKILL);
  }
}

// A lock whose file names no one (as in the moment between a copy's taking
// it and writing its id) is read again: an id that comes within the wait is
// the copy to close; a lock that names no one all along is not taken for a
// free one, and its holder is left running.
TEST(InstanceLockTest, ALockHeldWithNoIdIsReadAgainUntilTheIdComes) {
  for (const bool idComes : {true, false}) {
    SCOPED_TRACE(idComes ? "the id comes 0.3 s later" : "the id never comes");
    testsupport::TempDir dir;
    const auto file = dir / "zandrel.lock";
    const pid_t child = StartHolder(file, true);
    ASSERT_GT(child, 0);
    std::filesystem::resize_file(file, 0);
    InstanceLock second(file);
    std::string refusal;
    auto ending = std::async(std::launch::async, [&] { return second.EndHolder(2000, 2000, &refusal); });
    if (idComes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::ofstream(file) << child << "\n";
    }
    EXPECT_EQ(ending.get(), idComes ? InstanceLock::Ending::Closed : InstanceLock::Ending::Refused) << refusal;
    EXPECT_EQ(second.Held(), idComes);
    if (!idComes) EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the unnamed holder was ended";
    kill(child, SIGKILL);  // unless it has closed already
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WTERMSIG(status), idComes ? SIGTERM : SIGKILL);
  }
}

// The wait for the running copy to close is the real world's: on a virtual
// clock that stands still (a run with ZANDREL_FAST) it still ends in time.
TEST(InstanceLockTest, TheWaitForTheRunningCopyIsTimedByTheRealClock) {
  platform::InjectedClock still(platform::kFastClockStart);
  testsupport::TempDir dir;
  const pid_t child = StartHolder(dir / "zandrel.lock", false);
  ASSERT_GT(child, 0);
  InstanceLock second(dir / "zandrel.lock");
  std::string refusal;
  auto ending = std::async(std::launch::async, [&] { return second.EndHolder(300, 2000, &refusal); });
  const bool endedInTime = ending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // A wait that never ends is let out by the copy's end.
  if (!endedInTime) kill(child, SIGKILL);
  EXPECT_TRUE(endedInTime) << "the wait ran on the clock that stands still";
  EXPECT_EQ(ending.get(), InstanceLock::Ending::EndedOutright) << refusal;
  waitpid(child, nullptr, 0);
}

// A symlink where the lock file should be, as another user could plant in a
// shared folder: it is not followed, its target is neither truncated nor
// locked, and the lock reports itself unusable rather than held elsewhere.
TEST(InstanceLockTest, SymlinkInPlaceOfTheLockFileIsNotFollowed) {
  testsupport::TempDir dir;
  std::ofstream(dir / "victim") << "precious";
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "zandrel.lock").c_str()), 0);
  InstanceLock lock(dir / "zandrel.lock");
  EXPECT_FALSE(lock.TryAcquire());
  EXPECT_FALSE(lock.Opened());
  EXPECT_EQ(lock.HolderPid(), 0);
  std::ifstream in(dir / "victim");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

// A FIFO where the lock file should be holds no copy in its open, whether it
// takes the lock or reads who holds it: it is no lock file, and is left as it is.
TEST(InstanceLockTest, AFifoInPlaceOfTheLockFileHoldsNothing) {
  testsupport::TempDir dir;
  const auto fifo = dir / "zandrel.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto asking = testsupport::OpenBesideFifo(fifo, [&] {
    InstanceLock lock(fifo);
    return std::make_pair(lock.TryAcquire(), lock.HolderPid());
  });
  ASSERT_TRUE(asking.answered) << "held in the lock file's open";
  EXPECT_EQ(asking.result, std::make_pair(false, pid_t{0}));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A lock whose file names a process that is not the player (here a sleep of
// the system's) is held, yet that process is left running.
TEST(InstanceLockTest, HolderThatIsNotThePlayerIsNotEnded) {
  testsupport::TempDir dir;
  pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  InstanceLock first(dir / "zandrel.lock");
  ASSERT_TRUE(first.TryAcquire());
  // Wait until the child runs sleep, not a copy of this program.
  for (int i = 0; i < 2000 && platform::IsThisProgramOfThisUser(stranger); ++i) usleep(1000);
  std::ofstream(dir / "zandrel.lock", std::ios::trunc) << stranger << "\n";
  InstanceLock second(dir / "zandrel.lock");
  EXPECT_FALSE(second.TryAcquire());
  std::string refusal;
  EXPECT_EQ(second.EndHolder(500, 500, &refusal), InstanceLock::Ending::Refused);
  EXPECT_NE(refusal.find(std::to_string(stranger)), std::string::npos) << refusal;
  EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger was ended";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

// The holder's id is read before the wait for it to close; a process that is
// no longer this program by the end of the wait (here the copy, asked to
// close, turns into a sleep of the system's) is not ended outright.
TEST(InstanceLockTest, HolderThatStopsBeingThePlayerDuringTheWaitIsNotEnded) {
  testsupport::TempDir dir;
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
    [[maybe_unused]] ssize_t written = write(ready[1], "1", 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  InstanceLock first(dir / "zandrel.lock");
  ASSERT_TRUE(first.TryAcquire());
  std::ofstream(dir / "zandrel.lock", std::ios::trunc) << copy << "\n";
  InstanceLock second(dir / "zandrel.lock");
  std::string refusal;
  EXPECT_EQ(second.EndHolder(2000, 500, &refusal), InstanceLock::Ending::Refused);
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
