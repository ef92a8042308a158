/*
 * Polls the keyboard and joysticks into a cKeyInput's direction word, its direction number (a 3 x
 * 3 grid, 5 at rest) and its button words. With KeyConfig.nMode 0, PollInput uses the fixed keys,
 * and a joystick that reports a direction or buttons takes precedence over the keyboard for that
 * part. Otherwise, PollInputByConfig reads KeyConfig's assignments. ReadInputDevices advances the
 * platform's input step, then polls only the list's first entry by the mode. A failed joystick
 * read makes ReadJoystick skip later reads through m_nJoyRetry.
 */
#include "library/input/KeyInput.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "library/input/KeyConfig.h"

cCheckedVector<cKeyInput> KeyInputList;

namespace {

// After a failed read, the next retryWait * 2 reads are skipped; with 60, that is 120.
constexpr int kRetryWaitFactor = 2;
// Positions at or below kAxisLow read as left or up, and at or above kAxisHigh as right or down.
// 55535 is 65535 minus 10000, and anything in between reads as centred.
constexpr DWORD kAxisLow = 10000;
constexpr DWORD kAxisHigh = 55535;

bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The keys of buttons 1 to 8 in the fixed mapping.
constexpr int kButtonKeys[] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};

// Sets the button's bit in the word while its key is down, and in `anew` when that press is new.
void ReadButtonKey(int vk, WORD bit, WORD& word, WORD& anew) {
  // The high bit means the key is down now; the low bit marks a press since the previous query.
  const SHORT state = GetAsyncKeyState(vk);
  if (state & 0x8000) word |= bit;
  if (state & 0x0001) anew |= bit;
}

// Adds one direction to the word and moves the number by its step on the 3 x 3 grid.
void AddDirection(WORD bit, WORD& word, int& number) {
  // Indexed by the bit's value, so bit must not exceed 8. Bits 1, 2, 4 and 8 step by -1, +1, -3
  // and +3; from 5, bits 1 and 4 give 5 - 1 - 3 = 1.
  static constexpr int kSteps[] = {0, -1, +1, 0, -3, 0, 0, 0, +3};
  word |= bit;
  number += kSteps[bit];
}

}  // namespace

int DirBitsToNumber(WORD dir) {
  int number = 5;
  // Here left wins over right and up over down, unlike PollInput's keyboard arrows, which cancel
  // out. For example, left with down gives 5 - 1 + 3 = 7.
  if (dir & KEYBIT_LEFT)
    number -= 1;
  else if (dir & KEYBIT_RIGHT)
    number += 1;
  if (dir & KEYBIT_UP)
    number -= 3;
  else if (dir & KEYBIT_DOWN)
    number += 3;
  return number;
}

bool CheckJoyAxis(const JOYINFOEX& joy, WORD code) {
  switch (code) {
    case JOYAXIS_LEFT:
      return joy.dwXpos <= kAxisLow;
    case JOYAXIS_RIGHT:
      return joy.dwXpos >= kAxisHigh;
    case JOYAXIS_UP:
      return joy.dwYpos <= kAxisLow;
    case JOYAXIS_DOWN:
      return joy.dwYpos >= kAxisHigh;
    default:
      // Non-axis codes never match, so a joystick assignment still gets its button test in
      // PollInputByConfig.
      return false;
  }
}

void cKeyInput::ResetJoyButtonMap() {
  // The default map sends joystick button bit i to game button i.
  for (size_t i = 0; i < m_JoyButtonMap.size(); ++i) m_JoyButtonMap[i] = static_cast<WORD>(1u << i);
}

bool cKeyInput::ReadJoystick(UINT joystick, int retryWait, JOYINFOEX& joy) {
  // While failed, each call consumes one retry without querying. Once the count reaches 0, the
  // device is queried again.
  if (!m_bJoyOk && m_nJoyRetry > 0) {
    --m_nJoyRetry;
    return false;
  }
  joy.dwSize = sizeof(JOYINFOEX);
  joy.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
  if (joyGetPosEx(joystick, &joy) != JOYERR_NOERROR) {
    m_bJoyOk = 0;
    m_nJoyRetry =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(retryWait) * kRetryWaitFactor, 0, INT_MAX));
    return false;
  }
  m_bJoyOk = 1;
  return true;
}

WORD cKeyInput::JoyButtons(DWORD buttons) const {
  WORD word = 0;
  // A map entry may hold several joystick bits; any one of them sets the game button.
  for (size_t i = 0; i < m_JoyButtonMap.size(); ++i)
    if (buttons & m_JoyButtonMap[i]) word |= static_cast<WORD>(1u << i);
  return word;
}

int cKeyInput::PollInput(UINT joystick, int flags, int retryWait) {
  // Leaves the input untouched and returns 0 when the configured mapping is active.
  if (KeyConfig.nMode != 0) return 0;
  bool joyDirection = false;
  bool joyButton = false;
  JOYINFOEX joy;
  if ((flags & POLL_JOYSTICK) && ReadJoystick(joystick, retryWait, joy)) {
    m_nDirNumber = 5;
    m_wDir = 0;
    if (CheckJoyAxis(joy, JOYAXIS_LEFT))
      AddDirection(KEYBIT_LEFT, m_wDir, m_nDirNumber);
    else if (CheckJoyAxis(joy, JOYAXIS_RIGHT))
      AddDirection(KEYBIT_RIGHT, m_wDir, m_nDirNumber);
    if (CheckJoyAxis(joy, JOYAXIS_UP))
      AddDirection(KEYBIT_UP, m_wDir, m_nDirNumber);
    else if (CheckJoyAxis(joy, JOYAXIS_DOWN))
      AddDirection(KEYBIT_DOWN, m_wDir, m_nDirNumber);
    m_wButton = JoyButtons(joy.dwButtons);
    joyDirection = m_nDirNumber != 5;
    joyButton = m_wButton != 0;
  }
  if (!(flags & POLL_KEYBOARD)) return 1;
  if (!joyDirection) {
    // Both keys of an axis held cancel out in the number but both bits stay.
    m_nDirNumber = 5;
    m_wDir = 0;
    static constexpr std::pair<int, WORD> kArrows[] = {
        {VK_LEFT, KEYBIT_LEFT}, {VK_RIGHT, KEYBIT_RIGHT}, {VK_UP, KEYBIT_UP}, {VK_DOWN, KEYBIT_DOWN}};
    for (auto [vk, bit] : kArrows)
      if (KeyDown(vk)) AddDirection(bit, m_wDir, m_nDirNumber);
  }
  // Joystick buttons never set new-press bits, so this stays 0 while joystick buttons are down.
  m_wButtonAnew = 0;
  if (!joyButton) {
    m_wButton = 0;
    for (size_t i = 0; i < std::size(kButtonKeys); ++i)
      ReadButtonKey(kButtonKeys[i], static_cast<WORD>(1u << i), m_wButton, m_wButtonAnew);
  }
  return 1;
}

int cKeyInput::PollInputByConfig(int /*players: the configuration holds one player's block*/, int retryWait) {
  const KEYCONFIGDATA& config = KeyConfig;
  // Key[0] to Key[3] are left, right, up and down, with left over right and up over down. Key[4 +
  // j] is button j, so a key count of 4 or less gives no buttons. Only keyboard buttons get
  // new-press bits.
  if (config.nMode == 0) return 0;
  // Counts beyond what the record holds are taken at their bound, so no
  // assignment indexes past the tables below.
  int joyCount = std::clamp(config.nJoyCount, 0, kMaxKeyJoysticks);
  int keyCount = std::clamp(config.nKeyCount, 0, kKeyAssignCount);
  std::array<JOYINFOEX, kMaxKeyJoysticks> joys{};
  std::array<bool, kMaxKeyJoysticks> joyRead{};
  for (int j = 0; j < joyCount; ++j) joyRead[j] = ReadJoystick(static_cast<UINT>(j), retryWait, joys[j]);

  auto isDown = [&](const KEYASSIGNDATA& key, bool direction) {
    if (key.nDevice == KEYDEVICE_KEYBOARD) return KeyDown(key.wCode);
    if (key.nDevice < 0 || key.nDevice >= joyCount || !joyRead[key.nDevice]) return false;
    const JOYINFOEX& joy = joys[key.nDevice];
    // A direction assignment matches on its axis or, read as a button mask, on any of those
    // joystick buttons.
    return (direction && CheckJoyAxis(joy, key.wCode)) || (joy.dwButtons & key.wCode) != 0;
  };

  // Every word is rebuilt from zero, so nothing carries over from the previous poll.
  m_nDirNumber = 5;
  m_wDir = 0;
  m_wButton = 0;
  m_wButtonAnew = 0;
  if (isDown(config.Key[0], true))
    AddDirection(KEYBIT_LEFT, m_wDir, m_nDirNumber);
  else if (isDown(config.Key[1], true))
    AddDirection(KEYBIT_RIGHT, m_wDir, m_nDirNumber);
  if (isDown(config.Key[2], true))
    AddDirection(KEYBIT_UP, m_wDir, m_nDirNumber);
  else if (isDown(config.Key[3], true))
    AddDirection(KEYBIT_DOWN, m_wDir, m_nDirNumber);
  for (int j = 0; j + 4 < keyCount; ++j) {
    const KEYASSIGNDATA& key = config.Key[4 + j];
    const auto bit = static_cast<WORD>(1u << j);
    if (key.nDevice == KEYDEVICE_KEYBOARD)
      ReadButtonKey(key.wCode, bit, m_wButton, m_wButtonAnew);
    else if (isDown(key, false))
      m_wButton |= bit;
  }
  return 1;
}

void ReadInputDevices(cCheckedVector<cKeyInput>& list) {
  platform::AdvanceInputStep();
  cKeyInput& input = list.VecAt(0);
  constexpr int kRetryWait = 60;
  if (KeyConfig.nMode != 0)
    input.PollInputByConfig(1, kRetryWait);
  else
    input.PollInput(JOYSTICKID1, POLL_JOYSTICK | POLL_KEYBOARD, kRetryWait);
}

platform::PressNumber ButtonPressRead(int button) {
  // Button indices 0 to 7 only. Under the configured mapping, a joystick assignment has no press
  // number and gives 0.
  if (button < 0 || button >= static_cast<int>(std::size(kButtonKeys))) return 0;
  if (KeyConfig.nMode == 0) return platform::PressRead(kButtonKeys[button]);
  const KEYASSIGNDATA& key = KeyConfig.Key[4 + button];
  return key.nDevice == KEYDEVICE_KEYBOARD ? platform::PressRead(key.wCode) : 0;
}
