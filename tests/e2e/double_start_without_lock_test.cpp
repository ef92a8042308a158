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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GuardProbe.h"
#include "SecondCopy.h"
#include "library/util/Text.h"
#include "support/AnotherUser.h"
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
    return e2e::CopyEnvironmentIn(folder.Path(), env, answer);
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
    bool guarded;  // it held the guard while it played, as the kernel tells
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
    bool guarded = false;
    if (status == -1) {
      guarded = GuardHolder(runtime.Path()) == copy;
      kill(copy, SIGTERM);
      status = EndOf(copy);
    }
    const std::string report = folder.Read("Report_Game.txt");
    return {status == 0 && PlayedFrames(folder) >= 3, report, guarded};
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
// reset lost one in some tens. A hundred starts, or as many as two minutes
// hold: the plain build on a quiet machine makes the hundred, one under a
// sanitizer or on a busy machine fewer, within the test's time.
TEST_F(DoubleStartWithoutLock, AStartAloneOnItsDisplayPlays) {
  CloseConnection();
  env["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();
  env["ZANDREL_FRAMES"] = "2";
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int start = 1; start <= 100 && (start == 1 || std::chrono::steady_clock::now() < end); ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Start();
    ASSERT_EQ(WaitForEnd(), 0) << Read("Report_Game.txt");
    ASSERT_EQ(Frames(), 2) << Read("Report_Game.txt");
  }
}

// The name the builds before gave the guard of a runtime folder of the
// harness: its real path hashed (FNV-1a) below the user's name.
std::string OldGuardNameApart(const fs::path& runtimeFolder) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : fs::weakly_canonical(runtimeFolder).string()) hash = (hash ^ byte) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "zandrel/" + std::to_string(getuid()) + "/" + hex;
}

// Binds and listens on an abstract socket name, never answering.
bool HoldAbstractName(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0;
}

// Another user's process holding every abstract socket name a player's guard
// ever took for this user and this runtime folder, and making what it can
// where the guard lies; it tells how many names it holds.
std::function<void(const testsupport::AnotherUsersProcess::Tell&)> Squat(const fs::path& runtimeFolder) {
  std::vector<std::string> names;
  for (const std::string& first : {"zandrel/" + std::to_string(getuid()), OldGuardNameApart(runtimeFolder)})
    for (int index = 0; index < 8; ++index) names.push_back(index == 0 ? first : first + "/" + std::to_string(index));
  return [names, folder = GuardFolder(runtimeFolder)](const testsupport::AnotherUsersProcess::Tell& tell) {
    int held = 0;
    for (const std::string& name : names) held += HoldAbstractName(name);
    mkdir(folder.c_str(), 0777);
    std::ofstream(folder / "lock") << "";
    tell(held);
  };
}

// Another user holding, before the user starts, every name the guard of the
// builds before took and whatever it can make: two starts with no gap still
// make one copy, the other asked.
TEST_F(DoubleStartWithoutLock, AnotherUserHoldingEveryNameItCanTakeLeavesOneCopyPlaying) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  const testsupport::AnotherUsersProcess squatter(Squat(runtime.Path()));
  ASSERT_EQ(squatter.Told(), 16);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectOnlyOnePlays(runtime.Path());
  }
}

// A guard folder that is not the user's own alone (here a link to one) is
// never used: the start plays unguarded, and says why.
TEST_F(DoubleStartWithoutLock, AGuardFolderThatIsALinkLeavesTheStartUnguardedSayingWhy) {
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.Path(), GuardFolder(runtime.Path()));
  const AloneStart alone = StartAlone();
  EXPECT_TRUE(alone.played) << alone.report;
  EXPECT_FALSE(alone.guarded);
  EXPECT_NE(alone.report.find("this start is not guarded"), std::string::npos) << alone.report;
  EXPECT_NE(alone.report.find("not a folder"), std::string::npos) << alone.report;
}

}  // namespace
}  // namespace e2e
