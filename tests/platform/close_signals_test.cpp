// The close signals reach the window thread alone: no other thread's call is
// cut short by one, and one sent while a picture is put out is taken after it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/CloseSignals.h"

namespace {

constexpr int kAsExpected = 3;

// Whether the window thread takes a close within a few seconds.
bool CloseTaken() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (platform::CloseSignalsCaught() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return platform::CloseSignalsCaught() > 0;
}

// In a process of its own, as the close signals once owned cannot be given back.
TEST(CloseSignalsTest, OnlyTheWindowThreadTakesThemAndAPictureBeingShownIsLetFinish) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto run = [] {
    alarm(10);
    platform::OwnCloseSignals();
    // Threads waiting in calls that a signal would cut short: each must read
    // its byte whole, however many close signals come meanwhile.
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) std::_Exit(1);
    std::atomic<int> readWhole{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
      readers.emplace_back([&] {
        char byte = 0;
        if (read(pipeEnds[0], &byte, 1) == 1) readWhole.fetch_add(1);
      });
    // Started after them, the watch is not the first thread the kernel looks at.
    platform::WatchCloseSignals();
    unsigned caughtWhileShown = 0;
    // While the window thread holds the close back, the kernel hands a
    // process's signal to any other thread that takes it.
    const bool shown = platform::ShowUnlessClosed([&] {
      for (int i = 0; i < 5; ++i) {
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
      caughtWhileShown = platform::CloseSignalsCaught();
    });
    const bool taken = CloseTaken();
    if (write(pipeEnds[1], "abcd", 4) != 4) std::_Exit(1);
    for (std::thread& reader : readers) reader.join();
    std::_Exit(shown && caughtWhileShown == 0 && taken && readWhole == 4 && platform::CloseHasCome() ? kAsExpected
                                                                                                      : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(kAsExpected), "");
}

// A thread started before the player held the signals back (a preloaded
// library's) takes one as the others do: the process is not ended by it.
TEST(CloseSignalsTest, OneReachingAThreadStartedBeforeIsTakenAsAClose) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto run = [] {
    alarm(10);
    std::thread earlier([] { pause(); });
    platform::OwnCloseSignals();
    platform::WatchCloseSignals();
    pthread_kill(earlier.native_handle(), SIGTERM);
    std::_Exit(CloseTaken() && platform::CloseSignalsCaught() == 1 ? kAsExpected : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(kAsExpected), "");
}

// A thread stuck with the heap's lock held (its report to a full pipe that
// nobody reads, one heap for all threads): the close by signal still ends the process after
// its bound, with status 0.
TEST(CloseSignalsTest, TheBoundEndsTheProcessWhileAStuckThreadHoldsTheHeap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // started anew, with the heap's setting
  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1", 1);
  auto run = [] {
    alarm(20);
    platform::OwnCloseSignals();
    platform::WatchCloseSignals();
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_NONBLOCK) != 0) std::_Exit(1);
    const std::string filler(4096, 'x');
    while (write(pipeEnds[1], filler.data(), filler.size()) > 0) {
    }
    // malloc_stats writes to stderr holding each arena's lock.
    fcntl(pipeEnds[1], F_SETFL, 0);
    dup2(pipeEnds[1], STDERR_FILENO);
    std::thread([] { malloc_stats(); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(getpid(), SIGTERM);
    for (;;) pause();
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace
