// Two copies started at once in a real X server (Xvfb): the second asks
// whether to end the first while the first is still starting, and the first
// copy's game window comes up after the question. The question stays in
// front, with the focus, rather than hidden under the game; answered, it
// leaves the running copy as it found it, whatever PID namespace either
// runs in, never handing the focus to another user's game; destroyed by
// another program, it is answered as its close is.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "GuardProbe.h"
#include "library/util/Text.h"
#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class DoubleStartFront : public LiveXRun {
 protected:
  // A copy started after the first, in a folder of its own with its own
  // trace, under the same runtime folder, to ask the double-start question.
  struct AskingCopy {
    testsupport::TempDir folder;
    pid_t pid = 0;
  };

  void TearDown() override {
    EndOutright(m_second);
    EndOutright(m_third);
    LiveXRun::TearDown();
  }
  static void EndOutright(AskingCopy& copy) {
    if (copy.pid <= 0) return;
    kill(copy.pid, SIGKILL);
    waitpid(copy.pid, nullptr, 0);
    copy.pid = 0;
  }

  // The first copy stops at start-up where it reads the system data, until
  // the test hands it over: its window is made but not yet shown.
  void HoldFirstCopyAtStartUp() {
    const fs::path systemData = project / "data" / "System.dat";
    m_systemData = Read("data/System.dat");
    fs::remove(systemData);
    ASSERT_EQ(mkfifo(systemData.c_str(), 0600), 0);
    // Its open waits as on a share that does not answer (elsewhere the player
    // refuses a FIFO at once).
    env["ZANDREL_FAIL"] = "hang:data\\System.dat";
  }
  void ReleaseFirstCopy() {
    const int fifo = open((project / "data" / "System.dat").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    EXPECT_EQ(write(fifo, m_systemData.data(), m_systemData.size()), static_cast<ssize_t>(m_systemData.size()));
    close(fifo);
  }

  // The trace of a copy before it goes first: its question shown is no sign of this one's.
  void StartAskingCopy(AskingCopy& copy) {
    fs::remove(copy.folder / "trace.txt");
    fs::remove(copy.folder / "Report_Game.txt");
    auto copyEnv = env;
    copyEnv["ZANDREL_TRACE"] = (copy.folder / "trace.txt").string();
    copyEnv.erase("ZANDREL_FRAME_LOG");
    copyEnv.erase("ZANDREL_FAIL");
    copy.pid = testsupport::StartProgram(program, "", copy.folder.Path(), copyEnv);
  }
  // The copy's exit status once it has ended within `limit`, else -1.
  static int ExitOf(AskingCopy& copy, Millis limit) {
    const int status = testsupport::WaitProgramWithin(copy.pid, limit * testsupport::kSanitizerSlowdown);
    if (status != -1) copy.pid = 0;
    return status;
  }
  static std::string ReportOf(const AskingCopy& copy) { return copy.folder.Read("Report_Game.txt"); }
  bool FirstCopyHoldsTheGuard() { return GuardHolder(runtime.Path()) == child; }
  // A script that starts the player in a PID namespace of its own, ended with the script.
  std::string InAPidNamespace() {
    const fs::path script = m_scripts / "in-a-pid-namespace";
    std::ofstream(script) << "#!/bin/sh\nexec unshare -p -f --mount-proc --kill-child '" << ZANDREL_PROGRAM << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  // The focus on no window, as where the one that had it has gone: at its
  // end the question can only hand it to the running copy's game window.
  // Where no window manager runs, SDL gives a window the focus just after it
  // is shown: the focus is taken from `shown` once it has it, not before.
  void FocusOnNoWindowOnceItHas(Window shown) {
    ASSERT_TRUE(WaitUntil([&] { return HasTheFocus(shown); })) << "the window shown never took the focus";
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
  }
  // Whether the focus is in that window (or a window of its own below it).
  bool HasTheFocus(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return window && focus > PointerRoot && TopLevelOf(x, focus) == TopLevelOf(x, window);
  }
  static bool QuestionShown(const AskingCopy& copy) {
    return copy.folder.Read("trace.txt").find("Dialog shown: 二重起動") != std::string::npos;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes{};
    return window && XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
  }
  bool GameWindowShown() { return Viewable(GameWindow()); }
  // Whether the copy's question is shown and has the focus.
  bool QuestionFocused(const AskingCopy& copy) {
    const Window question = copy.pid > 0 ? FindWindowOfProcess(x, copy.pid) : 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return Viewable(question) && focus > PointerRoot && TopLevelOf(x, focus) == TopLevelOf(x, question);
  }
  // Whether the question's window stands above the game window and has the focus.
  bool QuestionInFront() {
    const Window question = FindWindowOfProcess(x, m_second.pid), game = GameWindow();
    if (!question || !game || !QuestionFocused(m_second)) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) || !children) return false;
    const std::vector<Window> stack(children, children + count);  // bottom first
    XFree(children);
    const auto place = [&](Window window) { return std::find(stack.begin(), stack.end(), TopLevelOf(x, window)); };
    return place(question) > place(game);
  }
  // Whether the window manager has taken the game window in (its WM_STATE set).
  bool GameWindowManaged() {
    const Window game = GameWindow();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom state = XInternAtom(x, "WM_STATE", False);
    const bool managed =
        game &&
        XGetWindowProperty(x, game, state, 0, 2, False, state, &type, &format, &items, &after, &data) == Success &&
        items > 0;
    if (data) XFree(data);
    return managed;
  }

  // True once `reached` holds, within the player's deadline, whatever runs:
  // unlike WaitUntil it never reaps the first copy.
  template <typename Reached>
  static bool Eventually(Reached reached) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(Millis(20)))
      if (reached()) return true;
    return false;
  }
  // How many of the asking copies run a game (started, and not ended) once
  // things have settled: the same count, not none, at two looks two seconds
  // apart. A copy closed in order lets go of the guard before its process
  // has ended, which under a sanitizer's exit takes a while: it is not taken
  // for a second game at one look. Frames are no sign: a game without the
  // focus stands still.
  int CopiesPlayingOnceSettled() {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline * testsupport::kSanitizerSlowdown;
    const auto plays = [](AskingCopy& copy) {
      return ExitOf(copy, Millis(0)) == -1 && copy.pid > 0 &&
             copy.folder.Read("trace.txt").find("\nscene ") != std::string::npos;
    };
    int playing = -1;
    for (int looks = 0; looks < 2 && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(Millis(2000));
      const int now = plays(m_second) + plays(m_third);
      looks = now == 0 ? 0 : now == playing ? looks + 1 : 1;  // none yet: one may still be starting
      playing = now;
    }
    return playing;
  }
  AskingCopy m_second, m_third;
  std::string m_systemData;
  testsupport::TempDir m_scripts;
};

TEST_F(DoubleStartFront, QuestionStaysInFrontOfAGameWindowShownAfterIt) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  for (const bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    if (windowManager) {
      ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
    }
    UseSampleProject();
    HoldFirstCopyAtStartUp();
    Start();
    // The first copy holds the single-instance guard (it answers there) before it reads its data.
    ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheGuard(); }, kPlayerDeadline));
    StartAskingCopy(m_second);
    ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second); }, kPlayerDeadline)) << Read("Report_Game.txt");
    ReleaseFirstCopy();
    ASSERT_TRUE(WaitUntil([this] { return GameWindowShown(); }, kPlayerDeadline)) << Read("Report_Game.txt");
    EXPECT_TRUE(WaitUntil([this] { return QuestionInFront(); }));
    kill(m_second.pid, SIGTERM);
    EXPECT_NE(ExitOf(m_second, kPlayerDeadline), -1);
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(WaitExit(kPlayerDeadline), 0);
  }
}

// Two starts as a double-click gives them, 0.05 to 0.4 s apart, the first
// copy's window mapped before or after the question's: the question stands
// above it with the focus every time, whatever the window manager. With none,
// which hands the focus on to nothing, a No gives the focus back to the
// running copy, which goes on drawing and hearing its keys.
TEST_F(DoubleStartFront, QuestionOfADoubleClickStandsInFrontAndANoLeavesTheRunningCopyAsItWas) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  for (const char* windowManager : {"", "openbox", "twm"}) {
    if (*windowManager) {
      ASSERT_TRUE(server.StartWindowManager(windowManager)) << windowManager << " does not start";
    }
    for (const int apart : {50, 150, 400}) {
      SCOPED_TRACE(std::string(*windowManager ? windowManager : "no window manager") + ", starts " +
                   std::to_string(apart) + " ms apart");
      Start();
      // Apart from the first copy's guard: a copy slowed down (a sanitizer) may
      // not reach it within 50 ms of its start, and the second would then run.
      ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheGuard(); })) << Read("Report_Game.txt");
      std::this_thread::sleep_for(Millis(apart));
      StartAskingCopy(m_second);
      ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second); })) << ReportOf(m_second);
      ASSERT_TRUE(WaitUntil([this] { return GameWindowShown(); })) << Read("Report_Game.txt");
      EXPECT_TRUE(WaitUntil([this] { return QuestionInFront(); }));
      Tap(XK_n);
      EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
      if (!*windowManager) {
        EXPECT_TRUE(FramesGoOn()) << "the running copy draws no frame";
        Tap(XK_Escape);
        EXPECT_EQ(WaitExit(), 0) << "the running copy does not hear Escape";
      }
      if (Running()) {
        ASSERT_TRUE(RequestClose());
      }
      EXPECT_EQ(WaitExit(), 0);
    }
  }
}

// Another program destroys the question's window (as `xdotool windowclose`
// does): the question is answered as its close is, No, and the copy ends at
// once with 0, having told the X errors about the window gone a few times,
// not at every turn; the running copy plays on.
TEST_F(DoubleStartFront, AQuestionWhoseWindowAnotherProgramDestroysIsAnsweredNo) {
  env.erase("ZANDREL_FRAMES");
  env.erase("ZANDREL_INPUT");
  Start();
  ASSERT_TRUE(WaitUntil([this] { return Frames() > 0; })) << Read("Report_Game.txt");
  StartAskingCopy(m_second);
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second); })) << ReportOf(m_second);
  const Window question = FindWindowOfProcess(x, m_second.pid);
  ASSERT_NE(question, 0u);
  XDestroyWindow(x, question);
  XSync(x, False);
  EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
  const std::string report = ReportOf(m_second);
  EXPECT_LE(Count(report, "X error"), 5) << report;
  EXPECT_NE(report.find("the window of a box was destroyed by another program"), std::string::npos) << report;
  EXPECT_TRUE(FramesGoOn()) << "the running copy plays on";
}

// The desktop closes the question's window (its close box, `wmctrl -ic`):
// the start ends with 0 as at a No, the log naming the step it ended at, and
// the running copy plays on.
TEST_F(DoubleStartFront, AQuestionClosedByTheDesktopEndsTheStartAtItsStep) {
  RunUnscripted();
  Start();
  ASSERT_TRUE(WaitUntil([this] { return Frames() > 0; })) << Read("Report_Game.txt");
  StartAskingCopy(m_second);
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second); })) << ReportOf(m_second);
  ASSERT_TRUE(RequestClose(FindWindowOfProcess(x, m_second.pid)));
  EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
  EXPECT_NE(ReportOf(m_second).find("a close ended the start at the double-start question"), std::string::npos)
      << ReportOf(m_second);
  EXPECT_TRUE(FramesGoOn()) << "the running copy plays on";
}

// The running copy held at start-up (as a slow share holds it) from the
// moment it holds the guard until the second start's question is up and
// focused, then let go: its game window comes up under the question, and
// whatever the window manager does with it, the n typed then answers the
// question.
TEST_F(DoubleStartFront, ANoTypedAfterTheRunningCopyResumesAnswersTheQuestion) {
  RunUnscripted();
  for (const char* windowManager : {"fluxbox", "openbox"}) {
    SCOPED_TRACE(windowManager);
    ASSERT_TRUE(server.StartWindowManager(windowManager)) << windowManager << " does not start";
    UseSampleProject();
    HoldFirstCopyAtStartUp();
    Start();
    ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheGuard(); })) << Read("Report_Game.txt");
    StartAskingCopy(m_second);
    ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second) && QuestionFocused(m_second); }))
        << ReportOf(m_second);
    ReleaseFirstCopy();
    ASSERT_TRUE(WaitUntil([this] { return GameWindowShown() && GameWindowManaged(); })) << Read("Report_Game.txt");
    // The window manager may focus the game window as it maps it; the question takes the keyboard back.
    ASSERT_TRUE(WaitUntil([this] { return QuestionFocused(m_second); }))
        << "the question does not take the keyboard back";
    Tap(XK_n);
    EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
    EndOutright(m_second);
    ASSERT_TRUE(RequestClose());
    EXPECT_EQ(WaitExit(), 0);
  }
}

// No window manager, three starts 50 ms apart, n typed to each question in
// turn: both asking copies end, and the keyboard comes back to the running
// copy, which draws on and hears Escape.
TEST_F(DoubleStartFront, ThreeStartsAndTwoNosLeaveTheRunningCopyItsKeyboard) {
  RunUnscripted();
  Start();
  ASSERT_TRUE(WaitUntil([this] { return FirstCopyHoldsTheGuard(); })) << Read("Report_Game.txt");
  std::this_thread::sleep_for(Millis(50));
  StartAskingCopy(m_second);
  std::this_thread::sleep_for(Millis(50));
  StartAskingCopy(m_third);
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second) && QuestionShown(m_third); }));
  for (int no = 1; no <= 2; ++no) {
    SCOPED_TRACE("No " + std::to_string(no));
    AskingCopy* asked = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      for (AskingCopy* copy : {&m_second, &m_third})
        if (QuestionFocused(*copy)) asked = copy;
      return asked != nullptr;
    })) << "no question has the keyboard";
    Tap(XK_n);
    EXPECT_EQ(ExitOf(*asked, kPlayerDeadline), 0) << ReportOf(*asked);
  }
  EXPECT_TRUE(FramesGoOn()) << "the running copy draws no frame";
  Tap(XK_Escape);
  EXPECT_EQ(WaitExit(), 0) << "the running copy does not hear Escape";
}

// Two starts asking about the running copy A, each answered with a typed y,
// a second apart: the first Yes closes A, and what A leaves behind must not
// pass for no copy at the second: A not yet reaped by its parent (this
// test, which leaves it a zombie), or the guard's socket left behind by a
// copy killed before A came. One copy plays at the end, never two. The
// runtime folder is missing, as where the builds before had no lock file.
TEST_F(DoubleStartFront, TwoYesesASecondApartLeaveOneCopyPlaying) {
  RunUnscripted();
  env["ZANDREL_RUNTIME_DIR"] = (runtime / "gone").string();
  for (const bool killedBefore : {false, true}) {
    SCOPED_TRACE(killedBefore ? "a socket left by a copy killed before" : "the closed copy not reaped");
    if (killedBefore) {
      Start();
      // The copy takes the lock before it binds the socket; by its first frame it has both.
      ASSERT_TRUE(WaitUntil([this] { return GuardHolder(runtime / "gone") == child && Frames() > 0; }))
          << Read("Report_Game.txt");
      kill(child, SIGKILL);
      WaitExit();
      ASSERT_TRUE(fs::exists(GuardFolder(runtime / "gone") / "socket"));
    }
    Start();
    ASSERT_TRUE(WaitUntil([this] { return Frames() >= 30; })) << Read("Report_Game.txt");
    for (AskingCopy* copy : {&m_second, &m_third}) {
      fs::remove_all(copy->folder.Path());
      fs::copy(SAMPLE_PROJECT_DIR, copy->folder.Path(), fs::copy_options::recursive);
      StartAskingCopy(*copy);
    }
    ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second) && QuestionShown(m_third); }));
    const pid_t a = std::exchange(child, 0);  // left unreaped from here on
    for (AskingCopy* copy : {&m_second, &m_third}) {
      // As the person clicks the question, then types y.
      XSetInputFocus(x, FindWindowOfProcess(x, copy->pid), RevertToParent, CurrentTime);
      ASSERT_TRUE(Eventually([&] { return QuestionFocused(*copy); })) << ReportOf(*copy);
      Tap(XK_y);
      std::this_thread::sleep_for(Millis(1000));
    }
    const int playing = CopiesPlayingOnceSettled();
    EXPECT_EQ(playing, 1) << ReportOf(m_second) << "\n----\n" << ReportOf(m_third);
    kill(a, SIGKILL);
    waitpid(a, nullptr, 0);
    EndOutright(m_second);
    EndOutright(m_third);
  }
}

// A copy playing in a PID namespace of its own, where its id is another
// than the one the start reads from the guard, and no window manager: a No
// hands the focus (on no window before the question) to that copy's game
// window, which hears Escape.
TEST_F(DoubleStartFront, ANoHandsTheFocusBackToACopyInAPidNamespaceOfItsOwn) {
  if (getuid() != 0) GTEST_SKIP() << "only root can make a PID namespace with unshare";
  RunUnscripted();
  program = InAPidNamespace();
  Start();
  program = ZANDREL_PROGRAM;
  // The copy is the first process of its namespace: its window is named with id 1.
  Window game = 0;
  if (!WaitUntil([&] { return Frames() > 0 && Viewable(game = FindWindowOfProcess(x, 1)); }))
    GTEST_SKIP() << "unshare cannot start the player here\n" << Read("Report_Game.txt");
  ASSERT_NO_FATAL_FAILURE(FocusOnNoWindowOnceItHas(game));
  StartAskingCopy(m_second);
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second) && QuestionFocused(m_second); })) << ReportOf(m_second);
  Tap(XK_n);
  EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
  EXPECT_TRUE(WaitUntil([&] { return HasTheFocus(game); })) << "the focus is not on the running copy's game window";
  Tap(XK_Escape);
  EXPECT_EQ(WaitExit(), 0) << "the running copy does not hear Escape";
}

// Another user's copy on the same display, shown over the user's, and a
// start in a PID namespace of its own answered No with no window manager,
// the focus on no window before its question: the focus goes to the user's
// copy, never to the other user's game.
TEST_F(DoubleStartFront, ANoFromAPidNamespaceNeverHandsTheFocusToAnotherUsersGame) {
  if (getuid() != 0) GTEST_SKIP() << "only root can run a copy as another user and make a PID namespace";
  RunUnscripted();
  Start();
  ASSERT_TRUE(WaitUntil([this] { return Frames() > 0 && Viewable(GameWindow()); })) << Read("Report_Game.txt");
  testsupport::TempDir theirs, theirRuntime;
  fs::remove_all(theirs.Path());
  fs::copy(SAMPLE_PROJECT_DIR, theirs.Path(), fs::copy_options::recursive);
  for (const fs::path& folder : {theirs.Path(), theirRuntime.Path()})
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + folder.string() + "'").c_str()), 0);
  auto theirEnv = env;
  theirEnv["ZANDREL_RUNTIME_DIR"] = theirRuntime.Path().string();
  theirEnv["ZANDREL_FRAME_LOG"] = (theirs / "frames.log").string();
  theirEnv["ZANDREL_TRACE"] = (theirs / "trace.txt").string();
  theirEnv["HOME"] = theirs.Path().string();
  const fs::path asThem = m_scripts / "as-another-user";
  std::ofstream(asThem) << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '" << ZANDREL_PROGRAM
                        << "'\n";
  fs::permissions(asThem, fs::perms::owner_all);
  AskingCopy other;
  other.pid = testsupport::StartProgram(asThem.string(), "", theirs.Path(), theirEnv);
  const auto theirGame = [&] { return FindWindowOfProcess(x, other.pid); };
  ASSERT_TRUE(WaitUntil([&] { return Viewable(theirGame()); })) << theirs.Read("Report_Game.txt");
  ASSERT_NO_FATAL_FAILURE(FocusOnNoWindowOnceItHas(theirGame()));
  program = InAPidNamespace();
  StartAskingCopy(m_second);
  program = ZANDREL_PROGRAM;
  // The start is the first process of its namespace: its question's window is named with id 1.
  ASSERT_TRUE(WaitUntil([this] { return QuestionShown(m_second) && HasTheFocus(FindWindowOfProcess(x, 1)); }))
      << ReportOf(m_second);
  Tap(XK_n);
  EXPECT_EQ(ExitOf(m_second, kPlayerDeadline), 0) << ReportOf(m_second);
  EXPECT_TRUE(WaitUntil([&] { return HasTheFocus(GameWindow()); })) << "the focus is not on the user's running copy";
  EXPECT_FALSE(HasTheFocus(theirGame())) << "the focus went to another user's game";
  EndOutright(other);
}

}  // namespace
}  // namespace e2e
