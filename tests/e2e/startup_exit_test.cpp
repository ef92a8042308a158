// How a start ends: the exit status of every way a start is abandoned or
// fails, the second start that cannot ask its question, that cannot end the
// running copy or is closed while it waits for it, the starts that count as
// copies of one another, the guard under a descriptor limit, the test play's
// notices to the editor, the free stage that is not there, and the machine
// report written at start.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "EditorListener.h"
#include "GuardProbe.h"
#include "PlayerRun.h"
#include "library/util/Text.h"
#include "platform/process/GuardServer.h"
#include "support/AnotherUser.h"
#include "support/DescriptorLimit.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "XServer.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a started program, or -1 when it had to be killed
// because it did not end within the time given.
int WaitWithin(pid_t child, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (child <= 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Running(pid_t child) { return child > 0 && waitpid(child, nullptr, WNOHANG) == 0; }

// True once `reached` holds within the time given.
template <typename Reached>
bool WaitUntil(Reached reached, std::chrono::seconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (reached()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return reached();
}

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// A second start with no display: the double-start question cannot be shown,
// so it must not take its first button (Yes, which ends the running copy).
// The running copy plays on; the new one tells the question on the terminal
// and fails.
TEST_F(PlayerRun, SecondStartWithoutADisplayLeavesTheRunningGameAlone) {
  if (std::getenv("SDL_VIDEODRIVER")) GTEST_SKIP() << "SDL_VIDEODRIVER names a driver for every run here";
  XServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
  std::map<std::string, std::string> first = env;
  first.erase("ZANDREL_HEADLESS");
  first.erase("ZANDREL_FAST");
  ShowOnXServer(first, server.Name());
  const pid_t running = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), first);
  struct EndAtLast {
    pid_t child;
    ~EndAtLast() {
      if (Running(child)) kill(child, SIGKILL), waitpid(child, nullptr, 0);
    }
  } endAtLast{running};
  ASSERT_TRUE(WaitUntil([&] { return Lines(Read("frames.log")) >= 30; }, std::chrono::seconds(60)))
      << "the first copy does not present frames";

  std::map<std::string, std::string> second = env;
  second.erase("ZANDREL_HEADLESS");
  second.erase("ZANDREL_FRAME_LOG");
  second.erase("ZANDREL_TRACE");
  second.erase("SDL_VIDEODRIVER");
  second["DISPLAY"] = "";
  second["WAYLAND_DISPLAY"] = "zandrel-no-compositor";
  second["XDG_RUNTIME_DIR"] = runtime.Path().string();
  const fs::path said = runtime / "second-stderr.txt";
  const pid_t again = testsupport::StartProgram(ZANDREL_PROGRAM, "", project.Path(), second, said);
  EXPECT_EQ(WaitWithin(again, std::chrono::seconds(60)), 1);
  std::ifstream in(said, std::ios::binary);
  const std::string terminal{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(terminal.find("二重起動: 既に起動しています。 実行中のプログラムを閉じて再起動しますか？"),
            std::string::npos)
      << terminal;

  ASSERT_TRUE(Running(running)) << "the running copy was ended";
  const long before = Lines(Read("frames.log"));
  EXPECT_TRUE(WaitUntil([&] { return Lines(Read("frames.log")) >= before + 30; }, std::chrono::seconds(30)))
      << "the running copy presents no more frames";
  kill(running, SIGTERM);
  EXPECT_EQ(WaitWithin(running, std::chrono::seconds(30)), 0);
}

// Copies of the player, each in a project folder of its own, headless on
// the real clock; with no frame count they play until they are ended.
class SecondStartRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    env.erase("ZANDREL_FAST");
  }
  void TearDown() override {
    for (const pid_t pid : started)
      if (Running(pid)) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  }

  // A copy with that runtime folder; `answer` ("YES", "NO") to the double-start question.
  // One started with SIGTERM ignored (as a program may start it) does not
  // close when another start's Yes asks it to; SIGINT still closes it.
  pid_t StartCopy(const TempDir& folder, const fs::path& runtimeFolder, const std::string& answer = "",
                  bool closesWhenAsked = true) {
    WriteProject(folder.Path());
    auto copyEnv = env;
    copyEnv["ZANDREL_RUNTIME_DIR"] = runtimeFolder.string();
    copyEnv["ZANDREL_FRAME_LOG"] = (folder / "frames.log").string();
    copyEnv["ZANDREL_TRACE"] = (folder / "trace.txt").string();
    if (!answer.empty()) {
      folder.Write("answers.txt", "button " + answer + "\n");
      copyEnv["ZANDREL_ANSWERS"] = (folder / "answers.txt").string();
    }
    // Ignored here, it stays ignored in the program started.
    const auto before = signal(SIGTERM, closesWhenAsked ? SIG_DFL : SIG_IGN);
    started.push_back(under.empty() ? testsupport::StartProgram(program, "", folder.Path(), copyEnv)
                                    : testsupport::StartProgram(under, program, folder.Path(), copyEnv));
    signal(SIGTERM, before);
    return started.back();
  }
  // True once the copy has made `frames` more frames than `after`.
  static bool Plays(const TempDir& folder, long frames = 30, long after = 0) {
    return WaitUntil([&] { return Lines(folder.Read("frames.log")) >= after + frames; }, std::chrono::seconds(60));
  }
  // True once the copy has asked the running copy to close: it waits for it from then on.
  static bool AskedTheRunningCopyToClose(const TempDir& folder) {
    return WaitUntil(
        [&] { return folder.Read("trace.txt").find("the running copy is asked to close") != std::string::npos; },
        std::chrono::seconds(60));
  }
  // A copy asked to close in order ends with 0.
  static int Close(pid_t pid) {
    kill(pid, SIGTERM);
    return WaitWithin(pid, std::chrono::seconds(60));
  }

  struct Started {
    const TempDir& folder;
    pid_t pid;
  };
  // The second start asked about the running copy, and answered: No leaves
  // the copy playing (continued, were it stopped), the start ending with 0
  // having drawn nothing; Yes closes the copy in order, its place stored
  // and its log saying why, and the start plays.
  void ExpectTheAnswerDone(const Started& running, const Started& second, const std::string& answer) {
    if (answer == "NO") {
      EXPECT_EQ(WaitWithin(second.pid, std::chrono::seconds(60)), 0);
      EXPECT_EQ(Lines(second.folder.Read("frames.log")), 0) << "the new start played";
      kill(running.pid, SIGCONT);
      EXPECT_TRUE(Plays(running.folder, 30, Lines(running.folder.Read("frames.log")))) << "the running copy was ended";
      EXPECT_EQ(Close(running.pid), 0);
    } else {
      EXPECT_EQ(WaitWithin(running.pid, std::chrono::seconds(60)), 0) << "the running copy did not close";
      EXPECT_TRUE(fs::exists(running.folder / "user_data" / "Window.dat")) << "the running copy did not store its place";
      const std::string closed = running.folder.Read("Report_Game.txt");
      EXPECT_NE(closed.find("another start of the player asked this copy to close"), std::string::npos) << closed;
      EXPECT_TRUE(Plays(second.folder)) << second.folder.Read("Report_Game.txt");
      EXPECT_EQ(Close(second.pid), 0);
    }
    const std::string report = second.folder.Read("Report_Game.txt");
    EXPECT_NE(report.find(Sjis("二重起動")), std::string::npos) << report;
    EXPECT_NE(report.find(answer + " (script)"), std::string::npos) << report;
  }

  std::vector<pid_t> started;
  std::string program = ZANDREL_PROGRAM;  // the file copies are started from
  std::string under;                      // a program that starts the copy, given its file, when named
};

// A close while the second start waits for the running copy to end (one that
// does not close when asked) ends the start at once with 0, the log naming
// that step, rather than at the bound that ends a close which does not end
// the player (5 s), whose own line the log would hold.
TEST_F(SecondStartRun, ACloseEndsTheWaitForTheRunningCopyAtOnce) {
  TempDir first, second;
  const pid_t running = StartCopy(first, runtime.Path(), "", false);
  ASSERT_TRUE(Plays(first));
  const pid_t again = StartCopy(second, runtime.Path(), "YES");
  ASSERT_TRUE(AskedTheRunningCopyToClose(second)) << second.Read("Report_Game.txt");
  kill(again, SIGTERM);
  EXPECT_EQ(WaitWithin(again, std::chrono::seconds(60)), 0);
  const std::string report = second.Read("Report_Game.txt");
  EXPECT_NE(report.find("a close ended the start at the wait for the running copy"), std::string::npos) << report;
  EXPECT_EQ(report.find("did not end the player in order"), std::string::npos) << report;
  EXPECT_TRUE(Plays(first, 30, Lines(first.Read("frames.log")))) << "the running copy was ended";
  kill(running, SIGINT);
  EXPECT_EQ(WaitWithin(running, std::chrono::seconds(60)), 0);
}

// Two second starts answered Yes at once, the running copy slow to go: the
// one that finds the guard taken by the other, not by the copy it asked to
// close, knows it at once, says it could not end the running copy and ends
// with 0; the other plays.
TEST_F(SecondStartRun, TheSecondStartThatLosesTheGuardToAnotherEndsAtOnceWithTheBox) {
  TempDir first, seconds[2];
  const pid_t running = StartCopy(first, runtime.Path(), "", false);
  ASSERT_TRUE(Plays(first));
  const pid_t again[2] = {StartCopy(seconds[0], runtime.Path(), "YES"), StartCopy(seconds[1], runtime.Path(), "YES")};
  // Each asks the running copy to close right after its answer, then waits for the guard.
  ASSERT_TRUE(AskedTheRunningCopyToClose(seconds[0]) && AskedTheRunningCopyToClose(seconds[1]));
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  const auto gone = Clock::now();
  int loser = -1, status = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (int i = 0; i < 2 && loser < 0; ++i)
          if (int raw = 0; waitpid(again[i], &raw, WNOHANG) == again[i])
            loser = i, status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return loser >= 0;
      },
      std::chrono::seconds(60)));
  EXPECT_LT(Clock::now() - gone, std::chrono::seconds(4)) << "the loser waited out the running copy's time to close";
  const pid_t winner = again[1 - loser];
  const std::string report = seconds[loser].Read("Report_Game.txt");
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("taken by process " + std::to_string(winner) + ", another copy"), std::string::npos) << report;
  EXPECT_NE(report.find(Sjis("プログラムの終了に失敗しました。")), std::string::npos) << report;
  EXPECT_EQ(Lines(seconds[loser].Read("frames.log")), 0);
  EXPECT_TRUE(Plays(seconds[1 - loser]));
  EXPECT_EQ(Close(winner), 0);
}

// A copy playing with another runtime folder (a test run apart) is no
// copy of this one's guard: a second start answered Yes closes the copy it
// asked about, plays, and leaves the other playing.
TEST_F(SecondStartRun, ACopyOfAnotherRuntimeFolderIsLeftAloneByAYes) {
  TempDir first, elsewhere, otherRuntime, second;
  const pid_t running = StartCopy(first, runtime.Path());
  const pid_t other = StartCopy(elsewhere, otherRuntime.Path());
  ASSERT_TRUE(Plays(first) && Plays(elsewhere));
  const pid_t again = StartCopy(second, runtime.Path(), "YES");
  EXPECT_EQ(WaitWithin(running, std::chrono::seconds(60)), 0);
  EXPECT_TRUE(Plays(second));
  const std::string report = second.Read("Report_Game.txt");
  EXPECT_NE(report.find("the running copy was asked to close and has closed"), std::string::npos) << report;
  EXPECT_TRUE(Plays(elsewhere, 60, Lines(elsewhere.Read("frames.log")))) << "the other copy was ended";
  EXPECT_EQ(Close(other), 0);
  EXPECT_EQ(Close(again), 0);
}

// A start from another file of the player than the running copy's: a `cp`
// of it, or the player's own file replaced (a new build moved over it) since
// the running copy started. It is the same player all the same, whatever
// lies where the builds before kept their lock file (nothing, or a folder):
// it asks. Yes closes the running copy, which stores its place as at any
// close, and the new start plays; No leaves the running copy playing.
TEST_F(SecondStartRun, AStartFromAnotherFileOfThePlayerAsks) {
  for (const bool replaced : {false, true})
    for (const bool lockFolder : {false, true})
      for (const std::string answer : {"NO", "YES"}) {
        SCOPED_TRACE(std::string(replaced ? "the player's file replaced" : "a copy of the player's file") +
                     (lockFolder ? ", a folder where the lock file lay" : "") + ", answered " + answer);
        TempDir bin, runtimeFolder, first, second;
        if (lockFolder) fs::create_directory(runtimeFolder / "zandrel.lock");
        const fs::path installed = bin / "zandrel";
        fs::copy_file(ZANDREL_PROGRAM, installed);
        program = replaced ? installed.string() : ZANDREL_PROGRAM;
        const pid_t running = StartCopy(first, runtimeFolder.Path());
        ASSERT_TRUE(Plays(first)) << first.Read("Report_Game.txt");
        if (replaced) {
          fs::copy_file(ZANDREL_PROGRAM, bin / "zandrel.new");
          fs::rename(bin / "zandrel.new", installed);
        }
        program = installed.string();
        const pid_t again = StartCopy(second, runtimeFolder.Path(), answer);
        ExpectTheAnswerDone({first, running}, {second, again}, answer);
      }
}

// The desktop's runtime folder splits no copies: a start with
// $XDG_RUNTIME_DIR (from the desktop) and one without it (from cron, or a
// terminal through ssh -X) on one machine meet on the user's one guard, and
// the second asks. Run in a network namespace of its own, where the abstract
// names of the user's guard are this test's alone, and with no runtime
// folder of the harness, as a user runs the player.
TEST_F(SecondStartRun, StartsWithAndWithoutTheDesktopsRuntimeFolderMeet) {
  TempDir first, second;
  const pid_t scenario = fork();
  ASSERT_GE(scenario, 0);
  if (scenario == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    env["XDG_RUNTIME_DIR"] = runtime.Path().string();
    const pid_t running = StartCopy(first, "");
    if (!Plays(first)) {
      kill(running, SIGKILL);
      _exit(1);
    }
    env["XDG_RUNTIME_DIR"] = "";
    WaitWithin(StartCopy(second, "", "NO"), std::chrono::seconds(60));
    const bool playsOn = Plays(first, 30, Lines(first.Read("frames.log")));
    kill(running, SIGTERM);
    _exit(WaitWithin(running, std::chrono::seconds(60)) == 0 && playsOn ? 0 : 2);
  }
  const int status = testsupport::WaitProgram(scenario);
  if (status == 77) GTEST_SKIP() << "no network namespace of its own can be made here";
  EXPECT_NE(status, 1) << "the first start does not play\n" << first.Read("Report_Game.txt");
  EXPECT_NE(status, 2) << "the first start was ended or did not close\n" << first.Read("Report_Game.txt");
  const std::string report = second.Read("Report_Game.txt");
  EXPECT_NE(report.find(Sjis("二重起動")), std::string::npos) << report;
  EXPECT_NE(report.find("NO (script)"), std::string::npos) << report;
  EXPECT_EQ(Lines(second.Read("frames.log")), 0) << "both copies played";
}

// Every socket address of the guard another program can try: the abstract
// names the builds before took (as /proc/net/unix lists them) and the guard's
// socket in the runtime folder.
std::vector<std::pair<sockaddr_un, socklen_t>> GuardAddresses(const fs::path& runtimeFolder) {
  std::vector<std::pair<sockaddr_un, socklen_t>> addresses;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, path;
    if (!(fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path) || path.rfind("@zandrel", 0) != 0)
      continue;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path + 1, sizeof address.sun_path - 1, 1);
    addresses.push_back({address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size())});
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  (GuardFolder(runtimeFolder) / "socket").string().copy(address.sun_path, sizeof address.sun_path - 1);
  addresses.push_back({address, static_cast<socklen_t>(sizeof address)});
  return addresses;
}

// Another user's process connecting, in turn, to every guard address it can
// reach, sending on each connection what a start's Yes sends when
// `asksToClose`: `connections` at once, then one more each millisecond, the
// oldest let go beyond that many, until it is ended with the test.
std::function<void(const testsupport::AnotherUsersProcess::Tell&)> Connect(const fs::path& runtimeFolder,
                                                                           size_t connections, bool asksToClose) {
  return [addresses = GuardAddresses(runtimeFolder), connections,
          asksToClose](const testsupport::AnotherUsersProcess::Tell& tell) {
    std::deque<int> held;
    for (size_t turn = 0;; ++turn) {
      const auto& [address, length] = addresses[turn % addresses.size()];
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      const std::string_view yes = platform::guard_talk::kClose;
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        held.push_back(fd);
        if (asksToClose) send(fd, yes.data(), yes.size(), MSG_NOSIGNAL);
      } else {
        close(fd);
      }
      if (held.size() > connections) close(held.front()), held.pop_front();
      if (turn + 1 == connections) tell(1);
      if (turn + 1 >= connections) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
}

// Another user connecting to whatever of the guard it can reach and sending
// there what a start's Yes sends: the running copy plays on.
TEST_F(SecondStartRun, AnotherUsersYesLeavesTheCopyPlaying) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  TempDir first;
  const pid_t running = StartCopy(first, runtime.Path());
  ASSERT_TRUE(Plays(first));
  {
    const testsupport::AnotherUsersProcess other(Connect(runtime.Path(), 16, true));
    ASSERT_EQ(other.Told(), 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_TRUE(Plays(first, 60, Lines(first.Read("frames.log")))) << "the copy was ended\n"
                                                                   << first.Read("Report_Game.txt");
  EXPECT_EQ(Close(running), 0);
}

// Another user holding hundreds of connections to whatever of the guard it
// can reach: a start's Yes still closes the running copy in order (its
// place stored, status 0), and the start plays.
TEST_F(SecondStartRun, AYesClosesTheCopyWhileAnotherUserHoldsHundredsOfConnections) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  TempDir first, second;
  const pid_t running = StartCopy(first, runtime.Path());
  ASSERT_TRUE(Plays(first));
  const testsupport::AnotherUsersProcess other(Connect(runtime.Path(), 400, false));
  ASSERT_EQ(other.Told(), 1);
  const pid_t again = StartCopy(second, runtime.Path(), "YES");
  EXPECT_EQ(WaitWithin(running, std::chrono::seconds(60)), 0) << first.Read("Report_Game.txt");
  EXPECT_TRUE(fs::exists(first / "user_data" / "Window.dat")) << "the running copy did not store its place";
  EXPECT_TRUE(Plays(second)) << second.Read("Report_Game.txt");
  const std::string report = second.Read("Report_Game.txt");
  EXPECT_NE(report.find("the running copy was asked to close and has closed"), std::string::npos) << report;
  EXPECT_EQ(Close(again), 0);
}

// A copy stopped (SIGSTOP, as Ctrl+Z or a debugger stop it) before a second
// start, or while that start's question is up: it is a copy all the same,
// and the start asks. No leaves it, and it plays on once continued; Yes
// continues it and it closes in order, its place stored. Never two copies.
TEST_F(SecondStartRun, AStoppedCopyIsAskedAboutAndEndedOnlyByAYes) {
  for (const bool atTheQuestion : {false, true})
    for (const std::string answer : {"NO", "YES"}) {
      SCOPED_TRACE(std::string(atTheQuestion ? "stopped at the question" : "stopped before the start") +
                   ", answered " + answer);
      TempDir runtimeFolder, first, second;
      const pid_t running = StartCopy(first, runtimeFolder.Path());
      ASSERT_TRUE(Plays(first));
      // The answer from a FIFO: the start reads it only at its question, and waits there for it.
      ASSERT_EQ(mkfifo((second / "answers.txt").c_str(), 0600), 0);
      env["ZANDREL_ANSWERS"] = (second / "answers.txt").string();
      if (!atTheQuestion) kill(running, SIGSTOP);
      const pid_t again = StartCopy(second, runtimeFolder.Path());
      env.erase("ZANDREL_ANSWERS");
      int script = -1;
      ASSERT_TRUE(WaitUntil([&] { return (script = open((second / "answers.txt").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                            std::chrono::seconds(60)))
          << "no question\n" << second.Read("Report_Game.txt");
      if (atTheQuestion) kill(running, SIGSTOP);
      const std::string line = "button " + answer + "\n";
      ASSERT_EQ(write(script, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      close(script);
      ExpectTheAnswerDone({first, running}, {second, again}, answer);
    }
}

// A second start in a namespace of its own, as sandboxes start programs: a
// network namespace (`unshare -n`), or a PID namespace (`unshare -p -f
// --mount-proc`), where the running copy has no id. It asks; in the PID
// namespace a Yes still closes the copy in order, through the guard, and the
// start plays its three frames.
TEST_F(SecondStartRun, AStartInANamespaceOfItsOwnAsks) {
  if (getuid() != 0) GTEST_SKIP() << "only root can make namespaces with unshare";
  const struct {
    const char* unshare;
    const char* answer;
  } cases[] = {{"-n", "NO"}, {"-p -f --mount-proc", "NO"}, {"-p -f --mount-proc", "YES"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("unshare ") + c.unshare + ", answered " + c.answer);
    TempDir runtimeFolder, first, second, bin;
    const pid_t running = StartCopy(first, runtimeFolder.Path());
    ASSERT_TRUE(Plays(first));
    std::ofstream(bin / "under") << "#!/bin/sh\nexec unshare " << c.unshare << " \"$1\"\n";
    fs::permissions(bin / "under", fs::perms::owner_all);
    under = (bin / "under").string();
    env["ZANDREL_FRAMES"] = "3";
    const pid_t again = StartCopy(second, runtimeFolder.Path(), c.answer);
    env.erase("ZANDREL_FRAMES");
    under.clear();
    const int status = WaitWithin(again, std::chrono::seconds(60));
    const std::string report = second.Read("Report_Game.txt");
    if (report.empty()) GTEST_SKIP() << "unshare " << c.unshare << " cannot start the player here (" << status << ")";
    EXPECT_NE(report.find(Sjis("二重起動")), std::string::npos) << report;
    EXPECT_NE(report.find(std::string(c.answer) + " (script)"), std::string::npos) << report;
    EXPECT_EQ(status, 0) << report;
    if (std::string(c.answer) == "NO") {
      EXPECT_EQ(Lines(second.Read("frames.log")), 0) << "both copies played";
      EXPECT_TRUE(Plays(first, 30, Lines(first.Read("frames.log")))) << "the running copy was ended";
      EXPECT_EQ(Close(running), 0);
    } else {
      EXPECT_EQ(WaitWithin(running, std::chrono::seconds(60)), 0) << "the running copy did not close";
      EXPECT_NE(report.find("the running copy was asked to close and has closed"), std::string::npos) << report;
      EXPECT_EQ(Lines(second.Read("frames.log")), 3) << report;
    }
  }
}

// The CPU time that process `pid` has used so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int index = 1; fields >> field && index <= 13; ++index)
    if (index >= 12) ticks += std::stol(field);
  return ticks;
}

// A copy with no descriptor left (its limit lowered to what it has open, as
// `prlimit --nofile` does) and connections waiting on its guard: the thread
// serving the guard takes them as it can and rests meanwhile, never spinning
// a core. The copy is held at start-up (its System.dat a FIFO no one
// writes), where nothing else of it runs.
TEST_F(SecondStartRun, TheGuardsThreadDoesNotSpinWithNoDescriptorLeft) {
  TempDir first;
  WriteProject(first.Path());
  fs::remove(first / "data" / "System.dat");
  ASSERT_EQ(mkfifo((first / "data" / "System.dat").c_str(), 0600), 0);
  auto copyEnv = env;
  copyEnv["ZANDREL_FAIL"] = "hang:data\\System.dat";
  copyEnv["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();  // a runtime folder missing changes nothing
  const pid_t copy = testsupport::StartProgram(ZANDREL_PROGRAM, "", first.Path(), copyEnv);
  started.push_back(copy);
  ASSERT_TRUE(WaitUntil([&] { return GuardHolder(runtime / "gone") == copy; }, std::chrono::seconds(60)))
      << first.Read("Report_Game.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // on to the FIFO's open
  ASSERT_TRUE(testsupport::LeaveNoDescriptorFree(copy)) << std::strerror(errno);
  std::vector<int> waiting;
  for (int connection = 0; connection < 3; ++connection) {
    waiting.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (GuardFolder(runtime / "gone") / "socket").string().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(connect(waiting.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
  }
  const long before = CpuTicks(copy);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = CpuTicks(copy) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "the copy used " << used << " ticks in 2 s";
  for (const int fd : waiting) close(fd);
}

// 0 when the person ended the start, 1 when it could not be made.
TEST_F(PlayerRun, ExitStatusTellsAnAbandonedStartFromAFailedOne) {
  struct Case {
    const char* name;
    const char* ini;      // System.ini
    const char* answers;  // the scripted answers
    const char* argument;
    int status;
  };
  const char* kAsk = "Direct3D=2\nWindowMode=1\nExit\n";
  const char* kWindow = "Direct3D=1\nWindowMode=1\nExit\n";
  const Case cases[] = {
      {"start-up dialog cancelled", kAsk, "button CANCEL\n", "", 0},
      {"start-up dialog left with Escape", kAsk, "key ESCAPE\n", "", 0},
      {"run closed", kWindow, "", "", 0},
      {"mode refused: 16 bits in a window on a 32-bit desktop", "Direct3D=1\nWindowMode=1\nBpp=16\nExit\n", "", "", 1},
      {"damaged stage named", kWindow, "", "data\\stg4\\bad.stg4", 1},
  };
  fs::create_directories(project / "data/stg4");
  std::ofstream(project / "data/stg4/bad.stg4_696", std::ios::binary) << "not a stage";
  std::ofstream(project / "answers.txt", std::ios::binary);
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  env["ZANDREL_FRAMES"] = "3";
  for (const Case& c : cases) {
    std::ofstream(project / "System.ini", std::ios::binary) << c.ini;
    std::ofstream(project / "answers.txt", std::ios::binary) << c.answers;
    fs::remove(project / "user_data/Boot.dat");
    EXPECT_EQ(Run(c.argument), c.status) << c.name << "\n" << Read("Report_Game.txt");
  }
}

// A test play that cannot start sends the editor one end notice, value 0.
TEST_F(PlayerRun, FailedTestPlayNotifiesTheEditorOnce) {
  EditorListener editor(runtime.Path());
  ASSERT_TRUE(editor.Listening());
  env["ZANDREL_SHOW"] = "5";
  env["ZANDREL_FAIL"] = "font";
  ASSERT_EQ(Run(), 1);
  const auto notices = editor.Notices();
  EXPECT_EQ(notices, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {0, 0}}));
}

// A free stage that is not there is logged by the name asked for, and the
// title menu opens instead, whether the name came as the argument or from
// System.ini.
TEST_F(PlayerRun, MissingFreeStageIsLoggedByItsName) {
  const struct {
    const char* argument;
    const char* ini;
  } cases[] = {{"data\\stg4\\gone.stg4", "Direct3D=1\nWindowMode=1\nExit\n"},
               {"", "Direct3D=1\nWindowMode=1\nFreeStage=data\\stg4\\gone.stg4\nExit\n"}};
  env["ZANDREL_FRAMES"] = "3";
  for (const auto& c : cases) {
    std::ofstream(project / "System.ini", std::ios::binary) << c.ini;
    fs::remove(project / "frames.log");
    ASSERT_EQ(Run(c.argument), 0);
    const std::string report = Read("Report_Game.txt");
    EXPECT_NE(report.find(Sjis("「data\\stg4\\gone.stg4」の読み込みに失敗しました！")), std::string::npos) << report;
    const auto frames = FrameCrcs(Read("frames.log"));
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& [frame, sceneAndCrc] : frames) EXPECT_EQ(sceneAndCrc.rfind("title ", 0), 0u) << frame;
  }
}

// The Direct3D device's capabilities record in the report: every field in
// the order Direct3D 9 declares it, integers as eight hex digits and
// floating-point fields in fixed notation, the summary lines above it and the
// capability lines below it agreeing with the fields.
TEST_F(PlayerRun, ReportListsTheWholeCapabilitiesRecord) {
  constexpr bool F = true;  // a floating-point field
  const std::vector<std::pair<std::string, bool>> declared = {{"DeviceType", 0},
                                                              {"AdapterOrdinal", 0},
                                                              {"Caps", 0},
                                                              {"Caps2", 0},
                                                              {"Caps3", 0},
                                                              {"PresentationIntervals", 0},
                                                              {"CursorCaps", 0},
                                                              {"DevCaps", 0},
                                                              {"PrimitiveMiscCaps", 0},
                                                              {"RasterCaps", 0},
                                                              {"ZCmpCaps", 0},
                                                              {"SrcBlendCaps", 0},
                                                              {"DestBlendCaps", 0},
                                                              {"AlphaCmpCaps", 0},
                                                              {"ShadeCaps", 0},
                                                              {"TextureCaps", 0},
                                                              {"TextureFilterCaps", 0},
                                                              {"CubeTextureFilterCaps", 0},
                                                              {"VolumeTextureFilterCaps", 0},
                                                              {"TextureAddressCaps", 0},
                                                              {"VolumeTextureAddressCaps", 0},
                                                              {"LineCaps", 0},
                                                              {"MaxTextureWidth", 0},
                                                              {"MaxTextureHeight", 0},
                                                              {"MaxVolumeExtent", 0},
                                                              {"MaxTextureRepeat", 0},
                                                              {"MaxTextureAspectRatio", 0},
                                                              {"MaxAnisotropy", 0},
                                                              {"MaxVertexW", F},
                                                              {"GuardBandLeft", F},
                                                              {"GuardBandTop", F},
                                                              {"GuardBandRight", F},
                                                              {"GuardBandBottom", F},
                                                              {"ExtentsAdjust", F},
                                                              {"StencilCaps", 0},
                                                              {"FVFCaps", 0},
                                                              {"TextureOpCaps", 0},
                                                              {"MaxTextureBlendStages", 0},
                                                              {"MaxSimultaneousTextures", 0},
                                                              {"VertexProcessingCaps", 0},
                                                              {"MaxActiveLights", 0},
                                                              {"MaxUserClipPlanes", 0},
                                                              {"MaxVertexBlendMatrices", 0},
                                                              {"MaxVertexBlendMatrixIndex", 0},
                                                              {"MaxPointSize", F},
                                                              {"MaxPrimitiveCount", 0},
                                                              {"MaxVertexIndex", 0},
                                                              {"MaxStreams", 0},
                                                              {"MaxStreamStride", 0},
                                                              {"VertexShaderVersion", 0},
                                                              {"MaxVertexShaderConst", 0},
                                                              {"PixelShaderVersion", 0},
                                                              {"PixelShader1xMaxValue", F},
                                                              {"DevCaps2", 0},
                                                              {"MaxNpatchTessellationLevel", F},
                                                              {"Reserved5", 0},
                                                              {"MasterAdapterOrdinal", 0},
                                                              {"AdapterOrdinalInGroup", 0},
                                                              {"NumberOfAdaptersInGroup", 0},
                                                              {"DeclTypes", 0},
                                                              {"NumSimultaneousRTs", 0},
                                                              {"StretchRectFilterCaps", 0},
                                                              {"VS20Caps.Caps", 0},
                                                              {"VS20Caps.DynamicFlowControlDepth", 0},
                                                              {"VS20Caps.NumTemps", 0},
                                                              {"VS20Caps.StaticFlowControlDepth", 0},
                                                              {"PS20Caps.Caps", 0},
                                                              {"PS20Caps.DynamicFlowControlDepth", 0},
                                                              {"PS20Caps.NumTemps", 0},
                                                              {"PS20Caps.StaticFlowControlDepth", 0},
                                                              {"PS20Caps.NumInstructionSlots", 0},
                                                              {"VertexTextureFilterCaps", 0},
                                                              {"MaxVShaderInstructionsExecuted", 0},
                                                              {"MaxPShaderInstructionsExecuted", 0},
                                                              {"MaxVertexShader30InstructionSlots", 0},
                                                              {"MaxPixelShader30InstructionSlots", 0}};
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run(), 0);
  std::istringstream report(Read("Report_Game.txt"));
  std::vector<std::string> dump, below;
  int maxWidth = 0, maxHeight = 0, blendStages = 0, textures = 0;
  for (std::string line; std::getline(report, line);) {
    if (line.ends_with('\r')) line.pop_back();
    std::sscanf(line.c_str(), "TextureMaxSize : (%d,%d)", &maxWidth, &maxHeight);
    std::sscanf(line.c_str(), "TextureMaxBlend : (%d,%d)", &blendStages, &textures);
    if (line.starts_with("\t")) dump.push_back(line.substr(1));
    if (line.starts_with("D3DCAPS") || line.starts_with("D3DPTEXTURECAPS")) below.push_back(line);
  }
  ASSERT_EQ(dump.size(), declared.size());
  std::map<std::string, std::uint32_t> value;
  for (size_t i = 0; i < dump.size(); ++i) {
    const auto& [name, floating] = declared[i];
    ASSERT_TRUE(dump[i].starts_with(name + " : ")) << i << ": " << dump[i] << ", expected " << name;
    const std::string shown = dump[i].substr(name.size() + 3);
    const bool hex = shown.size() == 8 && shown.find_first_not_of("0123456789abcdef") == std::string::npos;
    const auto dot = shown.find('.');
    const bool fixed = dot != std::string::npos && shown.size() - dot == 7;
    EXPECT_EQ(floating ? fixed : hex, true) << dump[i];
    if (hex) value[name] = static_cast<std::uint32_t>(std::stoul(shown, nullptr, 16));
  }
  EXPECT_EQ(maxWidth, static_cast<int>(value["MaxTextureWidth"]));
  EXPECT_EQ(maxHeight, static_cast<int>(value["MaxTextureHeight"]));
  EXPECT_EQ(blendStages, static_cast<int>(value["MaxTextureBlendStages"]));
  EXPECT_EQ(textures, static_cast<int>(value["MaxSimultaneousTextures"]));
  std::vector<std::string> expected;
  if (value["Caps3"] & 0x20) expected.push_back("D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD");
  if (value["TextureCaps"] & 0x2) expected.push_back("D3DPTEXTURECAPS_POW2");
  if (value["TextureCaps"] & 0x20) expected.push_back("D3DPTEXTURECAPS_SQUAREONLY");
  if (value["Caps2"] & 0x20000000) expected.push_back("D3DCAPS2_DYNAMICTEXTURES");
  EXPECT_EQ(below, expected);
}

}  // namespace
}  // namespace e2e
