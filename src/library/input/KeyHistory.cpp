// Key repeat and the button latch of the menus; the input histories and key
// timelines of stage play.
#include <climits>

#include "library/input/KeyInput.h"

namespace {

// The history ring and the timelines wrap by masking, so both sizes must be powers of two, which
// the assertion checks.
constexpr int kRingMask = kInputHistorySize - 1;
static_assert((kInputHistorySize & kRingMask) == 0 && (kKeyTimelineRuns & (kKeyTimelineRuns - 1)) == 0);

// Saturates at INT_MAX so that a run held for a very long time keeps its count instead of
// overflowing.
void CountFrame(int& frames) {
  if (frames != INT_MAX) ++frames;
}

// Run-length history: an unchanged word lengthens the newest run, and a changed word moves one
// slot forward, overwriting the oldest entry with a run of 1. For example, the words A, A, B leave
// {A, 2} followed by {B, 1}.
void RecordHistory(std::array<INPUTHISTORY, kInputHistorySize>& ring, int& newest, WORD word) {
  if (ring[newest].wValue == word) {
    CountFrame(ring[newest].nFrames);
    return;
  }
  newest = (newest + 1) & kRingMask;
  ring[newest] = {word, 1};
}

// With bitTest the timeline is pressed while any bit of key is set in the word; without it the
// whole word must equal key.
struct TimelineKey {
  WORD key;
  bool bitTest;
};

// The order is fixed: key i of a key condition is direction timeline i (i < 10)
// or button timeline i - 10.
constexpr TimelineKey kDirTimelineKeys[kDirTimelineCount] = {{0, false},  {1, false},         {2, false}, {4, false},
                                                             {8, false},  {5, false},         {9, false}, {6, false},
                                                             {10, false}, {KEYBIT_DIRS, true}};
// Entry 0 is pressed while no button is down at all; each other entry is pressed while its single
// button bit is set.
constexpr TimelineKey kButtonTimelineKeys[kButtonTimelineCount] = {
    {0, false}, {1, true}, {2, true}, {4, true}, {8, true}, {16, true}, {32, true}, {64, true}, {128, true}};

}  // namespace

// Record moves m_nNewest backwards, so adding the index walks from the newest run (index 0)
// towards older ones. A bad index is reported and then read as 0.
const KEYRUN& cKeyTimeline::operator[](int index) const {
  if (index < 0 || index >= kKeyTimelineRuns) [[unlikely]] {
    ReportBadIndex('V', index, kKeyTimelineRuns, static_cast<int>(sizeof(KEYRUN)));
    index = 0;
  }
  return m_Runs[(m_nNewest + index) & (kKeyTimelineRuns - 1)];
}

// A run whose state matches the press is lengthened; otherwise a new run of 1 begins one slot
// below the newest.
void cKeyTimeline::Record(bool pressed) {
  KEYRUN& newest = m_Runs[m_nNewest];
  if ((newest.nState != 0) == pressed) {
    CountFrame(newest.nFrames);
    return;
  }
  // The slot before the newest holds the oldest run, which drops out.
  m_nNewest = (m_nNewest - 1) & (kKeyTimelineRuns - 1);
  m_Runs[m_nNewest] = {pressed ? 1 : 0, 1};
}

void RecordKeyTimeline(cKeyTimeline& timeline, WORD word, WORD key, bool bitTest) {
  timeline.Record(bitTest ? (word & key) != 0 : word == key);
}

void cKeyInput::SetKeyRepeat(DWORD delay, DWORD interval) {
  m_dwRepeatDelay = delay;
  m_dwRepeatInterval = interval;
}

// Compares this frame's axis bits with the previous frame's, which ApplyKeyRepeat has just shifted
// into the next nibble. A change resets the count and lets the bits through. While held, the bits
// are cleared until the count reaches the delay, then pass only on multiples of the interval. With
// delay 20 and interval 4, the first frame passes, then the counts 20, 24, 28 and so on.
void cKeyInput::RepeatAxis(WORD axisBits, DWORD& count) {
  WORD now = m_wDir & axisBits;
  WORD before = (m_wDirShift >> 4) & axisBits;
  if (now != before) {
    count = 0;
    return;
  }
  ++count;
  // An interval of 0 repeats every frame after the delay, as an interval of 1.
  DWORD interval = m_dwRepeatInterval ? m_dwRepeatInterval : 1;
  if (count < m_dwRepeatDelay || count % interval != 0) m_wDir &= static_cast<WORD>(~axisBits);
}

void cKeyInput::ApplyKeyRepeat() {
  // The shift stores the raw word before RepeatAxis clears any bits, so the next frame compares
  // against what was really held.
  m_wDirShift = static_cast<WORD>(m_wDirShift << 4 | m_wDir);
  RepeatAxis(KEYBIT_LEFT | KEYBIT_RIGHT, m_dwRepeatCountX);
  RepeatAxis(KEYBIT_UP | KEYBIT_DOWN, m_dwRepeatCountY);
}

// A mask of 0 means all eight buttons. The first frame with a masked button down passes and sets
// the latch. Later frames clear those buttons while any of them stays held, and a frame with none
// down releases the latch.
void cKeyInput::LatchButtons(WORD mask) {
  WORD buttons = mask ? mask : 0xFF;
  bool anyDown = (m_wButton & buttons) != 0;
  if (!m_bButtonLatch) {
    if (anyDown) m_bButtonLatch = 1;  // this press passes
  } else if (anyDown) {
    m_wButton &= static_cast<WORD>(~buttons);
  } else {
    m_bButtonLatch = 0;
  }
}

void cKeyInput::ReleaseLatchAfterBox(WORD mask) {
  const WORD buttons = mask ? mask : 0xFF;
  // The latch is kept only while a masked button is held from an earlier frame. A frame with
  // nothing held, or only new presses, releases it.
  if ((m_wButton & ~m_wButtonAnew & buttons) == 0) m_bButtonLatch = 0;
}

void cKeyInput::ClearDirInput() {
  m_wDir = 0;
  // 5 is the neutral centre of the 3 x 3 number grid.
  m_nDirNumber = 5;
}

void cKeyInput::ClearInputHistory() {
  m_DirHistory = {};
  m_ButtonHistory = {};
  m_nDirHistoryPos = 0;
  m_nButtonHistoryPos = 0;
}

void cKeyInput::RecordInputHistory() {
  RecordHistory(m_DirHistory, m_nDirHistoryPos, m_wDir);
  RecordHistory(m_ButtonHistory, m_nButtonHistoryPos, m_wButton);
}

WORD cKeyInput::GetPastInput(int which, int n) const {
  const auto& ring = which == 0 ? m_DirHistory : m_ButtonHistory;
  int index = which == 0 ? m_nDirHistoryPos : m_nButtonHistoryPos;
  // Walks back from the newest run, subtracting run lengths until n frames back falls inside one.
  // With newest {B, 1} and before it {A, 2}, n = 0 gives B, and n = 1 or n = 2 give A. Using long
  // long keeps n + 1 from overflowing. The walk stops after one full lap of the ring.
  long long remaining = static_cast<long long>(n) + 1;
  for (int step = 0; step < kInputHistorySize && remaining > ring[index].nFrames; ++step) {
    remaining -= ring[index].nFrames;
    index = (index - 1) & kRingMask;
  }
  return ring[index].wValue;
}

void cKeyInput::TrimKeyTimelines() {
  for (auto& timeline : m_DirTimelines) timeline.Trim();
  for (auto& timeline : m_ButtonTimelines) timeline.Trim();
}

void cKeyInput::RecordKeyTimelines() {
  // Records the words as they stand when called, so any repeat or latch filtering already applied
  // shows in the timelines.
  for (int i = 0; i < kDirTimelineCount; ++i)
    RecordKeyTimeline(m_DirTimelines[i], m_wDir, kDirTimelineKeys[i].key, kDirTimelineKeys[i].bitTest);
  for (int i = 0; i < kButtonTimelineCount; ++i)
    RecordKeyTimeline(m_ButtonTimelines[i], m_wButton, kButtonTimelineKeys[i].key, kButtonTimelineKeys[i].bitTest);
}

// Keys below kDirTimelineCount are direction timelines and the rest are button timelines. A bad
// key is reported and yields direction timeline 0.
const cKeyTimeline& cKeyInput::KeyTimeline(int key) const {
  if (key >= 0 && key < kDirTimelineCount) return m_DirTimelines[key];
  if (key >= kDirTimelineCount && key < kKeyTimelineCount) return m_ButtonTimelines[key - kDirTimelineCount];
  ReportBadIndex('V', key, kKeyTimelineCount, static_cast<int>(sizeof(cKeyTimeline)));
  return m_DirTimelines[0];
}
