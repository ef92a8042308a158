/*
 * Tests FrameTiming against platform::InjectedClock, which stands in for timeGetTime so that a
 * wait moves virtual time instead of sleeping. The gate (CheckFrameTime, WaitFrameTime) spaces
 * frames by whole milliseconds, 16 ms at 60 fps. The limiter (WaitFrameRate, LimitFrameRate) fits
 * exactly fps frames into each second. Further tests cover the FPS count, the frame counter and
 * the stopwatch. All the timing uses unsigned differences, so the 32-bit wrap of the clock is
 * crossed as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/util/FrameTiming.h"
#include "platform/Clock.h"

namespace {

// The times at which the rate limiter lets the frames through, paced on the
// injected clock.
std::vector<DWORD> LimitedFrames(FrameTiming& timing, int frames, DWORD fps) {
  std::vector<DWORD> passed;
  for (int frame = 0; frame < frames; ++frame) {
    // On the injected clock, the wait moves time forward to the frame's due time.
    timing.WaitFrameRate(fps);
    passed.push_back(timeGetTime());
  }
  return passed;
}

// The first check passes at 5000. 5015 is one millisecond short of the 16 ms spacing, and 5016
// passes. The wait then moves the clock to 5016+16 = 5032.
TEST(FrameTimingTest, GateSpacesFramesByWholeMilliseconds) {
  platform::InjectedClock clock(5000);
  FrameTiming timing;
  EXPECT_TRUE(timing.CheckFrameTime(60));
  clock.Advance(15);
  EXPECT_FALSE(timing.CheckFrameTime(60));
  clock.Advance(1);
  EXPECT_TRUE(timing.CheckFrameTime(60));
  EXPECT_TRUE(timing.CheckFrameTime(0)) << "0 frames per second never waits";
  timing.WaitFrameTime(60);
  EXPECT_EQ(timeGetTime(), 5032u) << "the wait moves the virtual clock to the due time";
}

TEST(FrameTimingTest, GatePacesAcrossTheClockWrap) {
  platform::InjectedClock clock(0xFFFFFFF0u);
  FrameTiming timing;
  // The first wait passes at once and the other three add 16 ms each, 48 in all, which carries the
  // clock past zero.
  for (int frame = 0; frame < 4; ++frame) timing.WaitFrameTime(60);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u + 48u);
  EXPECT_FALSE(timing.CheckFrameTime(60));
}

// Frame k of a window is due k*1000/60 ms after its start, rounded up. Frame 1 comes at 17
// (16.67), frame 60 at exactly 1000 and frame 180 at 3000, so every gap is 16 or 17. The second
// start crosses the wrap within these three seconds.
TEST(FrameTimingTest, LimiterGivesExactlyTheRateWithoutDoubleFrames) {
  // Started far from and right before the wrap of the 32-bit clock.
  for (DWORD start : {1000u, 0xFFFFFFFFu - 1500u}) {
    platform::InjectedClock clock(start);
    FrameTiming timing;
    std::vector<DWORD> passed = LimitedFrames(timing, 181, 60);
    EXPECT_EQ(passed[180] - passed[0], 3000u) << start;
    EXPECT_EQ(passed[1] - passed[0], 17u) << "frame 1 is due 16.67 ms after the start";
    for (size_t i = 1; i < passed.size(); ++i) {
      DWORD gap = passed[i] - passed[i - 1];
      EXPECT_TRUE(gap == 16 || gap == 17) << "frame " << i << " after " << gap << " ms";
    }
    EXPECT_EQ(passed[60] - passed[0], 1000u) << "the next window starts one second after the last";
  }
}

TEST(FrameTimingTest, LimiterDoesNotRushAfterAStall) {
  platform::InjectedClock clock(0);
  FrameTiming timing;
  LimitedFrames(timing, 6, 60);
  // After a 5-second stall the next frame passes at once and the pacing starts over from it. The
  // frame after that comes 17 ms later instead of catching up on missed frames. A rate of 0 never
  // waits.
  clock.Advance(5000);
  timing.WaitFrameRate(60);
  DWORD resumed = timeGetTime();
  timing.WaitFrameRate(60);
  EXPECT_EQ(timeGetTime() - resumed, 17u);
  EXPECT_TRUE(timing.LimitFrameRate(0));
}

// A clock that moved back leaves the due times in its future: by less than a
// second the frame waits as usual, by more the pacing starts afresh at once
// and paces on from there.
TEST(FrameTimingTest, AClockMovedBackMoreThanASecondStartsThePacingAfresh) {
  struct Case {
    DWORD back;
    bool passesAtOnce;
  };
  // 500 ms back is less than a second, so the frame waits as usual. 5000 ms or an hour back
  // restarts both pacers at once: the next call at the same moment fails, and 17 ms later frame 1
  // of the new window passes.
  for (const Case& c : {Case{500, false}, Case{5000, true}, Case{3600000, true}}) {
    SCOPED_TRACE(c.back);
    platform::InjectedClock clock(100000);
    FrameTiming timing;
    LimitedFrames(timing, 5, 60);
    for (int frame = 0; frame < 5; ++frame) timing.WaitFrameTime(60);
    clock.Set(timeGetTime() - c.back);
    EXPECT_EQ(timing.LimitFrameRate(60), c.passesAtOnce);
    EXPECT_EQ(timing.CheckFrameTime(60), c.passesAtOnce);
    if (!c.passesAtOnce) continue;
    const DWORD restart = timeGetTime();
    EXPECT_FALSE(timing.LimitFrameRate(60));
    clock.Advance(17);
    EXPECT_TRUE(timing.LimitFrameRate(60)) << "frame 1 of the new window, 16.67 ms after it began";
    EXPECT_TRUE(timing.CheckFrameTime(60));
    EXPECT_EQ(timeGetTime() - restart, 17u);
  }
}

TEST(FrameTimingTest, LimiterDisplayShowsItsAverages) {
  // The recorder checks that every draw is at (0,16) and keeps the last text drawn.
  struct Recorder : FpsDisplay {
    std::string last;
    void DrawText(int x, int y, const std::string& text) override {
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, 16);
      last = text;
    }
  } display;
  platform::InjectedClock clock(0);
  FrameTiming timing;
  timing.StartStopwatch();
  clock.Advance(4);
  timing.GetStopwatch(true);
  for (int frame = 0; frame < 16; ++frame) timing.WaitFrameRate(60, &display);
  // The last text carries the 4 ms measured by the stopwatch and the 16 frames counted.
  EXPECT_EQ(display.last, "FPS-Ave 0(4)\ndwTime_OneSec 4\nnFrameCt_OneSec 16");
}

// CountFps(true) counts a frame and returns the total of the last closed one-second window, 0
// until one closes. The 30 frames at 33 ms span 990 ms. The call at 1100 closes the window and
// returns 30, without counting itself. CountFps(false) only reads.
TEST(FrameTimingTest, FpsCountsTheLastWholeWindow) {
  platform::InjectedClock clock(100);
  FrameTiming timing;
  EXPECT_EQ(timing.CountFps(false), 0u);
  for (int frame = 0; frame < 30; ++frame) {
    EXPECT_EQ(timing.CountFps(true), 0u);
    clock.Advance(33);
  }
  clock.Set(100 + 1000);
  EXPECT_EQ(timing.CountFps(true), 30u) << "the frame that closes the window is not counted";
  EXPECT_EQ(timing.CountFps(false), 30u);
}

TEST(FrameTimingTest, FrameCounterDividesAndReportsTheWrap) {
  FrameTiming timing;
  EXPECT_EQ(timing.FrameCounter(2, 60), 1) << "fresh counter";
  int fired = 0;
  // Mode 1 counts up and returns 1 at each 60th call, when the counter wraps. Mode 2 returns 1
  // while the counter is where a fresh or wrapped one stands. After mode 0, mode 2 again returns
  // 1.
  for (int call = 1; call <= 180; ++call) {
    int result = timing.FrameCounter(1, 60);
    fired += result;
    EXPECT_EQ(result, call % 60 == 0 ? 1 : 0) << call;
  }
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(timing.FrameCounter(2, 60), 1);
  timing.FrameCounter(1, 60);
  EXPECT_EQ(timing.FrameCounter(2, 60), 0);
  EXPECT_EQ(timing.FrameCounter(0, 60), 0);
  EXPECT_EQ(timing.FrameCounter(2, 60), 1);
}

// GetStopwatch(false) returns the last stored value without measuring, which is 1 before any
// measurement. GetStopwatch(true) measures from StartStopwatch: 0xFFFFFFFE plus 7 crosses the wrap
// and still gives 7.
TEST(FrameTimingTest, StopwatchMeasuresOnRequest) {
  platform::InjectedClock clock(0xFFFFFFFEu);
  FrameTiming timing;
  EXPECT_EQ(timing.GetStopwatch(false), 1u);
  EXPECT_EQ(timing.StartStopwatch(), 0xFFFFFFFEu);
  clock.Advance(7);
  EXPECT_EQ(timing.GetStopwatch(false), 1u);
  EXPECT_EQ(timing.GetStopwatch(true), 7u);
  clock.Advance(7);
  EXPECT_EQ(timing.GetStopwatch(false), 7u);
}

}  // namespace

namespace {

TEST(FrameTimingTest, FastClockPacingNeverWaits) {
  // The clock built here moves itself on each read, so no call ever waits. The gate passes at 16
  // ms steps. From 1048 the limiter passes at due times rounded up: 1064.67 → 1065, 1081.33 →
  // 1082, then 1098.
  platform::InjectedClock clock(1000, true);
  FrameTiming timing;
  std::vector<DWORD> gate, limiter;
  for (int frame = 0; frame < 4; ++frame) {
    EXPECT_TRUE(timing.CheckFrameTime(60));
    gate.push_back(timeGetTime());
  }
  for (int frame = 0; frame < 4; ++frame) {
    EXPECT_TRUE(timing.LimitFrameRate(60));
    limiter.push_back(timeGetTime());
  }
  EXPECT_EQ(gate, (std::vector<DWORD>{1000, 1016, 1032, 1048}));
  EXPECT_EQ(limiter, (std::vector<DWORD>{1048, 1065, 1082, 1098}));
}

}  // namespace
