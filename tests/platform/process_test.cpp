#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/Thread.h"
#include "platform/process/CopyGuard.h"
#include "platform/process/EditorLink.h"
#include "platform/process/HeapTuning.h"
#include "platform/process/RemakeRule.h"
#include "platform/process/RuntimeFolder.h"
#include "support/AnotherUser.h"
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

// A copy of this program in a child process, holding the guard in `base`
// (a record lock is its process's: a copy must be a process of its own).
// Asked to close through the guard, it closes (ends by SIGTERM, as the
// player's own close by signal does), or ignores the request; either way it
// tells `asked`.
struct Copy {
  pid_t pid = 0;
  int asked = -1;  // reads a byte for each close request heard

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
    close(asked);
    return status;
  }
};
enum class OnClose { Closes, Ignores };

// `before` runs in the copy once it holds the guard; false fails the start.
Copy StartCopy(const std::filesystem::path& base, OnClose onClose, const std::function<bool()>& before = nullptr) {
  int ready[2], told[2];
  if (pipe(ready) != 0 || pipe(told) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const int toldFd = told[1];
    const auto closeAsked = [onClose, toldFd] {
      [[maybe_unused]] ssize_t written = write(toldFd, "t", 1);
      if (onClose == OnClose::Closes) kill(getpid(), SIGTERM);
    };
    CopyGuard held(base, closeAsked);
    const bool ok = held.TryHold() == Claim::Held && (!before || before());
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

// A connection to the socket at `path` on which `line` (the close line) was sent, left open; -1 when refused.
// Allocates nothing: another user's process forked beside running threads
// calls it, where a sanitizer's allocator may have been left locked.
int SendClose(const std::filesystem::path& path, std::string_view line = platform::guard_talk::kClose) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()))
    return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A second start finds the copy, as the kernel names the lock's holder,
// until it ends: ended and not yet reaped, it is no copy.
TEST(CopyGuardTest, ASecondStartFindsTheCopyUntilItEnds) {
  testsupport::TempDir base;
  const Copy copy = StartCopy(base.Path(), OnClose::Closes);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(base.Path(), nullptr);
  EXPECT_EQ(second.TryHold(), Claim::ByCopy);
  EXPECT_EQ(second.RunningCopy().pid, copy.pid);
  EXPECT_FALSE(second.Held());
  kill(copy.pid, SIGKILL);
  const pollfd ended{.fd = second.RunningCopy().process, .events = POLLIN, .revents = 0};
  ASSERT_EQ(poll(const_cast<pollfd*>(&ended), 1, 60000), 1) << "the copy's pidfd";
  EXPECT_EQ(second.TryHold(), Claim::Held);
  EXPECT_TRUE(second.Held());
  EXPECT_EQ(WTERMSIG(copy.EndStatus()), SIGKILL);
}

// The guard's folder: the harness's runtime folder where it names one; else
// .local/state in the home the password database gives, whatever exists under
// /run/user at the moment of the start.
TEST(CopyGuardTest, TheBaseIsTheHarnessFolderElseTheStateFolderInTheUsersHome) {
  EXPECT_EQ(CopyGuard::BaseFor(1000, "/tmp/apart"), "/tmp/apart");
  const uid_t nobody = 65534;
  if (const passwd* entry = getpwuid(nobody)) {
    EXPECT_EQ(CopyGuard::BaseFor(nobody, ""), std::filesystem::path(entry->pw_dir) / ".local" / "state");
  }
}

// A guard found broken is made again a second after the last change heard
// in its folders (at least a second after the finding), never later than
// three seconds after the finding however busy the folders, and a second
// after a remaking that failed.
TEST(RemakeRuleTest, TheGuardIsMadeAgainAfterASecondOfQuietAndThreeSecondsAtMost) {
  using std::chrono::milliseconds;
  const platform::RemakeRule::Time t0{std::chrono::hours(1)};
  const struct {
    const char* what;
    std::vector<int> heardMs;  // changes heard, from the finding at t0
    int failedMs;              // a remaking that failed, -1 for none
    int remakeMs;
  } cases[] = {
      {"nothing heard after the finding", {}, -1, 1000},
      {"a change heard before the finding", {-500}, -1, 1000},
      {"a removal finishing 400 ms after", {100, 250, 400}, -1, 1400},
      {"changes twice a second for ever", {500, 1000, 1500, 2000, 2500, 3000, 3500}, -1, 3000},
      {"a change at 2.5 s", {2500}, -1, 3000},
      {"a remaking failed at 3 s", {}, 3000, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RemakeRule rule;
    for (const int heard : c.heardMs)
      if (heard < 0) rule.Heard(t0 + milliseconds(heard));
    EXPECT_FALSE(rule.Broken());
    rule.FoundBroken(t0);
    rule.FoundBroken(t0 + milliseconds(700));  // found again: still broken since t0
    for (const int heard : c.heardMs)
      if (heard >= 0) rule.Heard(t0 + milliseconds(heard));
    if (c.failedMs >= 0) rule.Failed(t0 + milliseconds(c.failedMs));
    ASSERT_TRUE(rule.Broken());
    EXPECT_EQ(rule.RemakeAt(), t0 + milliseconds(c.remakeMs));
  }
  platform::RemakeRule rule;
  rule.FoundBroken(t0);
  rule.Whole();
  EXPECT_FALSE(rule.Broken());
  rule.FoundBroken(t0 + std::chrono::seconds(10));
  EXPECT_EQ(rule.RemakeAt(), t0 + std::chrono::seconds(11)) << "a new breakage counts from its own finding";
}

// The way to a folder, walked from /: refused where anyone but root and the
// user may change it, links read and walked; folders missing below the
// user's own are made.
TEST(RuntimeFolderTest, TheWayToAFolderIsRefusedWhereOthersCanChangeIt) {
  testsupport::TempDir dir;
  const auto make = [&](const char* name, mode_t mode) {
    mkdir((dir / name).c_str(), 0700);
    chmod((dir / name).c_str(), mode);
  };
  make("open", 0777);
  make("sticky", 01777);
  make("closed", 0755);
  std::filesystem::create_directory_symlink("closed", dir / "relative");
  std::filesystem::create_directory_symlink(dir / "open", dir / "to-open");
  std::filesystem::create_directory_symlink("loop", dir / "loop");
  const struct {
    std::filesystem::path folder;
    const char* why;  // nullptr: accepted
  } cases[] = {
      {dir / "open" / "a", "open: writable by other users"},
      {dir / "to-open" / "a", "open: writable by other users"},
      {dir / "sticky" / "a" / "b", nullptr},
      {dir / "relative" / "a" / "b", nullptr},
      {dir / "closed" / ".." / "sticky" / "a", nullptr},
      {dir / "loop" / "a", "a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    std::string why;
    const platform::WalkedFolder walked = platform::OpenFolderOthersCannotChange(c.folder, &why);
    EXPECT_EQ(walked.fd >= 0, c.why == nullptr) << why;
    if (c.why) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    if (walked.fd >= 0) close(walked.fd);
  }
  // A walk that only looks makes nothing that is missing.
  std::string why;
  EXPECT_LT(platform::OpenFolderOthersCannotChange(dir / "closed" / "new", &why, platform::Missing::Refuse).fd, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "closed" / "new"));
  if (getuid() != 0) return;  // only root can give a folder away
  ASSERT_EQ(mkdir((dir / "sticky" / "theirs").c_str(), 0700), 0);
  ASSERT_EQ(chown((dir / "sticky" / "theirs").c_str(), 65534, 65534), 0);
  EXPECT_LT(platform::OpenFolderOthersCannotChange(dir / "sticky" / "theirs" / "a", &why).fd, 0);
  EXPECT_NE(why.find("sticky: writable by other users"), std::string::npos) << why;
  // Root's own group is no one else's here: a folder of another group that group may write is refused.
  make("group", 0770);
  ASSERT_EQ(chown((dir / "group").c_str(), 0, 65534), 0);
  EXPECT_LT(platform::OpenFolderOthersCannotChange(dir / "group" / "a", &why).fd, 0);
  EXPECT_NE(why.find("group: writable by group "), std::string::npos) << why;
  EXPECT_NE(why.find(", which is not the user's primary group"), std::string::npos) << why;
}

// A group may write in a folder on the way only where it is the user's
// private group: the user's primary group, of the user's name, with no one
// else in it, listed or by primary group.
TEST(RuntimeFolderTest, OnlyTheUsersPrivateGroupMayWriteOnTheWay) {
  const auto with = [](const std::function<void(platform::GroupFacts&)>& change) {
    platform::GroupFacts facts;
    facts.user = facts.name = "ann";
    facts.primary = facts.group = 1000;
    change(facts);
    return facts;
  };
  const platform::GroupFacts ann = with([](auto&) {});
  const struct {
    const char* what;
    platform::GroupFacts facts;
    const char* why;  // "": the user's private group
  } cases[] = {
      {"the user's private group", ann, ""},
      {"the user listed in it", with([](auto& f) { f.members = {"ann"}; }), ""},
      {"another member listed", with([](auto& f) {
         f.members = {"ann", "bob"};
       }),
       "which has other members"},
      {"another user's primary group too", with([](auto& f) { f.alsoPrimaryOf = {"bob"}; }), "which has other members"},
      {"a group the user is in, not the primary one", with([](auto& f) {
         f.group = 50;
         f.name = "staff";
       }),
       "which is not the user's primary group"},
      {"the primary group of another name", with([](auto& f) { f.name = "users"; }),
       "which is not named after the user"},
      {"a user the password database does not know", with([](auto& f) {
         f.user = "";
         f.primary = static_cast<gid_t>(-1);
       }),
       "which is not the user's primary group"},
      {"the password database not read to its end", with([](auto& f) { f.usersReadWhole = false; }),
       "whose members cannot all be known"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = platform::WhyTheGroupIsNotPrivate(c.facts);
    if (*c.why == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Only a folder of the user's own that no one else may enter holds the
// guard: a link, a folder open to others or another user's, or a lock file
// that is no plain file, leaves the start unguarded, saying why.
TEST(CopyGuardTest, AGuardFolderThatIsNotTheUsersOwnAloneIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* why;
  };
  const std::vector<Case> cases{
      {"a link to a closed folder",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directory(base / "elsewhere");
         std::filesystem::create_directory_symlink(base / "elsewhere", base / "zandrel");
       },
       "not a folder"},
      {"a folder open to others",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directory(base / "zandrel");
         chmod((base / "zandrel").c_str(), 0755);
       },
       "open to other users"},
      {"a FIFO as the lock file",
       [](const std::filesystem::path& base) {
         mkdir((base / "zandrel").c_str(), 0700);
         mkfifo((base / "zandrel" / "lock").c_str(), 0600);
       },
       "not a file"},
      {"a link as the lock file",
       [](const std::filesystem::path& base) {
         mkdir((base / "zandrel").c_str(), 0700);
         std::ofstream(base / "target") << "";
         std::filesystem::create_symlink(base / "target", base / "zandrel" / "lock");
       },
       "lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir base;
    c.make(base.Path());
    CopyGuard guard(base.Path(), nullptr);
    std::string why;
    EXPECT_EQ(guard.TryHold(&why), Claim::Failed);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  if (getuid() != 0) return;  // only root can give a folder away
  testsupport::TempDir base;
  mkdir((base / "zandrel").c_str(), 0700);
  ASSERT_EQ(chown((base / "zandrel").c_str(), 65534, 65534), 0);
  std::string why;
  EXPECT_EQ(CopyGuard(base.Path(), nullptr).TryHold(&why), Claim::Failed);
  EXPECT_NE(why.find("owned by user 65534"), std::string::npos) << why;
}

// The running copy is asked to close through the guard and given time to
// let the lock go (its parent not reaping it meanwhile); one that does not
// (here it ignores the request) is then ended outright. A copy stopped
// (SIGSTOP, Ctrl+Z) is a copy all the same, and is continued to hear the
// request. Either way the guard is then taken.
TEST(CopyGuardTest, TheRunningCopyIsAskedToCloseBeforeItIsEndedOutright) {
  for (const OnClose onClose : {OnClose::Closes, OnClose::Ignores})
    for (const bool stopped : {false, true}) {
      const bool closes = onClose == OnClose::Closes;
      SCOPED_TRACE(std::string(closes ? "closes when asked" : "ignores the request") + (stopped ? ", stopped" : ""));
      testsupport::TempDir base;
      const Copy copy = StartCopy(base.Path(), onClose);
      ASSERT_GT(copy.pid, 0);
      if (stopped) kill(copy.pid, SIGSTOP);
      CopyGuard second(base.Path(), nullptr);
      ASSERT_EQ(second.TryHold(), Claim::ByCopy);
      EXPECT_EQ(second.RunningCopy().pid, copy.pid);
      EXPECT_EQ(second.EndRunningCopy({.closeMs = closes ? 30000 : 300, .killMs = 30000}, nullptr),
                closes ? CopyEnding::Closed : CopyEnding::EndedOutright);
      EXPECT_TRUE(copy.AskedToClose(closes ? 60000 : 0) || !closes);
      EXPECT_EQ(second.TryHold(), Claim::Held);
      const int status = copy.EndStatus();
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), closes ? SIGTERM : SIGKILL);
    }
}

// The process the kernel names as holder of the lock at `lock`; 0 for none.
pid_t LockHolder(const std::filesystem::path& lock) {
  const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  flock probe{};
  probe.l_type = F_WRLCK;
  const bool held = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  if (fd >= 0) close(fd);
  return held ? probe.l_pid : 0;
}

// The guard in `base` taken away, then made again by the copy `pid`, its
// socket listening; false when that does not come within a minute.
bool TakenAwayAndMadeAgain(const std::filesystem::path& base, pid_t pid) {
  std::filesystem::remove_all(base / "zandrel");
  for (int waited = 0; waited < 60000; waited += 20) {
    if (LockHolder(base / "zandrel" / "lock") == pid && std::filesystem::is_socket(base / "zandrel" / "socket"))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The copy makes its guard again while a second start's question is open:
// the start's Yes acts on the guard as it now stands, never on the lock file
// taken away (free now, it would let both play): the copy is found there and
// asked through its new socket, and closes.
TEST(CopyGuardTest, AYesActsOnTheGuardAsItStandsAfterItWasMadeAgain) {
  testsupport::TempDir base;
  const Copy copy = StartCopy(base.Path(), OnClose::Closes);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(base.Path(), nullptr);
  ASSERT_EQ(second.TryHold(), Claim::ByCopy);
  ASSERT_TRUE(TakenAwayAndMadeAgain(base.Path(), copy.pid));
  EXPECT_EQ(second.TryHold(), Claim::ByCopy) << "the lock file taken away was taken";
  EXPECT_EQ(second.RunningCopy().pid, copy.pid);
  EXPECT_EQ(second.EndRunningCopy({.closeMs = 30000, .killMs = 30000}, nullptr), CopyEnding::Closed);
  EXPECT_TRUE(second.Asked()) << second.AskRefusal();
  EXPECT_TRUE(copy.AskedToClose());
  EXPECT_EQ(second.TryHold(), Claim::Held);
  EXPECT_EQ(WTERMSIG(copy.EndStatus()), SIGTERM);
}

// The copy, asked and not closing, makes its guard again while the start
// waits for it: the lock file it let go of then is not taken for its close;
// it is waited for on the lock it holds now, and ended outright.
TEST(CopyGuardTest, ACopyMakingItsGuardAgainDuringTheWaitIsNotTakenForClosed) {
  testsupport::TempDir base;
  const Copy copy = StartCopy(base.Path(), OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(base.Path(), nullptr);
  ASSERT_EQ(second.TryHold(), Claim::ByCopy);
  auto ending = std::async(std::launch::async,
                           [&second] { return second.EndRunningCopy({.closeMs = 8000, .killMs = 30000}, nullptr); });
  ASSERT_TRUE(copy.AskedToClose());
  EXPECT_TRUE(TakenAwayAndMadeAgain(base.Path(), copy.pid));
  EXPECT_EQ(ending.get(), CopyEnding::EndedOutright);
  EXPECT_EQ(second.TryHold(), Claim::Held);
  EXPECT_EQ(WTERMSIG(copy.EndStatus()), SIGKILL);
}

// A start in a PID namespace of its own, where the copy has no id: the copy
// is found all the same; it can only be asked to close, and one that does
// not is left running (Refused).
TEST(CopyGuardTest, AStartInAnotherPidNamespaceCanOnlyAskTheCopyToClose) {
  for (const OnClose onClose : {OnClose::Closes, OnClose::Ignores}) {
    const bool closes = onClose == OnClose::Closes;
    SCOPED_TRACE(closes ? "closes when asked" : "ignores the request");
    testsupport::TempDir base;
    const Copy copy = StartCopy(base.Path(), onClose);
    ASSERT_GT(copy.pid, 0);
    const pid_t outer = fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
      if (unshare(CLONE_NEWPID) != 0) _exit(77);
      const pid_t inner = fork();
      if (inner == 0) {
        CopyGuard second(base.Path(), nullptr);
        if (second.TryHold() != Claim::ByCopy || second.RunningCopy().pid != 0) _exit(1);
        const CopyEnding ending = second.EndRunningCopy({.closeMs = closes ? 30000 : 300, .killMs = 300}, nullptr);
        _exit(ending == CopyEnding::Closed ? 10 : ending == CopyEnding::Refused ? 11 : 2);
      }
      int status = 0;
      waitpid(inner, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    const int status = testsupport::WaitProgram(outer);
    if (status == 77) {
      copy.EndStatus();
      GTEST_SKIP() << "no PID namespace of its own can be made here";
    }
    EXPECT_EQ(status, closes ? 10 : 11) << "1: not found as a copy of unknown id";
    EXPECT_EQ(WTERMSIG(copy.EndStatus()), closes ? SIGTERM : SIGKILL) << "SIGKILL: the copy was left running";
  }
}

// A close of this program ends the wait for the running copy at once; the
// copy is not ended outright.
TEST(CopyGuardTest, AStopEndsTheWaitAtOnce) {
  testsupport::TempDir base;
  const Copy copy = StartCopy(base.Path(), OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(base.Path(), nullptr);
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
  testsupport::TempDir base;
  const Copy copy = StartCopy(base.Path(), OnClose::Ignores);
  ASSERT_GT(copy.pid, 0);
  CopyGuard second(base.Path(), nullptr);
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

// The serving side hears a close only from a process of the copy's user:
// another user's connections, even to a socket it can reach, are dropped
// before they are read, and hundreds of them held open never keep the
// user's own from being heard.
TEST(GuardServerTest, AnotherUsersCloseIsNotHeardNorKeepsTheUsersFromBeingHeard) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  testsupport::TempDir folder;
  chmod(folder.Path().c_str(), 0777);
  const std::filesystem::path path = folder / "socket";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, SOMAXCONN), 0);
  chmod(path.c_str(), 0777);
  std::atomic<int> heard{0};
  platform::GuardServer server(listening, [&] { ++heard; });
  const testsupport::AnotherUsersProcess other([&](const testsupport::AnotherUsersProcess::Tell& tell) {
    int sent = 0;
    for (int connection = 0; connection < 300; ++connection) sent += SendClose(path) >= 0;
    tell(sent);
  });
  EXPECT_GT(other.Told(), 0) << "the other user reached no socket";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(heard.load(), 0) << "another user's close was heard";
  const int mine = SendClose(path);
  EXPECT_GE(mine, 0);
  for (int waited = 0; waited < 60000 && heard.load() == 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(heard.load(), 1) << "the user's own close was not heard";
  if (mine >= 0) close(mine);
  close(listening);
}

// A copy with no descriptor left (its limit lowered to what it has open)
// still answers a start, and its serving thread does not spin on the
// connections it cannot take at once: it rests, and its CPU time stays low.
TEST(CopyGuardTest, WithNoDescriptorLeftTheCopyStillHearsAStartAndDoesNotSpin) {
  testsupport::TempDir base;
  const std::filesystem::path socket = base / "zandrel" / "socket";
  const Copy copy = StartCopy(base.Path(), OnClose::Ignores, [&socket] {
    // Heard once before the limit, so that the serving thread has started
    // (a sanitizer's first look at it needs descriptors of its own).
    const int first = SendClose(socket);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Every descriptor the limit allows is used up.
    rlimit limit{};
    bool ok = first >= 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0;
    limit.rlim_cur = 64;
    ok = ok && setrlimit(RLIMIT_NOFILE, &limit) == 0;
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    return ok && errno == EMFILE;
  });
  ASSERT_GT(copy.pid, 0) << "the copy could not use its descriptors up";
  ASSERT_TRUE(copy.AskedToClose());
  const auto cpuTicks = [&copy] {
    std::ifstream stat("/proc/" + std::to_string(copy.pid) + "/stat");
    std::string field;
    long ticks = 0;
    for (int index = 1; stat >> field && index <= 15; ++index)
      if (index == 14 || index == 15) ticks += std::stol(field);  // utime, stime
    return ticks;
  };
  std::vector<int> connections{SendClose(socket)};
  EXPECT_TRUE(copy.AskedToClose()) << "not heard with no descriptor left";
  for (int connection = 0; connection < 4; ++connection) connections.push_back(SendClose(socket, ""));
  const long before = cpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = cpuTicks() - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "the serving thread used " << used << " ticks in 2 s";
  for (const int fd : connections)
    if (fd >= 0) close(fd);
  connections = {SendClose(socket)};
  EXPECT_TRUE(copy.AskedToClose()) << "not heard after the connections left open";
  close(connections.front());
  copy.EndStatus();
}

// A walk to the guard's folder that, once told to, is held until let go,
// as one in a file system that stops answering is.
struct WalkHeld {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  bool held = false;
  bool letGo = false;

  CopyGuard::Walk Walk(const std::shared_ptr<WalkHeld>& self) {
    return [self](const std::filesystem::path& folder, std::string* refusal, platform::Missing missing) {
      {
        std::unique_lock lock(self->mutex);
        self->held = self->hold;
        self->changed.notify_all();
        self->changed.wait(lock, [&] { return !self->hold || self->letGo; });
      }
      return platform::OpenFolderOthersCannotChange(folder, refusal, missing);
    };
  }
  void Set(bool WalkHeld::*flag) {
    std::lock_guard lock(mutex);
    this->*flag = true;
    changed.notify_all();
  }
  bool Reached(bool WalkHeld::*flag, std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return this->*flag; });
  }
};

// Whether this process holds a record lock on the file, as /proc/locks
// lists it (opening the file here would let go of the process's own lock).
bool LockedByThisProcess(const std::filesystem::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string pid = " " + std::to_string(getpid()) + " ", inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("POSIX") != std::string::npos && line.find(pid) != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  return false;
}

// The keeper's walk held in the file system: letting the guard go waits for
// it a short while only and says why in the log; the keeper left to its
// walk keeps what it uses, and once let go ends, the lock with it.
TEST(CopyGuardTest, AKeeperHeldInItsWalkHoldsUpNoRelease) {
  testsupport::TempDir base;
  const auto walk = std::make_shared<WalkHeld>();
  CopyGuard guard(base.Path(), nullptr, walk->Walk(walk));
  ASSERT_EQ(guard.TryHold(), Claim::Held);
  ASSERT_TRUE(LockedByThisProcess(base / "zandrel" / "lock"));
  walk->Set(&WalkHeld::hold);
  // The keeper looks along the way each second.
  ASSERT_TRUE(walk->Reached(&WalkHeld::held, std::chrono::seconds(10))) << "the keeper never walked";
  std::mutex saidMutex;
  std::string said;
  platform::SetDiagnosticSink([&](std::string_view line) {
    std::lock_guard lock(saidMutex);
    said.append(line).append("\n");
  });
  const auto started = std::chrono::steady_clock::now();
  guard.Release();
  const auto took = std::chrono::steady_clock::now() - started;
  platform::SetDiagnosticSink(nullptr);
  EXPECT_LT(took, std::chrono::milliseconds(CopyGuard::kLetGoMs + 500));
  EXPECT_FALSE(guard.Held());
  EXPECT_NE(said.find("could not be let go in order"), std::string::npos) << said;
  EXPECT_NE(said.find((base / "zandrel").string()), std::string::npos) << said;
  EXPECT_TRUE(LockedByThisProcess(base / "zandrel" / "lock")) << "let go under the keeper still running";
  walk->Set(&WalkHeld::letGo);
  bool letGo = false;
  for (int waited = 0; waited < 10000 && !letGo; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    letGo = !LockedByThisProcess(base / "zandrel" / "lock");
  }
  EXPECT_TRUE(letGo) << "the keeper, let go, kept the lock";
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
