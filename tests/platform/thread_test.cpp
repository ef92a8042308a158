#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using std::chrono::milliseconds;

// A thread blocked where no request to quit reaches it (as in a read that
// never returns) is waited for only until the limit, then still joined once
// it ends.
TEST(ThreadEndTest, AThreadBlockedOutsideItsWaitsIsWaitedForOnlyUntilTheLimit) {
  std::promise<void> release;
  platform::Thread thread([released = release.get_future().share()] { released.wait(); });
  thread.RequestCancel();  // what it is blocked in never looks at this
  EXPECT_FALSE(thread.EndWithin(milliseconds(50)));
  EXPECT_FALSE(thread.Ended());
  release.set_value();
  EXPECT_TRUE(thread.EndWithin(std::chrono::minutes(5)));
  EXPECT_TRUE(thread.Ended());
}

// The wait is no safe point of the waiter: a thread asked to quit, as one
// unwinding is, can still wait for another to end.
TEST(ThreadEndTest, AWaiterAskedToQuitStillWaits) {
  std::promise<bool> waited;
  std::future<bool> result = waited.get_future();
  std::promise<void> startWaiting;
  platform::Thread waiter([&waited, go = startWaiting.get_future().share()] {
    go.wait();
    // Held until the first wait has run out, so both waits find it running.
    std::promise<void> release;
    platform::Thread held([released = release.get_future().share()] { released.wait(); });
    const bool heldOnFirst = !held.EndWithin(milliseconds(50));
    release.set_value();
    waited.set_value(heldOnFirst && held.EndWithin(std::chrono::minutes(5)));
  });
  waiter.RequestCancel();
  startWaiting.set_value();
  ASSERT_EQ(result.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "the waiter unwound";
  EXPECT_TRUE(result.get());
  EXPECT_TRUE(waiter.EndWithin(std::chrono::minutes(5)));
}

}  // namespace
