// A second start beside a copy playing in a real X server (Xvfb), whatever
// lies where the builds before kept their lock file (a folder, a FIFO) or
// however the runtime folder is spelled: the guard, a socket of the user's,
// finds the running copy and asks whether to end it. Other programs holding
// its names never pass for a running copy.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GuardProbe.h"
#include "library/util/Text.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

class DoubleStartWithoutLock : public LiveWindowRun {
 protected:
  struct SecondCopy {
    int status;
    std::string report;
    long frames;
  };
  // A second copy, headless but on the same display, in a folder of its own
  // with that runtime folder, answering the question `answer`; a start that
  // went on plays three frames and ends.
  SecondCopy RunASecondCopy(const fs::path& runtimeFolder, const std::string& answer) {
    TempDir folder;
    auto secondEnv = CopyEnvironment(folder, answer);
    secondEnv["ZANDREL_HEADLESS"] = "1";
    secondEnv["SDL_VIDEODRIVER"] = "dummy";
    secondEnv["ZANDREL_RUNTIME_DIR"] = runtimeFolder.string();
    secondEnv["ZANDREL_FRAMES"] = "3";
    const int status = testsupport::RunProgram(ZANDREL_PROGRAM, "", folder.Path(), secondEnv);
    return {status, folder.Read("Report_Game.txt"), PlayedFrames(folder)};
  }
  // Another copy shown on the display, in `folder` under this test's runtime
  // folder (or `runtimeFolder`, given); its question is answered `answer`, or
  // left on the screen for no answer.
  pid_t StartCopyIn(const TempDir& folder, const std::string& answer = "", const fs::path& runtimeFolder = {}) {
    auto copyEnv = CopyEnvironment(folder, answer);
    if (!runtimeFolder.empty()) copyEnv["ZANDREL_RUNTIME_DIR"] = runtimeFolder.string();
    return testsupport::StartProgram(ZANDREL_PROGRAM, "", folder.Path(), copyEnv);
  }
  // The sample project copied into `folder`, and the environment of a copy
  // run there with its own frame log and trace.
  std::map<std::string, std::string> CopyEnvironment(const TempDir& folder, const std::string& answer) {
    fs::remove_all(folder.Path());
    fs::copy(SAMPLE_PROJECT_DIR, folder.Path(), fs::copy_options::recursive);
    auto copyEnv = env;
    copyEnv["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
    copyEnv["ZANDREL_TRACE"] = (folder / "trace.txt").string();
    if (!answer.empty()) {
      folder.Write("answers.txt", "button " + answer + "\n");
      copyEnv["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
    }
    return copyEnv;
  }
  // The copy that ends first within 20 s (a scripted No ends one in a few),
  // with its exit status; none (0) when both still run by then.
  static std::pair<pid_t, int> FirstToEnd(const pid_t (&copies)[2]) {
    const auto deadline = std::chrono::steady_clock::now() + Millis(20000) * testsupport::kSanitizerSlowdown;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const pid_t copy : copies)
        if (const int status = testsupport::WaitProgramWithin(copy, Millis(0)); status != -1) return {copy, status};
      std::this_thread::sleep_for(Millis(20));
    }
    return {0, -1};
  }
  // Two copies started with no gap, the second with `secondRuntimeFolder`:
  // one plays, the other asks (answered No) and ends by itself, having drawn nothing.
  void ExpectOnlyOnePlays(const fs::path& secondRuntimeFolder) {
    const TempDir folders[2];
    const pid_t copies[2] = {StartCopyIn(folders[0], "NO"), StartCopyIn(folders[1], "NO", secondRuntimeFolder)};
    const auto [asked, status] = FirstToEnd(copies);
    const std::string reports = folders[0].Read("Report_Game.txt") + "\n----\n" + folders[1].Read("Report_Game.txt");
    EXPECT_NE(asked, 0) << "both copies play\n" << reports;
    EXPECT_EQ(status, 0) << reports;
    for (int i = 0; i < 2; ++i) {
      if (copies[i] == asked) {
        EXPECT_EQ(PlayedFrames(folders[i]), 0) << reports;
        continue;
      }
      kill(copies[i], SIGTERM);
      EXPECT_EQ(EndOf(copies[i]), 0) << reports;
    }
  }
  struct AloneStart {
    bool played;
    std::string report;
    std::string guard;  // the name of the guard's socket while it played, as the kernel lists it
  };
  // A copy started alone in a folder of its own, until it has played three
  // frames or ends (having asked, and been answered No); then closed.
  AloneStart StartAlone() {
    TempDir folder;
    const pid_t copy = StartCopyIn(folder, "NO");
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    while (PlayedFrames(folder) < 3 && (status = testsupport::WaitProgramWithin(copy, Millis(0))) == -1 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(Millis(20));
    std::string guard;
    if (status == -1) {
      guard = GuardNameOf(copy);
      kill(copy, SIGTERM);
      status = EndOf(copy);
    }
    const std::string report = folder.Read("Report_Game.txt");
    return {status == 0 && PlayedFrames(folder) >= 3, report, guard};
  }
  static long PlayedFrames(const TempDir& folder) { return Count(folder.Read("frames.log"), "\n"); }
  // The copy's exit status within the player's deadline; one still running then is ended (-1).
  static int EndOf(pid_t copy) {
    const int status = testsupport::WaitProgramWithin(copy, kPlayerDeadline * testsupport::kSanitizerSlowdown);
    if (status == -1) {
      kill(copy, SIGKILL);
      waitpid(copy, nullptr, 0);
    }
    return status;
  }
  static void ExpectAsked(const SecondCopy& second, const std::string& answer) {
    EXPECT_NE(second.report.find(Sjis("二重起動")), std::string::npos) << second.report;
    EXPECT_NE(second.report.find(answer + " (script)"), std::string::npos) << second.report;
  }
};

TEST_F(DoubleStartWithoutLock, ASecondStartFindsTheRunningCopyAndAsks) {
  // Put there before the running copy starts.
  ASSERT_TRUE(fs::create_directory(runtime / "zandrel.lock"));
  ASSERT_TRUE(StartAndPlay(30));
  TempDir links;
  fs::create_directory_symlink(runtime.Path(), links / "runtime");
  const struct {
    const char* name;
    fs::path runtimeFolder;
  } cases[] = {
      {"a folder in the lock file's place", runtime.Path()},
      {"the runtime folder through a symbolic link", links / "runtime"},
      {"the runtime folder with /./", runtime.Path().parent_path() / "." / runtime.Path().filename()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SecondCopy second = RunASecondCopy(c.runtimeFolder, "NO");
    EXPECT_EQ(second.status, 0);
    ExpectAsked(second, "NO");
    EXPECT_EQ(second.frames, 0) << "the second copy played beside the running one";
    ASSERT_TRUE(FramesGoOn()) << "the running copy does not play on after the No";
  }

  // Yes: the running copy closes in order, and the second start plays.
  const SecondCopy second = RunASecondCopy(runtime.Path(), "YES");
  EXPECT_EQ(second.status, 0);
  ExpectAsked(second, "YES");
  EXPECT_NE(second.report.find("the running copy was asked to close and has closed"), std::string::npos)
      << second.report;
  EXPECT_EQ(second.frames, 3);
  EXPECT_EQ(WaitForEnd(), 0);
}

// Two starts with no gap, a FIFO where the lock file lay: only one plays; the other asks (answered
// No here) and ends by itself, having drawn nothing. Ten times over for
// each spelling: the second start names the first's runtime folder as it
// does, or spelled another way.
TEST_F(DoubleStartWithoutLock, TwoStartsWithNoGapNeverBothPlay) {
  ASSERT_EQ(mkfifo((runtime / "zandrel.lock").c_str(), 0600), 0);
  TempDir links;
  fs::create_directory_symlink(runtime.Path(), links / "runtime");
  const struct {
    const char* name;
    fs::path runtimeFolder;
  } spellings[] = {
      {"one spelling", runtime.Path()},
      {"through a symbolic link", links / "runtime"},
      {"with /./", runtime.Path().parent_path() / "." / runtime.Path().filename()},
  };
  for (const auto& spelling : spellings)
    for (int round = 1; round <= 10; ++round) {
      SCOPED_TRACE(std::string(spelling.name) + ", round " + std::to_string(round));
      ExpectOnlyOnePlays(spelling.runtimeFolder);
    }
}

// A plays, B's question is up unanswered, and C's is
// answered Yes. The copy C ends is A, the one that plays, never B, which is
// only asking; C plays once A has gone, and B's question is still there.
TEST_F(DoubleStartWithoutLock, AYesEndsThePlayingCopyNotAnotherStartsQuestion) {
  ASSERT_TRUE(fs::create_directory(runtime / "zandrel.lock"));
  ASSERT_TRUE(StartAndPlay(30));
  TempDir asking;
  const pid_t b = StartCopyIn(asking);
  ASSERT_TRUE(WaitUntil([&] { return asking.Read("trace.txt").find("Dialog shown: 二重起動") != std::string::npos; }))
      << asking.Read("Report_Game.txt");
  const SecondCopy c = RunASecondCopy(runtime.Path(), "YES");
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.report.find("the running copy was asked to close and has closed"), std::string::npos) << c.report;
  EXPECT_EQ(c.frames, 3);
  EXPECT_EQ(WaitForEnd(), 0) << "the playing copy was not ended";
  EXPECT_EQ(testsupport::WaitProgramWithin(b, Millis(0)), -1) << "the asking copy was ended";
  kill(b, SIGTERM);
  EXPECT_EQ(EndOf(b), 0) << asking.Read("Report_Game.txt");
}

// The player alone on its display (a kiosk's X session), its runtime folder
// missing: no connection the start makes before SDL's may be the display's
// last client to close, as Xvfb (like any X server without -noreset) resets
// then, and drops the connection SDL opens meanwhile. Each start plays; the
// reset lost one in some tens. Under a sanitizer fewer starts fit the
// test's time; the plain build makes the hundred.
TEST_F(DoubleStartWithoutLock, AStartAloneOnItsDisplayPlays) {
  CloseConnection();
  env["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();
  env["ZANDREL_FRAMES"] = "2";
  for (int start = 1; start <= 100 / testsupport::kSanitizerSlowdown; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Start();
    ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    ASSERT_EQ(Frames(), 2) << Read("Report_Game.txt");
  }
}

// Processes that are not the player, each holding an abstract socket name
// as user `uid`, listening on it or only bound; ended with the test.
class NameHolders {
 public:
  ~NameHolders() {
    for (const pid_t holder : m_holders) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
  }
  bool Hold(const std::string& listedName, uid_t uid, bool listens) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const pid_t holder = fork();
    if (holder == 0) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = listedName.substr(1);  // the zero byte stays
      std::copy(name.begin(), name.end(), address.sun_path + 1);
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const bool held = setresuid(uid, uid, uid) == 0 && fd >= 0 &&
                        bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                        (!listens || listen(fd, 4) == 0);
      [[maybe_unused]] ssize_t written = write(ready[1], held ? "1" : "0", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    const bool told = holder > 0 && read(ready[0], &held, 1) == 1;
    close(ready[0]);
    if (holder > 0) m_holders.push_back(holder);
    return told && held == '1';
  }

 private:
  std::vector<pid_t> m_holders;
};

// Holders of the guard's name that are not the player: run by this user or
// by another (the test, as root, drops its rights for that; run as another
// user, it has only its own), listening on the name or only bound.
struct NameHolder {
  const char* kind;
  uid_t uid;
  bool listens;
};
const uid_t kOtherUser = getuid() == 0 ? 65534 : getuid();
const NameHolder kStrangers[] = {{"this user, listening", getuid(), true},
                                 {"another user, listening", kOtherUser, true},
                                 {"this user, only bound", getuid(), false},
                                 {"another user, only bound", kOtherUser, false}};

// A FIFO where the lock file lay: another program holding the name of the
// guard's socket is no running copy. The start plays beside it, under
// another name, and two starts with no gap still meet there: one plays.
TEST_F(DoubleStartWithoutLock, AnotherProgramHoldingTheGuardsNameDoesNotStopTheStart) {
  ASSERT_EQ(mkfifo((runtime / "zandrel.lock").c_str(), 0600), 0);
  const AloneStart first = StartAlone();
  ASSERT_TRUE(first.played) << first.report;
  ASSERT_FALSE(first.guard.empty()) << "no guard socket";
  for (const NameHolder& stranger : kStrangers) {
    SCOPED_TRACE(stranger.kind);
    NameHolders held;
    ASSERT_TRUE(held.Hold(first.guard, stranger.uid, stranger.listens)) << first.guard;
    const AloneStart start = StartAlone();
    EXPECT_TRUE(start.played) << start.report;
    EXPECT_EQ(start.report.find(Sjis("二重起動")), std::string::npos) << start.report;
    EXPECT_NE(start.guard, first.guard);
    EXPECT_FALSE(start.guard.empty()) << "unguarded with names free";
    ExpectOnlyOnePlays(runtime.Path());
  }
}

// Every name the player turns to held by another program, one more each
// start (learnt from the kernel as that start holds it): each start plays,
// and once none is left, plays unguarded and says so.
TEST_F(DoubleStartWithoutLock, WithEveryNameOfTheGuardHeldElsewhereTheStartPlaysUnguarded) {
  ASSERT_EQ(mkfifo((runtime / "zandrel.lock").c_str(), 0600), 0);
  NameHolders held;
  for (int start = 0;; ++start) {
    SCOPED_TRACE("start " + std::to_string(start) + ", the names held by others before it");
    ASSERT_LT(start, 64) << "the player turns to new names without end";
    const AloneStart alone = StartAlone();
    ASSERT_TRUE(alone.played) << alone.report;
    EXPECT_EQ(alone.report.find(Sjis("二重起動")), std::string::npos) << alone.report;
    if (alone.guard.empty()) {
      EXPECT_NE(alone.report.find("this start is not guarded"), std::string::npos) << alone.report;
      EXPECT_GT(start, 1) << "a start played unguarded with names free";
      break;
    }
    const NameHolder& stranger = kStrangers[start % std::size(kStrangers)];
    ASSERT_TRUE(held.Hold(alone.guard, stranger.uid, stranger.listens)) << alone.guard;
  }
}

}  // namespace
}  // namespace e2e
