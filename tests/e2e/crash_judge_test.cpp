// Real crashes of the player (made by a library of the tests' own, preloaded)
// at moments where the judge of crashes could be held: each must end the
// player by its signal within seconds, never hang it nor pass for the
// window's or the display's loss, and keep its siginfo (a stack overflow's
// faulting address). A slow present while the X server takes no more clients
// is no loss either: the game plays on.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Sanitizers.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveWindowRun.h"

namespace e2e {
namespace {

// Within this a crash has ended the player by its signal: the judge may wait
// a second for the server, and a busy machine slows the end.
constexpr Millis kCrashEnd{10'000};

class CrashJudge : public LiveWindowRun {
 protected:
  void SetUp() override {
    LiveWindowRun::SetUp();
    // The build to try, when not this one (the build before a change, to see a test fail).
    if (const char* other = std::getenv("CRASH_JUDGE_PROGRAM")) program = other;
    env["LD_PRELOAD"] = CRASH_PRELOAD;
    env["CRASH_PRELOAD_WHEN"] = (project / "crash-now").string();
    // A sanitizer takes a crash for its own report; the player's handler is what is tried here.
    // The options the run already names, else this process's own (suppressions among them).
    for (const char* options : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* outer = std::getenv(options);
      std::string& named = env[options];
      if (named.empty() && outer) named = outer;
      named += (named.empty() ? "" : ":") + std::string("handle_segv=0:handle_sigbus=0");
    }
  }

  void MakeCrash(const char* how) { env["CRASH_PRELOAD_HOW"] = how; }
  // The preloaded library acts once the file is there.
  void Trigger() { std::ofstream(project / "crash-now") << "now\n"; }
  // Once the library has seen the file.
  bool TriggerSeen() {
    Trigger();
    return WaitUntil([&] { return fs::exists(project / "crash-now.armed"); });
  }

  // The player's end within kCrashEnd of now, as WaitExit tells it.
  int EndAfterCrash() { return WaitExit(kCrashEnd); }

  // Plays, and holds the main thread in a present (no event read, no
  // request sent); false when the present was never held.
  bool HoldAPresent() {
    MakeCrash("held-present");
    return StartAndPlay(60) && (Trigger(), WaitUntil([&] { return fs::exists(project / "crash-now.held"); }));
  }
  void LetTheHeldCallCrash() { std::ofstream(project / "crash-now.go") << "go\n"; }
  void DestroyTheWindow() {
    XDestroyWindow(x, GameWindow());
    XSync(x, False);
  }
  // Whether the report ends with the judgement, then the end's own line.
  bool ReportEndsWith(const std::string& judged, const std::string& told) {
    return EndsWith(Read("Report_Game.txt"), judged, told);
  }
  // How many of the report's lines (each ended by CR LF) read `line` whole.
  static long LinesReading(const std::string& report, const std::string& line) {
    std::istringstream lines(report);
    long count = 0;
    for (std::string read; std::getline(lines, read);) count += read == line + "\r" ? 1 : 0;
    return count;
  }
  static bool EndsWith(const std::string& report, const std::string& judged, const std::string& told) {
    return LastLine(report) == told && LastLine(report.substr(0, report.rfind(told))) == judged;
  }
};

constexpr int kCrashStatus = 128 + SIGSEGV;

// A thread of the player crashes as the game plays: inside the heap's
// output with the heap's lock held (one arena for all threads), or with
// every new connection to the server crashing too, as the judge's own way
// to the server may.
struct PlayingCrash {
  const char* how;
  const char* tunables;
};

void PrintTo(const PlayingCrash& crash, std::ostream* out) { *out << crash.how; }

class CrashWhilePlaying : public CrashJudge, public testing::WithParamInterface<PlayingCrash> {};

TEST_P(CrashWhilePlaying, EndsByItsSignalWithinSeconds) {
  MakeCrash(GetParam().how);
  env["GLIBC_TUNABLES"] = GetParam().tunables;
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
}

// The third: the fault goes away while it is judged (the page made usable
// by then), and must not be run again as if it had not been.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashWhilePlaying,
                         testing::Values(PlayingCrash{"heap", "glibc.malloc.arena_max=1"}, PlayingCrash{"judge", ""},
                                         PlayingCrash{"page-comes-back", ""}),
                         [](const auto& info) {
                           std::string name = info.param.how;
                           std::erase(name, '-');
                           return name;
                         });

// A thread crashes while the start waits for an X server that has not come
// yet: no display was opened, so no loss can be behind the crash.
TEST_F(CrashJudge, ACrashWhileTheStartWaitsForItsServerEndsByItsSignal) {
  MakeCrash("plain");
  env.erase("SDL_VIDEODRIVER");
  env["DISPLAY"] = UnservedDisplay();
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    return Read("Report_Game.txt").find("the start waits for its server") != std::string::npos;
  })) << Read("Report_Game.txt");
  Trigger();
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
}

// A crash inside a try to open a display whose server has not come yet, in
// the connect that fails, on the trying thread or on another as it fails:
// no connection to the display stood, so no loss can be behind the crash.
class CrashInAFailedOpening : public CrashJudge, public testing::WithParamInterface<const char*> {};

TEST_P(CrashInAFailedOpening, EndsByItsSignal) {
  MakeCrash(GetParam());
  env.erase("SDL_VIDEODRIVER");
  env["DISPLAY"] = UnservedDisplay();
  Trigger();
  Start();
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Threads, CrashInAFailedOpening, testing::Values("failed-connect", "failed-connect-other"),
                         [](const auto& info) {
                           return std::string(info.param) == "failed-connect" ? "SameThread" : "AnotherThread";
                         });

// One thread of the player followed (ptrace) from its id on, every signal let
// through: the crash signals delivered to it, in order, and its end.
class FollowedThread {
 public:
  // False where this system lets no process follow its child.
  bool Seize(pid_t thread) {
    m_thread = thread;
    return ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) == 0;
  }
  // The thread's wait status once it has ended within `limit`, else -1.
  int FollowToItsEnd(Millis limit) {
    for (const auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
      int raw = 0;
      const pid_t got = waitpid(m_thread, &raw, __WALL | WNOHANG);
      if (got < 0) return -1;
      if (got == 0) {
        std::this_thread::sleep_for(Millis(5));
      } else if (WIFEXITED(raw) || WIFSIGNALED(raw)) {
        return raw;
      } else if (WIFSTOPPED(raw)) {
        LetThrough(raw);
      }
    }
    return -1;
  }
  const std::vector<siginfo_t>& Crashes() const { return m_crashes; }
  // A wait status as the tests tell an end: the exit status, 128 + the signal, or -1 for none.
  static int StatusOf(int raw) {
    if (raw == -1) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

 private:
  // A signal on its way is noted and delivered; an event stop (a group
  // stop, told with the event in the status's high bits) delivers nothing.
  void LetThrough(int raw) {
    const int signal = (raw >> 16) == 0 ? WSTOPSIG(raw) : 0;
    siginfo_t info{};
    if (signal == SIGSEGV && ptrace(PTRACE_GETSIGINFO, m_thread, nullptr, &info) == 0) m_crashes.push_back(info);
    ptrace(PTRACE_CONT, m_thread, nullptr, signal);
  }

  pid_t m_thread = 0;
  std::vector<siginfo_t> m_crashes;
};

struct Overflow {
  const char* how;
  const char* thread;
};

void PrintTo(const Overflow& overflow, std::ostream* out) { *out << overflow.thread; }

class StackOverflow : public CrashJudge, public testing::WithParamInterface<Overflow> {};

// A thread of the player overflows its stack: the crash that ends the player
// is the fault itself, its address kept (as a core then tells it), not the
// kernel's own SIGSEGV for a handler it could not run, which tells none.
TEST_P(StackOverflow, EndsByItsSignalTellingTheFaultingAddress) {
  MakeCrash(GetParam().how);
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(project / "crash-now.tid"); })) << Read("Report_Game.txt");
  const pid_t thread = std::stoi(Read("crash-now.tid"));
  FollowedThread followed;
  if (!followed.Seize(thread)) GTEST_SKIP() << "this system lets no process follow its child (ptrace)";
  std::ofstream(project / "crash-now.go") << "go\n";
  const int end = followed.FollowToItsEnd(kCrashEnd * testsupport::kSanitizerSlowdown);
  // The main thread's end, waited for as it was followed, is the process's own.
  const bool mainThread = thread == child;
  if (mainThread && end != -1) child = 0;
  EXPECT_EQ(mainThread ? FollowedThread::StatusOf(end) : EndAfterCrash(), kCrashStatus)
      << Read("Report_Game.txt") << Read("stderr.txt");
  const std::vector<siginfo_t>& crashes = followed.Crashes();
  ASSERT_FALSE(crashes.empty());
  EXPECT_GT(crashes.front().si_code, 0) << "the overflow is a fault the kernel tells";
  EXPECT_EQ(crashes.back().si_code, crashes.front().si_code) << "the last SIGSEGV is not the fault's";
  EXPECT_EQ(crashes.back().si_addr, crashes.front().si_addr) << "the last SIGSEGV does not tell the faulting address";
}

INSTANTIATE_TEST_SUITE_P(Threads, StackOverflow,
                         testing::Values(Overflow{"overflow-present", "MainThread"},
                                         Overflow{"overflow-frame-log", "DrawingThread"}),
                         [](const auto& info) { return std::string(info.param.thread); });

// The server held for far longer than a crash may wait, by another client's
// grab or stopped: a crash 0.3 s into it still ends the player by its
// signal, the server held throughout.
TEST_F(CrashJudge, ACrashWhileTheServerIsHeldEndsByItsSignalWithinSeconds) {
  MakeCrash("plain");
  for (const bool grabbed : {true, false}) {
    SCOPED_TRACE(grabbed ? "another client's grab" : "the server stopped");
    fs::remove(project / "crash-now");
    ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
    int end = -1;
    if (grabbed) {
      XGrabServer(x);
      XSync(x, False);
    }
    {
      std::optional<HeldXServer> stopped;
      if (!grabbed) stopped.emplace(server);
      std::this_thread::sleep_for(Millis(300));
      Trigger();
      end = EndAfterCrash();
    }
    XUngrabServer(x);
    XSync(x, False);
    EXPECT_EQ(end, kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
  }
}

// The player destroys its own window at its close and crashes right after:
// the window's end is its own doing, not another program's.
TEST_F(CrashJudge, ACrashRightAfterThePlayerDestroyedItsWindowIsNoOtherProgramsDoing) {
  MakeCrash("after-destroy");
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  Trigger();
  kill(child, SIGTERM);
  EXPECT_EQ(EndAfterCrash(), kCrashStatus) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_EQ(Read("Report_Game.txt").find("destroyed by another program"), std::string::npos) << Read("Report_Game.txt");
}

// An X server that takes no more clients (its slots all taken by another
// program) while one present takes 1.5 s: the judge of long presents finds
// no loss, and the game plays on.
TEST_F(CrashJudge, ASlowPresentWhileTheServerTakesNoMoreClientsPlaysOn) {
  CloseConnection();
  XServer full(kScreenWidth, kScreenHeight, {"-maxclients", "64"});
  ShowOnXServer(env, full.Name());
  MakeCrash("slow-present");
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  std::vector<Display*> slots;
  for (Display* slot; slots.size() < 256 && (slot = XOpenDisplay(full.Name().c_str()));) slots.push_back(slot);
  Trigger();
  std::this_thread::sleep_for(Millis(4000) * testsupport::kSanitizerSlowdown);
  const bool playing = FramesGoOn(30);
  for (Display* slot : slots) XCloseDisplay(slot);
  ASSERT_TRUE(playing) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_EQ(Close(), 0) << Read("Report_Game.txt");
}

// A second start of the player, in a folder of its own, whose double-start
// question the test answers.
class SecondStart {
 public:
  SecondStart(std::map<std::string, std::string> env, const std::string& program) {
    fs::remove_all(m_folder.Path());
    fs::copy(SAMPLE_PROJECT_DIR, m_folder.Path(), fs::copy_options::recursive);
    env["CRASH_PRELOAD_WHEN"] = (m_folder / "crash-now").string();
    env["ZANDREL_TRACE"] = (m_folder / "trace.txt").string();
    env["ZANDREL_FRAME_LOG"] = (m_folder / "frames.log").string();
    m_pid = testsupport::StartProgram(program, "", m_folder.Path(), env, m_folder / "stderr.txt");
  }
  ~SecondStart() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  SecondStart(const SecondStart&) = delete;
  SecondStart& operator=(const SecondStart&) = delete;

  pid_t Pid() const { return m_pid; }
  const TempDir& Folder() const { return m_folder; }
  std::string Report() const { return m_folder.Read("Report_Game.txt"); }
  bool Asks() const { return m_folder.Read("trace.txt").find("Dialog shown: 二重起動") != std::string::npos; }
  // True once `reached` holds, within the player's deadline.
  template <typename Reached>
  static bool WaitUntil(Reached reached) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(Millis(20)))
      if (reached()) return true;
    return false;
  }
  bool Plays() const {
    const std::string frames = m_folder.Read("frames.log");
    return std::count(frames.begin(), frames.end(), '\n') >= 30;
  }
  // Its exit status once it has ended within `limit`, else -1.
  int End(Millis limit) {
    const int status = testsupport::WaitProgramWithin(m_pid, limit * testsupport::kSanitizerSlowdown);
    if (status != -1) m_pid = 0;
    return status;
  }

 private:
  TempDir m_folder;
  pid_t m_pid = 0;
};

// The question of a second start, answered Yes, ends the running copy, and
// the question's window becomes the second start's game window: a crash
// judged the loss of that window tells the game window's loss, not a box's.
TEST_F(CrashJudge, ALossOfAWindowThatWasTheQuestionsIsToldAsTheGameWindows) {
  RunUnscripted();
  Start();  // the running copy, which makes no crash
  ASSERT_TRUE(WaitUntil([&] { return Frames() > 0; })) << Read("Report_Game.txt");
  MakeCrash("held-present");
  SecondStart second(env, program);
  ASSERT_TRUE(WaitUntil([&] { return second.Asks(); })) << second.Report();
  // With no window manager the question gives itself the keyboard.
  ASSERT_TRUE(WaitUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    const Window question = FindWindowOfProcess(x, second.Pid());
    return question && focus > PointerRoot && TopLevelOf(x, focus) == TopLevelOf(x, question);
  }));
  Tap(XK_y);
  EXPECT_EQ(WaitExit(), 0) << Read("Report_Game.txt");
  ASSERT_TRUE(SecondStart::WaitUntil([&] { return second.Plays(); })) << second.Report();
  std::ofstream(second.Folder() / "crash-now") << "now\n";
  ASSERT_TRUE(SecondStart::WaitUntil([&] { return fs::exists(second.Folder() / "crash-now.held"); }));
  XDestroyWindow(x, FindWindowOfProcess(x, second.Pid()));
  XSync(x, False);
  std::ofstream(second.Folder() / "crash-now.go") << "go\n";
  EXPECT_EQ(second.End(kCrashEnd), 0) << second.Report();
  EXPECT_TRUE(EndsWith(second.Report(), "a crash (SIGSEGV) is judged the window's loss: the X server says it is gone",
                       "the game window was destroyed by another program: the player closes"))
      << second.Report();
}

// A crash behind which another program's harm is found ends the player as
// that harm does, quietly, the log saying which signal was judged and why:
// the window destroyed (0, as its close), the X server gone (1).
TEST_F(CrashJudge, ACrashAfterAnotherProgramDestroyedTheWindowEndsAsItsCloseSayingWhy) {
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  DestroyTheWindow();
  LetTheHeldCallCrash();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the window's loss: the X server says it is gone",
                             "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

TEST_F(CrashJudge, ACrashAfterTheServerEndedEndsAsTheDisplaysLossSayingWhy) {
  CloseConnection();
  XServer own;
  ShowOnXServer(env, own.Name());
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  own.Stop();
  LetTheHeldCallCrash();
  EXPECT_EQ(EndAfterCrash(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the display's loss: its connection is cut",
                             "the connection to the X display is lost: the player ends"))
      << Read("Report_Game.txt");
}

// A display number far above the lowest free ones that the other tests'
// servers take, so that none of them takes it while it stands free.
std::string DisplayNoOtherTestTakes() {
  for (int number = 500 + getpid() % 400;; ++number)
    if (!fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) return ":" + std::to_string(number);
}

// The server gone, another takes its display's number (as the next server
// started takes the lowest free one) before the player, which had not yet
// made its window, crashes: the display is still lost, though a server
// listens where the player's did.
TEST_F(CrashJudge, ACrashAfterAnotherServerTookTheDisplayEndsAsTheDisplaysLossSayingWhy) {
  CloseConnection();
  const std::string display = DisplayNoOtherTestTakes();
  XServer own(kScreenWidth, kScreenHeight, {display});
  ASSERT_EQ(own.Name(), display);
  ShowOnXServer(env, display);
  MakeCrash("held-create");
  Trigger();
  Start();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(project / "crash-now.held"); })) << Read("Report_Game.txt");
  own.Stop();
  const XServer successor(kScreenWidth, kScreenHeight, {display});
  ASSERT_EQ(successor.Name(), display);
  LetTheHeldCallCrash();
  EXPECT_EQ(EndAfterCrash(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the display's loss: another X server has taken its place",
                             "the connection to the X display is lost: the player ends"))
      << Read("Report_Game.txt");
}

// A try to open the display has connected to its server, which ends before
// the crash: the display is lost. Its number is one that no other test's
// server takes as it stands free, which would be judged another reason.
TEST_F(CrashJudge, ACrashAfterTheServerEndedInTheDisplaysOpeningEndsAsItsLoss) {
  CloseConnection();
  const std::string display = DisplayNoOtherTestTakes();
  XServer own(kScreenWidth, kScreenHeight, {display});
  ASSERT_EQ(own.Name(), display);
  ShowOnXServer(env, display);
  env.erase("SDL_VIDEODRIVER");  // the start's own tries
  MakeCrash("held-connect");
  Trigger();
  Start();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(project / "crash-now.held"); })) << Read("Report_Game.txt");
  own.Stop();
  LetTheHeldCallCrash();
  EXPECT_EQ(EndAfterCrash(), 1) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith("a crash (SIGSEGV) is judged the display's loss: its server takes no connections",
                             "the connection to the X display is lost: the player ends"))
      << Read("Report_Game.txt");
}

// The player crashes inside the report's writing of the window's loss, the
// log's lock held: the judge's own lines take no lock.
TEST_F(CrashJudge, ACrashWritingTheWindowsLossToTheLogEndsAsItsCloseSayingWhy) {
  MakeCrash("log");
  env["CRASH_PRELOAD_TEXT"] = "destroyed by another program";
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  ASSERT_TRUE(TriggerSeen());
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(
      ReportEndsWith("a crash (SIGSEGV) is judged the window's loss: another program's destruction of it was seen",
                     "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

// A line of the report is being written (the window's loss) as a crash is
// judged: the judge's lines, through a descriptor of their own, and that
// line all stay whole.
TEST_F(CrashJudge, AReportLineWrittenAsACrashIsJudgedKeepsBothWhole) {
  MakeCrash("log-held");
  env["CRASH_PRELOAD_TEXT"] = "destroyed by another program";
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  ASSERT_TRUE(TriggerSeen());
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  const std::string report = Read("Report_Game.txt");
  EXPECT_EQ(LinesReading(report,
                         "a crash (SIGSEGV) is judged the window's loss: another program's destruction of it was seen"),
            1)
      << report;
  // The report's own line and the judge's end line.
  EXPECT_EQ(LinesReading(report, "the game window was destroyed by another program: the player closes"), 2) << report;
}

// No present asks the server first whether the window stands: one into a
// window destroyed just before, held for good, is judged after a second.
TEST_F(CrashJudge, APresentHeldAfterAnotherProgramDestroyedTheWindowEndsAsItsCloseSayingWhy) {
  ASSERT_TRUE(HoldAPresent()) << Read("Report_Game.txt");
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(
      ReportEndsWith("a present under way for over a second is judged the window's loss: the X server says it is gone",
                     "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

// Nor does the renderer's making, which another program may overtake:
// one into a window destroyed just before, held for good, is judged after a second.
TEST_F(CrashJudge, ARendererMadeAfterAnotherProgramDestroyedTheWindowEndsAsItsCloseSayingWhy) {
  MakeCrash("held-renderer");
  Trigger();
  Start();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(project / "crash-now.held"); })) << Read("Report_Game.txt");
  DestroyTheWindow();
  EXPECT_EQ(EndAfterCrash(), 0) << Read("Report_Game.txt") << Read("stderr.txt");
  EXPECT_TRUE(ReportEndsWith(
      "the renderer's making under way for over a second is judged the window's loss: the X server says it is gone",
      "the game window was destroyed by another program: the player closes"))
      << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
