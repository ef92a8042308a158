#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "library/util/Log.h"
#include "library/util/Thread.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "support/TempDir.h"

namespace {

// What a thread procedure saw and how it ended.
struct Probe {
  std::atomic<bool> sawStart{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> unwound{false};
  std::atomic<bool> release{false};
  std::atomic<int> turns{0};
  std::atomic<int> quits{0};
  HWND sendTarget = nullptr;
};

struct UnwindGuard {
  Probe& probe;
  ~UnwindGuard() {
    if (!probe.returned) probe.unwound = true;
  }
};

// The shape of the program's thread procedures: a message loop that ends on WM_QUIT.
unsigned MessageLoop(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  UnwindGuard guard{probe};
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_THREADSTART) probe.sawStart = true;
      if (msg.message == WM_QUIT) {
        probe.returned = true;
        return 0;
      }
    }
    if (probe.sendTarget) SendMessage(std::exchange(probe.sendTarget, nullptr), WM_APP, 0, 0);
    ++probe.turns;
    Sleep(1);
  }
}

// Never reads its queue: only the request to quit at its next sleep ends it.
unsigned IgnoresQuit(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  UnwindGuard guard{probe};
  for (;;) Sleep(1);
}

// Reaches no wait at all until released.
unsigned Spins(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  while (!probe.release) {
  }
  probe.returned = true;
  return 0;
}

// Reads its queue until released, counting the quits that reach it.
unsigned CountsQuits(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  while (!probe.release) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_QUIT) ++probe.quits;
    ++probe.turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  probe.returned = true;
  return 0;
}

TEST(ThreadTest, UnstartedObjectReturnsAtOnce) {
  cThread thread;
  thread.Wait();
  thread.Exit();
  EXPECT_EQ(thread.Suspend(), TRUE);
  EXPECT_EQ(thread.Resume(), TRUE);
  EXPECT_EQ(thread.m_hThread, nullptr);
}

TEST(ThreadTest, StartHandshakeThenOrderedExit) {
  Probe probe;
  cThread thread;
  ASSERT_EQ(thread.Start(MessageLoop, &probe), 1);
  EXPECT_NE(thread.m_hThread, nullptr);
  EXPECT_NE(thread.m_dwThreadId, 0u);
  thread.PostStart();
  while (!probe.sawStart) Sleep(1);
  thread.Exit();
  EXPECT_TRUE(probe.returned);
  EXPECT_FALSE(probe.unwound);
  EXPECT_EQ(thread.m_hThread, nullptr);
}

// Sends to the starter's window before its first peek.
unsigned SendsFirst(void* argument) {
  auto& probe = *static_cast<Probe*>(argument);
  SendMessage(std::exchange(probe.sendTarget, nullptr), WM_APP, 0, 0);
  return MessageLoop(argument);
}

TEST(ThreadTest, StarterServesSendsWhileItPostsTheStart) {
  platform::Window starterWindow(GetCurrentThreadId(), [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  Probe probe;
  probe.sendTarget = &starterWindow;
  cThread thread;
  thread.Start(SendsFirst, &probe);
  thread.PostStart();
  while (!probe.sawStart) Sleep(1);
  EXPECT_TRUE(thread.Exit());
  EXPECT_TRUE(probe.returned);
}

TEST(ThreadTest, WaitReturnsWhenTheProcedureHasReturned) {
  Probe probe;
  cThread thread;
  thread.Start(MessageLoop, &probe);
  thread.PostStart();
  PostThreadMessage(thread.m_dwThreadId, WM_QUIT, 0, 0);
  thread.Wait();
  EXPECT_TRUE(probe.returned);
  EXPECT_EQ(thread.m_hThread, nullptr);
  thread.Exit();  // nothing left to end
}

// A waiter asked to quit (the game thread at a close, waiting for a modal
// loop) stays until the thread it started has ended, as that thread may use
// what the waiter holds; another thread sees the release when it comes.
TEST(ThreadTest, AWaiterAskedToQuitStaysUntilTheThreadHasEnded) {
  Probe probe;
  cThread thread;
  std::atomic<DWORD> waiterId{0};
  std::atomic<bool> waited{false};
  platform::Thread waiter([&] {
    thread.Start(Spins, &probe);
    waiterId = GetCurrentThreadId();
    thread.Wait();
    waited = true;
  });
  while (!waiterId) Sleep(1);
  // The waiter serves sends to its window only in the polls of Wait: the
  // first answer shows it there, and two more after the request to quit show
  // that it polled on, where one that leaves at the request ends at its first.
  platform::Window waiterWindow(waiterId, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  ASSERT_EQ(SendMessage(&waiterWindow, WM_APP, 0, 0), 1);
  waiter.RequestCancel();
  for (int answer = 0; answer < 2; ++answer)
    EXPECT_EQ(SendMessage(&waiterWindow, WM_APP, 0, 0), 1) << "the waiter left a running thread behind";
  probe.release = true;
  EXPECT_TRUE(thread.ReleasedWithin(60000));
  ASSERT_TRUE(waiter.EndWithin(std::chrono::minutes(1)));
  EXPECT_TRUE(waited);
}

// The game thread asked to end (a WM_QUIT in its queue) just as it starts a
// modal loop: waiting for the loop passes the quit on, so that the loop ends
// and the wait with it, instead of the loop drawing on with nobody to end it.
TEST(ThreadTest, AWaiterAskedToQuitPassesTheQuitOnToTheThreadItWaitsFor) {
  Probe probe;
  cThread loop;
  std::atomic<bool> started{false};
  platform::Thread waiter([&] {
    PostQuitMessage(0);
    loop.Start(MessageLoop, &probe);
    loop.PostStart();
    started = true;
    loop.Wait();
  });
  while (!started) Sleep(1);
  const bool ended = waiter.EndWithin(std::chrono::seconds(20));
  EXPECT_TRUE(ended) << "the loop was not told to quit";
  EXPECT_TRUE(probe.returned);
  if (!ended) PostThreadMessage(loop.m_dwThreadId, WM_QUIT, 0, 0);
  ASSERT_TRUE(waiter.EndWithin(std::chrono::minutes(1)));
}

// The quit is passed on once: a loop that goes on after it (to end a loop
// of its own first) is not flooded with a quit for every poll of the wait.
TEST(ThreadTest, AWaiterAskedToQuitPassesTheQuitOnOnce) {
  Probe probe;
  cThread loop;
  std::atomic<DWORD> waiterId{0};
  platform::Thread waiter([&] {
    PostQuitMessage(0);
    loop.Start(CountsQuits, &probe);
    loop.PostStart();
    waiterId = GetCurrentThreadId();
    loop.Wait();
  });
  while (!waiterId || probe.quits == 0) Sleep(1);
  // Each answer is one more poll of the wait; then the loop reads its queue again.
  platform::Window waiterWindow(waiterId, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  for (int poll = 0; poll < 5; ++poll) ASSERT_EQ(SendMessage(&waiterWindow, WM_APP, 0, 0), 1);
  for (const int turns = probe.turns; probe.turns < turns + 2;) Sleep(1);
  probe.release = true;
  ASSERT_TRUE(waiter.EndWithin(std::chrono::minutes(1)));
  EXPECT_EQ(probe.quits, 1);
}

TEST(ThreadTest, SendToTheClosingMainWindowDoesNotDeadlock) {
  std::atomic<int> served{0};
  platform::Window mainWindow(GetCurrentThreadId(), [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++served; });
  Probe probe;
  probe.sendTarget = &mainWindow;
  cThread thread;
  thread.Start(MessageLoop, &probe);
  // The main thread goes straight to ending the thread, which is (or soon
  // will be) waiting in a send to the main thread's window.
  thread.Exit();
  EXPECT_TRUE(probe.returned) << "the thread was not left to end on its quit message";
  EXPECT_LE(served, 1);
}

// The worker makes no turn in 100 ms once it has had 100 ms to reach its next wait.
void ExpectHeld(const Probe& probe, const char* why) {
  Sleep(100);
  const int held = probe.turns;
  Sleep(100);
  EXPECT_EQ(probe.turns, held) << why;
}

TEST(ThreadTest, SuspendsCountUpToTheirBoundAndExitStillEndsTheThreadOnItsQuit) {
  Probe probe;
  cThread thread;
  thread.Start(MessageLoop, &probe);
  thread.PostStart();
  while (probe.turns == 0) Sleep(1);
  for (int i = 0; i < platform::Thread::kMaxSuspendCount; ++i) ASSERT_EQ(thread.Suspend(), TRUE) << i;
  EXPECT_EQ(thread.Suspend(), FALSE) << "one suspend beyond the bound";
  ExpectHeld(probe, "suspended");
  for (int i = 2; i < platform::Thread::kMaxSuspendCount; ++i) EXPECT_EQ(thread.Resume(), TRUE);
  ExpectHeld(probe, "resumed twice less than suspended");
  thread.Exit();
  EXPECT_TRUE(probe.returned) << "the thread did not see its quit message";
  EXPECT_FALSE(probe.unwound);
  EXPECT_EQ(thread.m_hThread, nullptr);
}

TEST(ThreadTest, AThreadThatIgnoresQuitUnwindsAtItsNextWait) {
  Probe probe;
  cThread thread;
  thread.Start(IgnoresQuit, &probe);
  thread.Exit();
  EXPECT_TRUE(probe.unwound);
  EXPECT_EQ(thread.m_hThread, nullptr);
}

TEST(ThreadTest, AThreadStillRunningAfterTheLastPollIsLoggedAndLeft) {
  testsupport::TempDir dir(true);
  ASSERT_EQ(ReportInit("Report_Game.txt"), 1);
  Probe probe;
  {
    cThread thread;
    thread.Start(Spins, &probe);
    DWORD id = thread.m_dwThreadId;
    EXPECT_FALSE(thread.Exit());
    EXPECT_EQ(thread.m_hThread, nullptr);
    EXPECT_FALSE(probe.returned) << "the thread was ended mid-work";
    EXPECT_TRUE(platform::ThreadsAbandoned());
    EXPECT_EQ(dir.Read("Report_Game.txt"), "thread " + std::to_string(id) + " did not end and is left running\r\n");
  }
  probe.release = true;
  while (!probe.returned) Sleep(1);
}

}  // namespace
