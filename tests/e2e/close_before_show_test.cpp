// A close by signal that comes while a copy makes the window it is about to
// show (the game's window, or a second copy's double-start question): once
// the close has come no window of the copy is mapped, with or without a
// window manager, and the copy ends with 0. The player runs on the renderer
// the desktop gives it (OpenGL where there is one); the signal comes as the
// server makes the first or the second window of the copy.
#include <signal.h>
#include <sys/wait.h>

#include <set>
#include <string>

#include "support/TempDir.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

enum class Showing { GameWindow, Question };

class CloseBeforeShow : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    UseTheDesktopsRenderer();
    RunUnscripted();
  }
  void TearDown() override {
    EndCopy();
    LiveXRun::TearDown();
  }

  // X ids of one client share the bits above the server's resource mask.
  static unsigned long ClientOf(Window window) { return window & ~0x1FFFFFUL; }

  // The clients that have windows now: a window manager's frames, a running copy's.
  std::set<unsigned long> ClientsWithWindows() {
    std::set<unsigned long> clients;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) && children) {
      for (unsigned i = 0; i < count; ++i) clients.insert(ClientOf(children[i]));
      XFree(children);
    }
    return clients;
  }

  // Starts the copy that shows the window: the game's own, or a second copy
  // beside a running first, in a folder of its own.
  void StartCopy(Showing shown) {
    if (shown == Showing::GameWindow) {
      Start();
      m_copy = child;
      child = 0;
      return;
    }
    auto second = env;
    second.erase("ZANDREL_FRAME_LOG");
    second.erase("ZANDREL_TRACE");
    m_copy = testsupport::StartProgram(program, "", m_secondFolder.Path(), second);
  }
  void EndCopy() {
    if (m_copy <= 0) return;
    kill(m_copy, SIGKILL);
    waitpid(m_copy, nullptr, 0);
    m_copy = 0;
  }
  // The copy's exit status once it has ended, else -1.
  int CopyExit() {
    int raw = 0;
    if (waitpid(m_copy, &raw, WNOHANG) != m_copy) return -1;
    m_copy = 0;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  // The next event of this test's connection within the player's deadline.
  bool NextEvent(XEvent& event) {
    const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
    while (!XPending(x)) {
      if (std::chrono::steady_clock::now() >= deadline || m_copy <= 0) return false;
      std::this_thread::sleep_for(Millis(1));
    }
    XNextEvent(x, &event);
    return true;
  }

  // Starts the copy, sends it `signal` as the server makes its `nth` window,
  // and counts the windows mapped after that until it ends (-1: it made
  // fewer windows before it showed one, and the case does not arise).
  int MappedAfterACloseAtWindow(Showing shown, int nth, int signal) {
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    const std::set<unsigned long> before = ClientsWithWindows();
    StartCopy(shown);
    XEvent event;
    for (int made = 0; made < nth;) {
      if (!NextEvent(event) || event.type == MapNotify) return -1;
      if (event.type == CreateNotify && !before.contains(ClientOf(event.xcreatewindow.window))) ++made;
    }
    kill(m_copy, signal);
    int mapped = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
         std::chrono::steady_clock::now() < deadline && m_exit == -1; std::this_thread::sleep_for(Millis(5))) {
      while (XPending(x)) {
        XNextEvent(x, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) ++mapped;
      }
      m_exit = CopyExit();
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    return mapped;
  }

  testsupport::TempDir m_secondFolder;
  pid_t m_copy = 0;
  int m_exit = -1;
};

TEST_F(CloseBeforeShow, NoWindowIsMappedAfterAClose) {
  for (const bool windowManager : {false, true}) {
    if (windowManager) {
      ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
    }
    for (const Showing shown : {Showing::GameWindow, Showing::Question}) {
      if (shown == Showing::Question) {
        Start();
        ASSERT_TRUE(WaitUntil([this] { return Frames() > 0; })) << Read("Report_Game.txt");
      }
      for (const int nth : {1, 2}) {
        const int signal = nth == 1 ? SIGTERM : SIGHUP;
        SCOPED_TRACE(std::string(windowManager ? "openbox, " : "no window manager, ") +
                     (shown == Showing::GameWindow ? "the game window" : "the question") + ", signal at window " +
                     std::to_string(nth));
        m_exit = -1;
        const int mapped = MappedAfterACloseAtWindow(shown, nth, signal);
        if (mapped == -1) continue;
        EXPECT_EQ(mapped, 0);
        EXPECT_EQ(m_exit, 0);
        EndCopy();
      }
      if (shown == Showing::Question) {
        ASSERT_TRUE(RequestClose());
        EXPECT_EQ(WaitExit(), 0) << Read("stderr.txt");
      }
    }
  }
}

}  // namespace
}  // namespace e2e
