/*
 * Drives cKeyInput's per-frame processing with scripted keys and checks the words it produces.
 * Each script line holds the listed keys for the given number of frames. Each frame,
 * ReadInputDevices fills KeyInputList, then one step runs: ApplyKeyRepeat, LatchButtons,
 * RecordInputHistory or RecordKeyTimelines. In the scripts' words, LEFT, RIGHT, UP and DOWN are
 * bits 1, 2, 4 and 8, and Z, X and C are buttons 1, 2 and 4. HistoryTest sets the global KeyConfig
 * to its defaults before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "input_scripted.h"
#include "library/input/KeyConfig.h"
#include "library/input/KeyInput.h"

namespace {

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultKeyConfig(KeyConfig);
    KeyInputList.assign(1, cKeyInput{});
    // A delay of 18 frames and an interval of 6 apply unless a case sets its own.
    In().SetKeyRepeat(18, 6);
  }
  void TearDown() override { KeyConfig = {}; }
  static cKeyInput& In() { return KeyInputList[0]; }
};

struct RepeatCase {
  const char* name;
  const char* script;
  DWORD delay;
  DWORD interval;
  int frames;
  std::map<int, WORD> passed;  // frame -> direction word after repeat; every other frame reads 0
};

TEST_F(HistoryTest, KeyRepeatPassesHeldDirectionsAtTheRepeatRate) {
  // Held RIGHT passes at frame 0, again after the 18-frame delay, then every 6 frames: 24, 30, 36.
  // Added UP passes alone while RIGHT's repeat continues. A release or a turn to LEFT passes at
  // once. Dropping DOWN from UP DOWN counts as a change.
  const RepeatCase cases[] = {
      {"held 40 frames", "40 RIGHT", 18, 6, 40, {{0, 2}, {18, 2}, {24, 2}, {30, 2}, {36, 2}}},
      {"axes repeat independently", "10 RIGHT\n1 RIGHT UP\n9 RIGHT", 18, 6, 20, {{0, 2}, {10, 4}, {18, 2}}},
      {"release or turn passes at once", "5 RIGHT\n1\n2 RIGHT\n2 LEFT", 18, 6, 10, {{0, 2}, {6, 2}, {8, 1}}},
      {"both keys of an axis are one state", "3 UP DOWN\n1 UP", 18, 6, 4, {{0, 12}, {3, 4}}},
      {"interval 0 repeats every frame after the delay", "6 DOWN", 3, 0, 6, {{0, 8}, {3, 8}, {4, 8}, {5, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh entry, so one case's repeat counters never carry into the
    // next.
    KeyInputList.assign(1, cKeyInput{});
    In().SetKeyRepeat(c.delay, c.interval);
    ScriptedInput script(c.script);
    for (int frame = 0; frame < c.frames; ++frame) {
      ReadInputDevices(KeyInputList);
      // The direction number is read before the repeat step so the check can confirm the step
      // leaves it unchanged.
      int number = In().m_nDirNumber;
      In().ApplyKeyRepeat();
      auto it = c.passed.find(frame);
      EXPECT_EQ(In().m_wDir, it == c.passed.end() ? 0 : it->second) << "frame " << frame;
      EXPECT_EQ(In().m_nDirNumber, number) << "the number is not repeated";
    }
  }
}

TEST_F(HistoryTest, ShiftRegisterKeepsTheRawDirectionsOfFourFrames) {
  ScriptedInput script("1 LEFT\n1 UP\n1 RIGHT DOWN\n1\n1 DOWN");
  for (int frame = 0; frame < 5; ++frame) {
    ReadInputDevices(KeyInputList);
    In().ApplyKeyRepeat();
  }
  // Reading nibbles from high to low: UP 4, RIGHT DOWN 0xA, nothing 0, DOWN 8. The newest frame
  // sits in the low nibble and the first frame, LEFT, has been shifted out.
  EXPECT_EQ(In().m_wDirShift, 0x4A08);
}

struct LatchCase {
  const char* name;
  const char* script;
  WORD mask;
  std::vector<WORD> buttons;  // the button word after the latch, frame by frame
};

TEST_F(HistoryTest, LatchLetsOnePressPassUntilEveryMaskedButtonIsReleased) {
  // Trace for mask 3: Z C passes 5. Z X reads 0 while Z is still held. X C reads 4, because C is
  // outside the mask. X alone passes 2 once every masked button was up at frame 3. Mask 0 acts as
  // all eight buttons, with F as 0x80.
  const LatchCase cases[] = {
      {"mask 3", "1 Z C\n1 Z X\n1 X C\n1 C\n1 X\n1\n1 Z", 3, {5, 0, 4, 4, 2, 0, 1}},
      {"mask 0 is all eight", "1 C\n1 C F\n1\n1 F", 0, {4, 0, 0, 0x80}},
      {"mask 15 ignores 5 to 8", "2 A\n1 Z A", 15, {0x10, 0x10, 0x11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyInputList.assign(1, cKeyInput{});
    ScriptedInput script(c.script);
    std::vector<WORD> seen;
    for (size_t frame = 0; frame < c.buttons.size(); ++frame) {
      ReadInputDevices(KeyInputList);
      In().LatchButtons(c.mask);
      seen.push_back(In().m_wButton);
    }
    EXPECT_EQ(seen, c.buttons);
  }
}

// After a box the latch holds only while a button held through the box is
// down: a button pressed after it passes, as if the frames had gone on.
TEST_F(HistoryTest, AfterABoxOnlyAButtonHeldThroughItKeepsTheLatch) {
  const struct {
    // Held 0x12 keeps no latch, because its 0x10 bit is outside mask 3, so the new X passes 2.
    const char* what;
    WORD down, anew, mask, passed;
  } cases[] = {
      {"X pressed after the box", 2, 2, 3, 2},
      {"Z held through the box", 1, 0, 3, 0},
      {"Z held through it, X pressed after", 3, 2, 3, 0},
      {"held outside the mask", 0x12, 0x02, 3, 2},
      {"nothing down", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cKeyInput input;
    input.m_bButtonLatch = 1;  // the press that asked for the box passed
    input.m_wButton = c.down;
    input.m_wButtonAnew = c.anew;
    input.ReleaseLatchAfterBox(c.mask);
    input.LatchButtons(c.mask);
    // Mask 0 is compared against 0xFF, matching the latch's rule that 0 means all eight buttons.
    EXPECT_EQ(input.m_wButton & (c.mask ? c.mask : 0xFF), c.passed);
  }
}

TEST_F(HistoryTest, ClearsSetTheNeutralState) {
  In().m_wDir = 9;
  In().m_nDirNumber = 7;
  In().m_wButton = 3;
  In().ClearDirInput();
  In().ClearButtonInput();
  EXPECT_EQ(In().m_wDir, 0);
  // The neutral direction number is 5, not 0.
  EXPECT_EQ(In().m_nDirNumber, 5);
  EXPECT_EQ(In().m_wButton, 0);
}

TEST_F(HistoryTest, PastInputReadsTheWordOfNFramesAgo) {
  // Five frames of LEFT with C, then three of UP, with one record per frame.
  ScriptedInput script("5 LEFT C\n3 UP\n");
  In().ClearInputHistory();
  for (int frame = 0; frame < 8; ++frame) {
    ReadInputDevices(KeyInputList);
    In().RecordInputHistory();
  }
  // n: 0..2 the newest value, 3..7 the older one, 8 and on beyond the record: the newest again.
  const std::pair<int, WORD> dirs[] = {{0, 4}, {2, 4}, {3, 1}, {4, 1}, {7, 1}, {8, 4}, {1000, 4}, {INT_MAX, 4}};
  for (auto [n, word] : dirs) EXPECT_EQ(In().GetPastInput(0, n), word) << n;
  const std::pair<int, WORD> buttons[] = {{0, 0}, {2, 0}, {3, 4}, {7, 4}, {8, 0}};
  for (auto [n, word] : buttons) EXPECT_EQ(In().GetPastInput(1, n), word) << n;
  // One entry is kept per change of value: the LEFT run of 5 frames sits in slot 1, after the
  // cleared slot 0, and UP is in slot 2.
  EXPECT_EQ(In().m_nDirHistoryPos, 2);
  EXPECT_EQ(In().m_DirHistory[1].nFrames, 5);
}

TEST_F(HistoryTest, HistoryRingKeepsTheLast32ValuesAndStopsCountingAtIntMax) {
  for (int frame = 0; frame < 40; ++frame) {
    In().m_wDir = static_cast<WORD>(frame);
    In().RecordInputHistory();
  }
  EXPECT_EQ(In().GetPastInput(0, 0), 39);
  // Of the 40 values written, n = 31 reads 39 - 31 = 8, the oldest value the 32-entry ring still
  // holds.
  EXPECT_EQ(In().GetPastInput(0, 31), 8);
  EXPECT_EQ(In().GetPastInput(0, 32), 39) << "beyond the ring: the newest";
  // Forcing the current count to INT_MAX - 1 and recording the same value twice more shows the
  // count stops at INT_MAX instead of wrapping.
  In().m_DirHistory[In().m_nDirHistoryPos].nFrames = INT_MAX - 1;
  In().RecordInputHistory();
  In().RecordInputHistory();
  EXPECT_EQ(In().m_DirHistory[In().m_nDirHistoryPos].nFrames, INT_MAX);
  In().ClearInputHistory();
  EXPECT_EQ(In().m_nDirHistoryPos, 0);
  EXPECT_EQ(In().m_DirHistory[5].wValue, 0);
}

// Trimmed means every run of every key is {0, 0}; ASSERT_EQ here returns only from this helper.
void ExpectAllTimelinesTrimmed(const cKeyInput& in) {
  for (int key = 0; key < kKeyTimelineCount; ++key)
    for (int run = 0; run < kKeyTimelineRuns; ++run)
      ASSERT_EQ(in.KeyTimeline(key)[run], (KEYRUN{0, 0})) << "key " << key << " run " << run;
}

TEST_F(HistoryTest, NineteenKeyTimelinesFrameByFrame) {
  ExpectAllTimelinesTrimmed(In());
  ScriptedInput script(R"(
    2
    2 LEFT
    1 LEFT UP Z
    1 UP X Z
    1 RIGHT DOWN
  )");
  // Keys pressed now (newest run state 1), frame by frame: keys 0..9 are the
  // direction timelines (none, L, R, U, D, UL, DL, UR, DR, any), 10..18 the buttons (none, 1..8).
  const std::vector<std::vector<int>> pressed = {
      {0, 10}, {0, 10}, {1, 9, 10}, {1, 9, 10}, {5, 9, 11}, {3, 9, 11, 12}, {8, 9, 10},
  };
  for (size_t frame = 0; frame < pressed.size(); ++frame) {
    ReadInputDevices(KeyInputList);
    In().RecordKeyTimelines();
    std::vector<int> now;
    for (int key = 0; key < kKeyTimelineCount; ++key)
      if (In().KeyTimeline(key)[0].nState) now.push_back(key);
    EXPECT_EQ(now, pressed[frame]) << "frame " << frame;
  }
  // Runs are listed newest first as {state, frames} and end in {0, 0}. Key 10 reads 1 frame
  // pressed, 2 not, then 4 pressed; key 18, button 8, was never pressed in 7 frames.
  const std::map<int, std::vector<KEYRUN>> runs = {
      {0, {{0, 5}, {1, 2}, {0, 0}}},          {1, {{0, 3}, {1, 2}, {0, 2}, {0, 0}}},  {9, {{1, 5}, {0, 2}, {0, 0}}},
      {10, {{1, 1}, {0, 2}, {1, 4}, {0, 0}}}, {11, {{0, 1}, {1, 2}, {0, 4}, {0, 0}}}, {18, {{0, 7}, {0, 0}}},
  };
  for (const auto& [key, expected] : runs)
    for (size_t run = 0; run < expected.size(); ++run)
      EXPECT_EQ(In().KeyTimeline(key)[static_cast<int>(run)], expected[run]) << "key " << key << " run " << run;
  In().TrimKeyTimelines();
  ExpectAllTimelinesTrimmed(In());
}

TEST_F(HistoryTest, TimelineKeepsExactly32RunsDroppingTheOldest) {
  cKeyTimeline timeline;
  // Each frame alternates between 0 and 1, so every run is one frame long and the fourth argument
  // selects the bit test.
  for (int frame = 0; frame < 40; ++frame) RecordKeyTimeline(timeline, static_cast<WORD>(frame & 1), 1, true);
  // Run 0 is frame 39 (pressed); run 31 is frame 8; the 8 oldest frames and the starting run are gone.
  for (int run = 0; run < kKeyTimelineRuns; ++run) EXPECT_EQ(timeline[run], (KEYRUN{(run & 1) ? 0 : 1, 1})) << run;
}

TEST_F(HistoryTest, EqualityAndBitTestsDiffer) {
  cKeyTimeline equal;
  cKeyTimeline bits;
  RecordKeyTimeline(equal, 5, 1, false);
  RecordKeyTimeline(bits, 5, 1, true);
  // Value 5 against 1 fails the equality test but passes the bit test, since 5 & 1 is 1.
  EXPECT_EQ(equal[0], (KEYRUN{0, 1}));
  EXPECT_EQ(bits[0], (KEYRUN{1, 1}));
}

}  // namespace
