// The single-instance guard in one place that nothing splits: whatever the
// user's sessions make or take away, whatever is removed while a copy plays,
// whatever lies above the guard's folder, whoever holds its lock, the next
// start finds the running copy and asks, or plays unguarded saying why.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "GuardProbe.h"
#include "PlayerRun.h"
#include "SecondCopy.h"
#include "library/util/Text.h"
#include "support/Sanitizers.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

template <typename Reached>
bool Within(std::chrono::seconds limit, Reached reached) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (reached()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return reached();
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The calling thread, and the processes it starts from then on, in a mount
// namespace of its own whose mounts no one else sees (root only); left when
// this ends.
class MountNamespaceOfItsOwn {
 public:
  MountNamespaceOfItsOwn() : m_before(open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC)) {
    m_left = m_before >= 0 && unshare(CLONE_NEWNS) == 0;
    m_entered = m_left && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  ~MountNamespaceOfItsOwn() {
    if (m_left) setns(m_before, CLONE_NEWNS);
    if (m_before >= 0) close(m_before);
  }
  MountNamespaceOfItsOwn(const MountNamespaceOfItsOwn&) = delete;
  MountNamespaceOfItsOwn& operator=(const MountNamespaceOfItsOwn&) = delete;
  bool Entered() const { return m_entered; }

 private:
  int m_before;
  bool m_left = false;  // the namespace the thread was in
  bool m_entered = false;
};

// Copies of the player headless on the real clock, each in a project folder
// of its own, with the run's runtime folder unless told otherwise.
class GuardKept : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
  }
  void TearDown() override {
    for (const pid_t pid : m_started)
      if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  }

  // A copy answering the double-start question `answer` when asked; started
  // through `under` (a script given the player's file) when named.
  pid_t StartCopy(const TempDir& folder, const std::string& answer = "", const std::string& under = "",
                  const testsupport::ErrorsTo& errors = {}) {
    WriteProjectIn(folder.Path());
    const auto copyEnv = e2e::CopyEnvironmentIn(folder.Path(), env, answer);
    m_started.push_back(under.empty()
                            ? testsupport::StartProgram(ZANDREL_PROGRAM, "", folder.Path(), copyEnv, errors)
                            : testsupport::StartProgram(under, ZANDREL_PROGRAM, folder.Path(), copyEnv, errors));
    return m_started.back();
  }
  virtual void WriteProjectIn(const fs::path& folder) { WriteProject(folder); }
  // A script that starts the player's file given it through `command`.
  std::string Under(const std::string& command) {
    const fs::path script = m_scripts / ("under-" + std::to_string(m_scriptCount++));
    std::ofstream(script) << "#!/bin/sh\nexec " << command << " \"$1\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  static bool Plays(const TempDir& folder, long frames = 30) {
    const long after = Lines(folder.Read("frames.log"));
    return Within(std::chrono::seconds(60), [&] { return Lines(folder.Read("frames.log")) >= after + frames; });
  }
  // The exit status within a minute; -1 when it had to be killed then.
  static int EndOf(pid_t pid) {
    const int status = testsupport::WaitProgramWithin(pid, std::chrono::seconds(60));
    if (status == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    return status;
  }
  static int Close(pid_t pid) {
    kill(pid, SIGTERM);
    return EndOf(pid);
  }
  // The second start asked, answered, ended with 0 and played nothing (a No).
  static void ExpectAskedAndLeft(const TempDir& second, pid_t pid, const std::string& answer) {
    EXPECT_EQ(EndOf(pid), 0);
    const std::string report = second.Read("Report_Game.txt");
    EXPECT_NE(report.find(Sjis("二重起動")), std::string::npos) << "not asked\n" << report;
    EXPECT_NE(report.find(answer + " (script)"), std::string::npos) << report;
    EXPECT_EQ(Lines(second.Read("frames.log")), 0) << "both copies played\n" << report;
  }
  // A Yes closed the running copy in order (its place stored, its log
  // saying why), the second start's log saying it asked, and it plays.
  static void ExpectClosedInOrder(const TempDir& first, pid_t running, const TempDir& second, pid_t again) {
    EXPECT_EQ(EndOf(running), 0) << "the running copy was not closed in order\n" << second.Read("Report_Game.txt");
    EXPECT_TRUE(fs::exists(first / "user_data" / "Window.dat")) << "the running copy did not store its place";
    const std::string closed = first.Read("Report_Game.txt");
    EXPECT_NE(closed.find("another start of the player asked this copy to close"), std::string::npos) << closed;
    EXPECT_TRUE(Plays(second)) << second.Read("Report_Game.txt");
    const std::string report = second.Read("Report_Game.txt");
    EXPECT_NE(report.find("the running copy was asked to close and has closed"), std::string::npos) << report;
    EXPECT_EQ(Close(again), 0);
  }

  std::vector<pid_t> m_started;
  TempDir m_scripts;
  int m_scriptCount = 0;
};

// The guard made whole again by the copy `running`: its lock held by it
// and its socket there, within a few seconds (a second of quiet first).
bool MadeWholeAgain(const fs::path& runtimeFolder, pid_t running) {
  return Within(std::chrono::seconds(10) * testsupport::kSanitizerSlowdown, [&] {
    return GuardHolder(runtimeFolder) == running && fs::is_socket(GuardFolder(runtimeFolder) / "socket");
  });
}

// The record locks of `pid` on the file, as /proc/locks lists them.
bool HoldsLockOn(pid_t pid, const fs::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, type, holder, device;
    fields >> number >> kind >> advisory >> type >> holder >> device;
    if (kind == "POSIX" && type == "WRITE" && holder == std::to_string(pid) &&
        (device + " ").find(inode) != std::string::npos)
      return true;
  }
  return false;
}

// What is taken away from the guard while a copy plays (a cache cleaner, an
// rm -rf of the folder, a mistaken rm of its lock), or put in the place of
// its lock: once the folder has stood still for a second, the copy makes
// the guard again (what lies in the lock's place moved aside), and the next
// start is asked.
TEST_F(GuardKept, WhatIsTakenAwayWhileACopyPlaysIsMadeAgainAndTheNextStartAsks) {
  const fs::path guard = GuardFolder(runtime.Path());
  const auto replaceLock = [&](const std::function<void(const fs::path&)>& put) {
    fs::remove(guard / "lock");
    put(guard / "lock");
  };
  const struct {
    const char* what;
    std::function<void()> takeAway;
    bool movedAside;  // something of the user's put in the lock's place
  } cases[] = {
      {"the guard's folder removed", [&] { std::system(("rm -rf '" + guard.string() + "'").c_str()); }, false},
      {"its lock removed", [&] { fs::remove(guard / "lock"); }, false},
      {"the guard's folder renamed away", [&] { fs::rename(guard, runtime / "away"); }, false},
      {"everything in the runtime folder removed, the cleaner run twice",
       [&] {
         for (int time = 0; time < 2; ++time)
           for (const auto& entry : fs::directory_iterator(runtime.Path())) {
             std::error_code error;
             fs::remove_all(entry.path(), error);
           }
       },
       false},
      {"a FIFO put in its lock's place", [&] { replaceLock([](const fs::path& at) { mkfifo(at.c_str(), 0600); }); },
       true},
      {"a link put in its lock's place",
       [&] { replaceLock([&](const fs::path& at) { fs::create_symlink(runtime / "elsewhere", at); }); }, true},
      {"a folder put in its lock's place", [&] { replaceLock([](const fs::path& at) { fs::create_directory(at); }); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    const pid_t running = StartCopy(first);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    c.takeAway();
    ASSERT_TRUE(MadeWholeAgain(runtime.Path(), running)) << first.Read("Report_Game.txt");
    const pid_t again = StartCopy(second, "NO");
    ExpectAskedAndLeft(second, again, "NO");
    EXPECT_TRUE(Plays(first)) << "the running copy was ended";
    EXPECT_EQ(Close(running), 0);
    bool asideFound = false;
    for (const auto& entry : fs::directory_iterator(guard))
      asideFound |= entry.path().filename().string().rfind("lock.in-the-way-", 0) == 0;
    EXPECT_EQ(asideFound, c.movedAside);
    std::error_code error;
    fs::remove_all(runtime / "away", error);
    fs::remove_all(guard, error);
  }
}

// A backup or sync tool renames the lock away and back, again and again,
// and opens it now and then: the copy holds its lock on the file all along,
// as the kernel lists it, and the next start is asked.
TEST_F(GuardKept, TheCopyHoldsItsLockWhileItIsRenamedAwayAndBack) {
  const fs::path lock = GuardFolder(runtime.Path()) / "lock", away = GuardFolder(runtime.Path()) / "lock.backup";
  TempDir first, second;
  const pid_t running = StartCopy(first);
  ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
  int roundsHeld = 0;
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    fs::rename(lock, away);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (round % 50 == 0) std::ifstream(away).get();
    fs::rename(away, lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    roundsHeld += HoldsLockOn(running, lock);
  }
  EXPECT_EQ(roundsHeld, kRounds) << first.Read("Report_Game.txt");
  const pid_t again = StartCopy(second, "NO");
  ExpectAskedAndLeft(second, again, "NO");
  EXPECT_TRUE(HoldsLockOn(running, lock));
  EXPECT_EQ(Close(running), 0);
}

// The folder the guard's is in removed whole while a copy plays, among
// other programs' files: the removal is let finish (rm succeeds, the copy
// making nothing there meanwhile), three times over, and a start once the
// copy has made its guard again is asked.
TEST_F(GuardKept, ARemovalOfTheFolderAboveTheGuardFinishesAndTheNextStartAsks) {
  const fs::path base = runtime / "state";
  env["ZANDREL_RUNTIME_DIR"] = base.string();
  TempDir first;
  const pid_t running = StartCopy(first);
  ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
  for (int time = 0; time < 3; ++time) {
    SCOPED_TRACE("removal " + std::to_string(time + 1));
    ASSERT_TRUE(MadeWholeAgain(base, running)) << first.Read("Report_Game.txt");
    for (int file = 0; file < 200; ++file) {
      const fs::path folder = base / ("program-" + std::to_string(file % 20));
      fs::create_directories(folder);
      std::ofstream(folder / ("state-" + std::to_string(file))) << "kept";
    }
    EXPECT_EQ(std::system(("rm -rf '" + base.string() + "' 2>&1").c_str()), 0);
    ASSERT_TRUE(MadeWholeAgain(base, running)) << first.Read("Report_Game.txt");
    TempDir second;
    const pid_t again = StartCopy(second, "NO");
    ExpectAskedAndLeft(second, again, "NO");
  }
  EXPECT_TRUE(Plays(first)) << "the running copy was ended";
  EXPECT_EQ(Close(running), 0);
}

// Another program at work beside the guard's folder for as long as the
// test lasts: it renames an entry there twice a second, and writes twice a
// second in a folder below it that it holds open. The guard removed (rm -rf,
// find -delete) is made again all the same, within a few seconds, the log
// saying when it was held off and when it was whole again, and the next
// start is asked.
TEST_F(GuardKept, AGuardRemovedBesideABusyProgramIsMadeAgainWithinSeconds) {
  const fs::path base = runtime / "state";
  env["ZANDREL_RUNTIME_DIR"] = base.string();
  fs::create_directories(base / "browser" / "entries");
  std::ofstream(runtime / "busy.sh") << "cd '" << base.string() << "' && exec 3<browser/entries && touch a\n"
                                     << "while :; do mv a b; echo x >> browser/entries/log; sleep 0.5;"
                                     << " mv b a; echo y >> browser/entries/log; sleep 0.5; done\n";
  m_started.push_back(testsupport::StartProgram("/bin/sh", (runtime / "busy.sh").string(), runtime.Path(), {}));
  const struct {
    const char* what;
    const char* removal;
  } cases[] = {{"rm -rf", "rm -rf '%s'"}, {"find -delete", "find '%s' -delete"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    const pid_t running = StartCopy(first);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    char removal[512];
    std::snprintf(removal, sizeof removal, c.removal, GuardFolder(base).c_str());
    EXPECT_EQ(std::system(removal), 0);
    ASSERT_TRUE(MadeWholeAgain(base, running)) << first.Read("Report_Game.txt");
    const pid_t again = StartCopy(second, "NO");
    ExpectAskedAndLeft(second, again, "NO");
    EXPECT_TRUE(Plays(first)) << "the running copy was ended";
    EXPECT_EQ(Close(running), 0);
    const std::string report = first.Read("Report_Game.txt");
    const size_t heldOff = report.find("was found taken away or changed while this copy played");
    EXPECT_NE(heldOff, std::string::npos) << report;
    EXPECT_NE(report.find("the single-instance guard is whole again", heldOff), std::string::npos) << report;
  }
}

// The folder above the guard's moved to another disk while a copy plays
// (copied, then removed, as mv does across file systems), a link to it made
// in its place a moment later: the move finishes, the link stays a link
// (the copy makes nothing in between), and the next start, along it, is asked.
TEST_F(GuardKept, AFolderAboveMovedToAnotherDiskAndLinkedToIsFollowed) {
  const fs::path base = runtime / "cache", moved = runtime / "other-disk";
  env["ZANDREL_RUNTIME_DIR"] = base.string();
  TempDir first, second;
  const pid_t running = StartCopy(first);
  ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
  const std::string from = "'" + base.string() + "'", to = "'" + moved.string() + "'";
  EXPECT_EQ(std::system(("cp -a " + from + " " + to + " && rm -rf " + from + " 2>&1").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(std::system(("ln -s " + to + " " + from).c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(base)) << "the link was made in a folder the copy made in its place";
  ASSERT_TRUE(MadeWholeAgain(base, running)) << first.Read("Report_Game.txt");
  const pid_t again = StartCopy(second, "NO");
  ExpectAskedAndLeft(second, again, "NO");
  EXPECT_EQ(GuardHolder(moved), running);
  EXPECT_EQ(Close(running), 0);
}

// The guard's socket taken away while the copy plays, or a folder lying in
// its place when the copy starts: a Yes still reaches the copy, which
// closes in order, its place stored, and the logs say so.
TEST_F(GuardKept, AYesClosesInOrderACopyWhoseSocketWasTakenAwayOrInTheWay) {
  const fs::path guard = GuardFolder(runtime.Path());
  for (const bool inTheWay : {false, true}) {
    SCOPED_TRACE(inTheWay ? "a folder in the socket's place" : "the socket removed");
    TempDir first, second;
    if (inTheWay) fs::create_directories(guard / "socket" / "something");
    const pid_t running = StartCopy(first);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    if (!inTheWay) fs::remove(guard / "socket");
    const pid_t again = StartCopy(second, "YES");
    ExpectClosedInOrder(first, running, second, again);
    EXPECT_EQ(first.Read("Report_Game.txt").find("socket cannot be made"), std::string::npos);
  }
}

// The CPU time a process used, as wait4 tells it once it has ended; -1 when
// it had to be killed after `limit`.
double CpuSecondsOfEnded(pid_t pid, std::chrono::seconds limit, int* status) {
  const auto deadline = Clock::now() + limit;
  rusage usage{};
  int raw = 0;
  while (wait4(pid, &raw, WNOHANG, &usage) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &raw, 0, &usage);
      *status = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The guard's lock held by a process the kernel names no id for (another
// program holding an open file description's lock, as a lock of another
// machine over NFS shows too): the start asks at once, without spinning;
// No ends it, and a Yes that cannot reach a copy says it could not end it.
TEST_F(GuardKept, ALockOfAnOpenFileDescriptionIsAskedAboutWithoutSpinning) {
  const fs::path guard = GuardFolder(runtime.Path());
  ASSERT_EQ(mkdir(guard.c_str(), 0700), 0);
  const int lock = open((guard / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &whole), 0);
  for (const std::string answer : {"NO", "YES"}) {
    SCOPED_TRACE("answered " + answer);
    TempDir second;
    const auto started = Clock::now();
    const pid_t again = StartCopy(second, answer);
    EXPECT_TRUE(Within(std::chrono::seconds(20) * testsupport::kSanitizerSlowdown,
                       [&] { return second.Read("Report_Game.txt").find(Sjis("二重起動")) != std::string::npos; }))
        << "no question\n"
        << second.Read("Report_Game.txt");
    int status = 0;
    const double cpu = CpuSecondsOfEnded(again, std::chrono::seconds(30) * testsupport::kSanitizerSlowdown, &status);
    const std::string report = second.Read("Report_Game.txt");
    EXPECT_EQ(status, 0) << report;
    // Its own start-up included: a sanitizer's costs more.
    EXPECT_LT(cpu, 1.0 * testsupport::kSanitizerSlowdown)
        << "the start spun: " << cpu << " s of CPU in " << std::chrono::duration<double>(Clock::now() - started).count()
        << " s";
    EXPECT_EQ(Lines(second.Read("frames.log")), 0) << report;
    if (answer == "YES") {
      EXPECT_NE(report.find("could not be asked to close"), std::string::npos) << report;
      EXPECT_NE(report.find("its process is unknown here"), std::string::npos) << report;
      EXPECT_NE(report.find(Sjis("プログラムの終了に失敗しました。")), std::string::npos) << report;
    }
  }
  close(lock);
}

// Folders above the guard's: where another user may take the guard away
// (a folder others may write, a link to another user's), the start plays
// unguarded and says why; where nothing of another user lies on the way
// (a sticky folder all may write, the user's own folder in it; links of
// the user's), it is guarded.
TEST_F(GuardKept, AWayToTheGuardThatAnotherUserCanChangeLeavesTheStartUnguardedSayingWhy) {
  const fs::path open = runtime / "open", sticky = runtime / "sticky", scratch = runtime / "scratch";
  for (const fs::path& folder : {open, sticky, scratch}) fs::create_directory(folder);
  chmod(open.c_str(), 0777);
  chmod(sticky.c_str(), 01777);
  chmod(scratch.c_str(), 0777);
  fs::create_directory_symlink(sticky, runtime / "to-sticky");
  fs::create_directory_symlink(scratch, runtime / "to-scratch");
  const bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(chown(scratch.c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* what;
    fs::path runtimeFolder;
    const char* why;  // nullptr: guarded
  } cases[] = {
      {"a folder above open to others", open / "mine", "open: writable by other users"},
      {"a link on the way to another user's folder open to others", runtime / "to-scratch" / "mine",
       root ? "owned by user 65534" : "writable by other users"},
      {"a sticky folder open to all, the user's own folder in it", sticky / "mine", nullptr},
      {"a link of the user's on the way to it", runtime / "to-sticky" / "mine", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    env["ZANDREL_RUNTIME_DIR"] = c.runtimeFolder.string();
    const pid_t copy = StartCopy(folder);
    ASSERT_TRUE(Plays(folder, 3)) << folder.Read("Report_Game.txt");
    const bool guarded = GuardHolder(c.runtimeFolder) == copy;
    EXPECT_EQ(Close(copy), 0);
    const std::string report = folder.Read("Report_Game.txt");
    EXPECT_EQ(guarded, c.why == nullptr) << report;
    if (c.why) {
      EXPECT_NE(report.find("this start is not guarded"), std::string::npos) << report;
      EXPECT_NE(report.find(c.why), std::string::npos) << report;
    }
  }
}

// A copy stopped (as by Ctrl+Z) and a start in a PID namespace of its own,
// which cannot continue it, answered Yes: the start gives up and says so;
// the close it asked for is not acted on once the copy is continued, long
// after: the copy plays on.
TEST_F(GuardKept, ACloseAStartGaveUpOnIsNotActedOnOnceTheCopyIsContinued) {
  if (getuid() != 0) GTEST_SKIP() << "only root can make a PID namespace with unshare";
  TempDir first, second;
  const pid_t running = StartCopy(first);
  ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
  kill(running, SIGSTOP);
  const pid_t again = StartCopy(second, "YES", Under("unshare -p -f --mount-proc"));
  const int status = EndOf(again);
  const std::string report = second.Read("Report_Game.txt");
  if (report.empty()) GTEST_SKIP() << "unshare cannot start the player here (" << status << ")";
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("its process is unknown here"), std::string::npos) << report;
  kill(running, SIGCONT);
  EXPECT_TRUE(Plays(first, 120)) << "the running copy closed once continued\n" << first.Read("Report_Game.txt");
  EXPECT_EQ(Close(running), 0);
}

// A start in a user namespace of its own (`unshare -r`, as sandboxes start
// programs), where root's folders and other users' look alike: it plays
// unguarded and says so plainly. Run as a user of its own, whose files the
// namespace shows as root's.
TEST_F(GuardKept, AStartInAUserNamespaceSaysItIsUnguardedAndWhy) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run the player as another user";
  TempDir folder;
  WriteProject(folder.Path());
  for (const fs::path& path : {folder.Path(), runtime.Path()}) {
    chmod(path.c_str(), 0755);
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + path.string() + "'").c_str()), 0);
  }
  env["HOME"] = folder.Path().string();
  env["ZANDREL_FRAMES"] = "3";
  env["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
  env["ZANDREL_TRACE"] = (folder / "trace.txt").string();
  const std::string under = Under("setpriv --reuid=65534 --regid=65534 --clear-groups unshare -r");
  const int status = EndOf(testsupport::StartProgram(under, ZANDREL_PROGRAM, folder.Path(), env));
  const std::string report = folder.Read("Report_Game.txt");
  if (report.empty()) GTEST_SKIP() << "unshare -r cannot start the player here (" << status << ")";
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(Lines(folder.Read("frames.log")), 3) << report;
  EXPECT_NE(report.find("this start is not guarded"), std::string::npos) << report;
  EXPECT_NE(report.find("runs in a user namespace of its own"), std::string::npos) << report;
}

// A start whose walk to the guard runs out of descriptors (a low `ulimit
// -n`, the guard's folder far down): it says so on its terminal and in its
// log and ends with 1, as a start does at any step short of descriptors,
// never playing unguarded on another reason.
TEST_F(GuardKept, AWalkToTheGuardShortOfDescriptorsSaysSoAndTheStartEnds) {
  // Each folder on the way is held open while the walk goes on: sixty
  // outnumber what the start has left under the limit.
  fs::path deep = runtime.Path();
  for (int depth = 0; depth < 60; ++depth) deep /= "d";
  env["ZANDREL_RUNTIME_DIR"] = deep.string();
  env["ZANDREL_FRAMES"] = "3";
  TempDir folder;
  const pid_t start = StartCopy(folder, "", Under("prlimit --nofile=40"), folder / "stderr.txt");
  EXPECT_EQ(EndOf(start), 1);
  const std::string terminal = folder.Read("stderr.txt"), report = folder.Read("Report_Game.txt");
  for (const std::string& said : {terminal, report}) {
    EXPECT_NE(said.find("the single-instance guard cannot be had"), std::string::npos) << said;
    EXPECT_NE(said.find("out of descriptors"), std::string::npos) << said;
    EXPECT_EQ(said.find("replaced while it was looked at"), std::string::npos) << said;
  }
  EXPECT_EQ(Lines(folder.Read("frames.log")), 0) << report;
}

// The user's sessions come and go: a copy started with no runtime folder
// under /run/user (from cron, nohup after the last logout, ssh with no
// session), and a start after the login made one; or the reverse, the
// folder removed at the last logout. The second start is asked. Run as a
// user runs the player, with no runtime folder of the harness, in a mount
// namespace of the test's own where /run/user and the home are the test's.
class SessionsComeAndGo : public GuardKept {
 protected:
  void SetUp() override {
    GuardKept::SetUp();
    if (getuid() != 0) GTEST_SKIP() << "only root can make a mount namespace of its own";
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    if (!m_namespace.emplace().Entered()) GTEST_SKIP() << "no mount namespace of its own can be made here";
    ASSERT_EQ(mount("tmpfs", "/run/user", "tmpfs", 0, "mode=755"), 0);
    chmod(m_home.Path().c_str(), 0700);
    ASSERT_EQ(mount(m_home.Path().c_str(), user->pw_dir, nullptr, MS_BIND, nullptr), 0);
    env.erase("ZANDREL_RUNTIME_DIR");
    env.erase("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    GuardKept::TearDown();
    m_namespace.reset();
  }
  static fs::path SessionFolder() { return "/run/user/" + std::to_string(getuid()); }
  void SessionStarts() {
    ASSERT_EQ(mkdir(SessionFolder().c_str(), 0700), 0);
    env["XDG_RUNTIME_DIR"] = SessionFolder().string();
  }
  void SessionEnds() {
    fs::remove_all(SessionFolder());
    env.erase("XDG_RUNTIME_DIR");
  }

  TempDir m_home;
  std::optional<MountNamespaceOfItsOwn> m_namespace;
};

TEST_F(SessionsComeAndGo, AStartAfterALoginOrTheLastLogoutFindsTheCopy) {
  for (const bool sessionFirst : {false, true}) {
    SCOPED_TRACE(sessionFirst ? "the copy started in a session that ended since" : "a session started after the copy");
    TempDir first, second;
    if (sessionFirst) SessionStarts();
    const pid_t running = StartCopy(first);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    if (sessionFirst)
      SessionEnds();
    else
      SessionStarts();
    const pid_t again = StartCopy(second, "NO");
    ExpectAskedAndLeft(second, again, "NO");
    EXPECT_TRUE(Plays(first)) << "the running copy was ended";
    EXPECT_EQ(Close(running), 0);
    if (!sessionFirst) SessionEnds();
  }
}

// A user of the test's own whose primary group is a group of the user's
// name, as Debian, Ubuntu and Fedora make one for every user (whose shells
// then make folders 0775). The copies run as that user in a mount namespace
// of the test's, where the password and group databases name the user and
// its home is the test's: the guard is where a person's start puts it,
// .local/state in that home.
class UsersOwnGroup : public GuardKept {
 protected:
  static constexpr const char* kUser = "zandrel-player";

  void SetUp() override {
    GuardKept::SetUp();
    if (getuid() != 0) GTEST_SKIP() << "only root can start the player as a user of the test's own";
    for (m_id = 47000; getpwuid(m_id) || getgrgid(m_id); ++m_id) {
    }
    m_groups = FileText("/etc/group");
    std::ofstream(m_databases / "passwd")
        << FileText("/etc/passwd") << kUser << ":x:" << m_id << ":" << m_id << "::" << Home().string() << ":/bin/sh\n";
    ListInTheGroup("");
    for (const char* database : {"passwd", "group"}) chmod((m_databases / database).c_str(), 0644);
    chmod(m_top.Path().c_str(), 0755);
    ASSERT_EQ(mkdir(Home().c_str(), 0700), 0);
    Own(Home());
    if (!m_namespace.emplace().Entered()) GTEST_SKIP() << "no mount namespace of its own can be made here";
    // As the shells of such users start programs: what the walk makes is 0700 all the same.
    m_umask = umask(002);
    for (const std::string database : {"passwd", "group"})
      ASSERT_EQ(mount((m_databases / database).c_str(), ("/etc/" + database).c_str(), nullptr, MS_BIND, nullptr), 0);
    env.erase("ZANDREL_RUNTIME_DIR");
    env.erase("XDG_RUNTIME_DIR");
    env["HOME"] = Home().string();
    m_asTheUser =
        Under("setpriv --reuid=" + std::to_string(m_id) + " --regid=" + std::to_string(m_id) + " --clear-groups");
  }
  void TearDown() override {
    GuardKept::TearDown();
    if (m_namespace && m_namespace->Entered()) umask(m_umask);
    m_namespace.reset();
  }
  void WriteProjectIn(const fs::path& folder) override {
    WriteProject(folder);
    Own(folder);
  }

  fs::path Home() const { return m_top / "home"; }
  fs::path State() const { return Home() / ".local" / "state"; }
  fs::path Cache() const { return Home() / ".cache"; }
  void Own(const fs::path& path) const {
    const std::string id = std::to_string(m_id);
    ASSERT_EQ(std::system(("chown -R " + id + ":" + id + " '" + path.string() + "'").c_str()), 0);
  }
  // The user's group in the group database, with `members` listed.
  void ListInTheGroup(const std::string& members) {
    std::ofstream(m_databases / "group") << m_groups << kUser << ":x:" << m_id << ":" << members << "\n";
  }
  // ~/.local/state made anew with `mode`, the user's when told (~/.local the user's, 0700).
  void MakeState(mode_t mode, bool theUsers) {
    fs::remove_all(Home() / ".local");
    ASSERT_EQ(mkdir((Home() / ".local").c_str(), 0700), 0);
    Own(Home() / ".local");
    ASSERT_EQ(mkdir(State().c_str(), mode), 0);
    chmod(State().c_str(), mode);
    if (theUsers) Own(State());
  }

  uid_t m_id = 0;
  mode_t m_umask = 0;
  std::string m_groups;
  TempDir m_databases, m_top;
  std::string m_asTheUser;
  std::optional<MountNamespaceOfItsOwn> m_namespace;
};

// ~/.local/state, or apart the home, that only the user's private group may
// write besides the user: the guard holds, and the second start is asked.
TEST_F(UsersOwnGroup, AFolderOnlyTheUsersPrivateGroupMayWriteKeepsTheGuard) {
  for (const bool home : {false, true}) {
    SCOPED_TRACE(home ? "the home 0775, ~/.local not yet made" : "~/.local/state 0775");
    if (home)
      fs::remove_all(Home() / ".local");
    else
      MakeState(0775, true);
    chmod(Home().c_str(), home ? 0775 : 0700);
    TempDir first, second;
    const pid_t running = StartCopy(first, "", m_asTheUser);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    const pid_t again = StartCopy(second, "NO", m_asTheUser);
    ExpectAskedAndLeft(second, again, "NO");
    EXPECT_TRUE(Plays(first)) << "the running copy was ended";
    EXPECT_EQ(Close(running), 0);
    const std::string report = first.Read("Report_Game.txt");
    EXPECT_EQ(report.find("this start is not guarded"), std::string::npos) << report;
    struct stat made {};
    std::vector<fs::path> madeByTheStart{State() / "zandrel"};
    if (home) madeByTheStart.insert(madeByTheStart.end(), {State(), Home() / ".local"});
    for (const fs::path& folder : madeByTheStart) {
      ASSERT_EQ(stat(folder.c_str(), &made), 0) << folder;
      EXPECT_EQ(made.st_mode & 0777, 0700u) << folder;
    }
  }
}

// ~/.local/state that another member of the user's group may write, or root's
// folder the user cannot make the guard's folder in: the start plays
// unguarded and its log says so, and why.
TEST_F(UsersOwnGroup, AFolderOthersMayWriteOrTheUserCannotWriteInIsSaid) {
  const struct {
    const char* what;
    const char* members;
    bool theUsers;
    mode_t mode;
    std::string why;
  } cases[] = {
      {"~/.local/state 0775, its group with another member", "nobody", true, 0775,
       State().string() + ": writable by group " + kUser + ", which has other members"},
      {"~/.local/state root's 0755", "", false, 0755,
       (State() / "zandrel").string() + ": cannot be made: " + State().string() + " is root's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListInTheGroup(c.members);
    MakeState(c.mode, c.theUsers);
    TempDir folder;
    const pid_t copy = StartCopy(folder, "", m_asTheUser);
    ASSERT_TRUE(Plays(folder, 3)) << folder.Read("Report_Game.txt");
    EXPECT_EQ(Close(copy), 0);
    const std::string report = folder.Read("Report_Game.txt");
    EXPECT_NE(report.find("this start is not guarded"), std::string::npos) << report;
    EXPECT_NE(report.find(c.why), std::string::npos) << report;
  }
}

// The user clears ~/.cache while a copy plays, whole or its contents, as
// cleaners and people do: the guard is elsewhere, untouched (the copy holds
// the same lock and says nothing), and a start at once after is asked.
TEST_F(UsersOwnGroup, ClearingTheCacheLeavesTheGuardAlone) {
  for (const char* removed : {"", "/*"}) {
    SCOPED_TRACE(std::string("rm -rf ~/.cache") + removed);
    fs::create_directories(Cache() / "browser" / "entries");
    for (int file = 0; file < 100; ++file) std::ofstream(Cache() / "browser" / "entries" / std::to_string(file)) << "x";
    Own(Cache());
    TempDir first, second;
    const pid_t running = StartCopy(first, "", m_asTheUser);
    ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
    ASSERT_EQ(GuardHolder(State()), running);
    struct stat before {};
    ASSERT_EQ(stat((GuardFolder(State()) / "lock").c_str(), &before), 0);
    EXPECT_EQ(std::system(("rm -rf '" + Cache().string() + "'" + removed).c_str()), 0);
    const pid_t again = StartCopy(second, "NO", m_asTheUser);
    ExpectAskedAndLeft(second, again, "NO");
    struct stat after {};
    ASSERT_EQ(stat((GuardFolder(State()) / "lock").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(GuardHolder(State()), running);
    EXPECT_EQ(Close(running), 0);
    const std::string report = first.Read("Report_Game.txt");
    EXPECT_EQ(report.find("single-instance guard"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace e2e
