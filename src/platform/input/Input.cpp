#include "platform/input/Input.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <utility>

#include "platform/Harness.h"
#include "platform/input/HeldKeys.h"
#include "platform/input/KeysDown.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform {
namespace {

constexpr SDL_JoystickID kNoJoystick = -1;

struct KeyRead {
  bool down = false;
  bool anew = false;  // the first read to see this press of the key
};

// SDL axes run from -32768 to 32767; the player expects 0..65535.
constexpr DWORD ScaleAxis(Sint16 value) { return static_cast<DWORD>(value + 32768); }

struct JoystickSlot {
  SDL_Joystick* handle = nullptr;
  SDL_JoystickID id = kNoJoystick;
  JoystickState state;
};

class InputSnapshot {
 public:
  KeyRead ReadKey(int vk) {
    std::lock_guard lock(m_mutex);
    if (auto* script = Script()) return {Held(vk, [&](int key) { return script->Current().keys.test(key); }), false};
    bool anew = false;
    const bool down = Held(vk, [&](int key) {
      const bool held = m_held.VirtualKeyDown(key);
      auto& unread = m_unread[key];
      // A tap is taken in the step after it; one press of a key a step.
      if (!m_takenInStep.test(key) && !unread.empty() && (held || unread.front().step < m_step)) {
        m_lastRead[key] = unread.front().number;
        unread.pop_front();
        // The next press of the key waits from now for its step.
        if (!unread.empty()) unread.front().step = std::max(unread.front().step, m_step);
        m_takenInStep.set(key);
        m_tappedInStep.set(key, !held);
        anew = true;
      }
      // A tap taken reads down for the rest of its step.
      return held || m_tappedInStep.test(key);
    });
    return {down, anew};
  }

  JoystickState Joystick(UINT number) {
    std::lock_guard lock(m_mutex);
    if (auto* script = Script()) return script->Current().joysticks[number];
    return m_joysticks[number].state;
  }

  // A press not read by the end of the step after the one it came in is gone,
  // but for the newest press of a key still held: a read still takes it anew.
  void Advance() {
    std::lock_guard lock(m_mutex);
    if (auto* script = Script()) script->Advance();
    ++m_step;
    m_takenInStep.reset();
    m_tappedInStep.reset();
    for (int vk = 0; vk < kVirtualKeyCount; ++vk) {
      auto& unread = m_unread[vk];
      if (unread.empty()) continue;
      const size_t held = m_held.VirtualKeyDown(vk) ? 1 : 0;
      while (unread.size() > held && unread.front().step + 1 < m_step) unread.pop_front();
    }
  }

  PressNumber NumberOf(const SDL_Event& event) {
    std::lock_guard lock(m_mutex);
    return IsSameEvent(event, m_lastEvent) ? m_pressCount : 0;
  }

  PressNumber PressRead(int vk) {
    std::lock_guard lock(m_mutex);
    return vk > 0 && vk < kVirtualKeyCount ? m_lastRead[vk] : 0;
  }

  PressNumber OldestNotHandedOn() {
    std::lock_guard lock(m_mutex);
    PressNumber oldest = m_pressCount + 1;
    for (int vk = 0; vk < kVirtualKeyCount; ++vk) {
      if (!m_unread[vk].empty()) oldest = std::min(oldest, m_unread[vk].front().number);
      if (m_takenInStep.test(vk)) oldest = std::min(oldest, m_lastRead[vk]);
    }
    return oldest;
  }

  bool Scripted() {
    std::lock_guard lock(m_mutex);
    return Script() != nullptr;
  }

  void ReplaceScript(std::optional<InputScript> script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
    m_scriptChecked = true;
  }

  void Button(int vk, bool down, const SDL_Event& event) {
    if (vk <= 0) return;
    std::lock_guard lock(m_mutex);
    m_held.Button(vk, down);
    if (down) NumberPress(vk, event);
  }

  // A key held over a focus loss, which SDL reports pressed anew when it
  // repeats on the return, is no new press. A press keeps the X key code of
  // the X key press handed out right before it.
  void Key(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    if (key.scancode < 0 || key.scancode >= SDL_NUM_SCANCODES) return;
    std::lock_guard lock(m_mutex);
    if (event.type == SDL_KEYUP) {
      if (m_held.LetGo(key.scancode)) m_letGoInARow.set(key.scancode);
      return;
    }
    const int vk = VirtualKeyFromScancode(key.scancode, (key.mod & KMOD_NUM) != 0);
    if (vk > 0 && m_held.Press(key.scancode, static_cast<BYTE>(vk), m_xKeyPressed)) NumberPress(vk, event);
  }

  // Takes the X event behind an SDL event, or the lack of one. The release
  // of a key held over a focus loss, which SDL drops (it let the key go at
  // the loss), lets the key go if the keyboard has it up: a key pressed
  // again at once stays held.
  void XKey(const SDL_Event& event) {
    const XEvent* x = window::XEventOf(event);
    m_xKeyPressed = x && x->type == KeyPress ? static_cast<BYTE>(x->xkey.keycode) : 0;
    if (!x || x->type != KeyRelease) return;
    KeyCodes released;
    released.set(x->xkey.keycode);
    LetGoOfHeldOverKeysUp(x->xkey.display, released);
  }

  // Any event but a key's release ends a row of releases.
  void EndReleaseRow() { m_letGoInARow.reset(); }

  // SDL lets go of the keys held right before it tells of a focus loss: as
  // the keyboard reads, they stay held while the window is away, and after,
  // until the keyboard has them up. Taps not read are forgotten.
  void LeaveFocus() {
    std::lock_guard lock(m_mutex);
    m_held.HoldOverFocusLoss(std::exchange(m_letGoInARow, {}));
    ForgetEveryPress();
  }

  // The focus is back: a key let go while the window was away is up.
  void LetGoOfKeysUpOnReturn(SDL_Window* window) {
    const auto handles = window::XWindowOf(window);
    LetGoOfHeldOverKeysUp(handles ? handles->display : nullptr, KeyCodes{}.set());
  }

  KeyCodes KeyCodesHeld() {
    std::lock_guard lock(m_mutex);
    return m_held.KeyCodesDown();
  }

  void MoveCursor(int x, int y) {
    std::lock_guard lock(m_mutex);
    m_cursor = POINT{x, y};
  }

  std::optional<POINT> Cursor() {
    std::lock_guard lock(m_mutex);
    return m_cursor;
  }

  // The presses still waiting for a taker are unread, from the next step on,
  // however many steps the box took; every other press counts as read.
  void ForgetTaps(std::span<const QueuedPress> stillQueued) {
    std::lock_guard lock(m_mutex);
    ForgetEveryPress();
    for (const QueuedPress& press : stillQueued)
      if (press.virtualKey > 0 && press.virtualKey < kVirtualKeyCount)
        m_unread[press.virtualKey].push_back({press.number, m_step});
  }

  void JoystickAdded(int deviceIndex) {
    SDL_Joystick* handle = SDL_JoystickOpen(deviceIndex);
    if (!handle) return;
    std::lock_guard lock(m_mutex);
    SDL_JoystickID id = SDL_JoystickInstanceID(handle);
    auto free = std::find_if(m_joysticks.begin(), m_joysticks.end(), [](auto& s) { return s.id == kNoJoystick; });
    if (FindSlot(id) || free == m_joysticks.end()) {
      SDL_JoystickClose(handle);  // already open (SDL counts opens), or no number left
      return;
    }
    free->handle = handle;
    free->id = id;
    free->state = {true, ScaleAxis(SDL_JoystickGetAxis(handle, 0)), ScaleAxis(SDL_JoystickGetAxis(handle, 1)), 0};
  }

  void JoystickRemoved(SDL_JoystickID id) {
    std::lock_guard lock(m_mutex);
    if (auto* slot = FindSlot(id)) CloseSlot(*slot);
  }

  void CloseAll() {
    std::lock_guard lock(m_mutex);
    for (auto& slot : m_joysticks)
      if (slot.handle) CloseSlot(slot);
  }

  void Axis(SDL_JoystickID id, int axis, Sint16 value) {
    std::lock_guard lock(m_mutex);
    auto* slot = FindSlot(id);
    if (!slot) return;
    if (axis == 0) slot->state.x = ScaleAxis(value);
    if (axis == 1) slot->state.y = ScaleAxis(value);
  }

  void Button(SDL_JoystickID id, int button, bool down) {
    std::lock_guard lock(m_mutex);
    auto* slot = FindSlot(id);
    if (!slot || button < 0 || button >= 32) return;
    DWORD bit = DWORD{1} << button;
    slot->state.buttons = down ? slot->state.buttons | bit : slot->state.buttons & ~bit;
  }

 private:
  template <typename IsDown>
  static bool Held(int vk, IsDown isDown) {
    if (vk <= 0 || vk >= kVirtualKeyCount) return false;
    if (isDown(vk)) return true;
    switch (vk) {
      case VK_SHIFT:
        return isDown(VK_LSHIFT) || isDown(VK_RSHIFT);
      case VK_CONTROL:
        return isDown(VK_LCONTROL) || isDown(VK_RCONTROL);
      case VK_MENU:
        return isDown(VK_LMENU) || isDown(VK_RMENU);
      default:
        return false;
    }
  }

  // The script named by ZANDREL_INPUT, read on first use. A script that
  // cannot be read holds nothing, so a broken test fails instead of reading the desk.
  InputScript* Script() {
    if (!m_scriptChecked) {
      m_scriptChecked = true;
      if (const std::string& path = Harness().inputScript; !path.empty()) {
        std::string error;
        m_script = InputScript::Load(path, error);
        if (!m_script) {
          std::fprintf(stderr, "ZANDREL_INPUT %s\n", error.c_str());
          m_script.emplace();
        }
      }
    }
    return m_script ? &*m_script : nullptr;
  }

  JoystickSlot* FindSlot(SDL_JoystickID id) {
    for (auto& slot : m_joysticks)
      if (slot.id == id) return &slot;
    return nullptr;
  }

  static void CloseSlot(JoystickSlot& slot) {
    SDL_JoystickClose(slot.handle);
    slot = {};
  }

  // Lets go of the keys held over a focus loss, of the X key codes `asked`,
  // that the keyboard has up (all of them where there is no keyboard to
  // ask). The keyboard is asked with the lock let go: the main thread, which
  // alone writes the record, asks.
  void LetGoOfHeldOverKeysUp(Display* display, const KeyCodes& asked) {
    std::unique_lock lock(m_mutex);
    const Scancodes candidates = m_held.HeldOverFocusLoss(asked);
    if (candidates.none()) return;
    lock.unlock();
    const KeyCodes down = KeysDownOnDisplay(display);
    lock.lock();
    m_held.LetGoOfKeysUp(candidates, down);
  }

  // The lock held: numbers a press of the key, which waits for a read.
  void NumberPress(int vk, const SDL_Event& event) {
    m_unread[vk].push_back({++m_pressCount, m_step});
    m_lastEvent = event;
  }

  void ForgetEveryPress() {
    m_takenInStep.reset();
    m_tappedInStep.reset();
    for (auto& unread : m_unread) unread.clear();
  }

  static bool IsSameEvent(const SDL_Event& a, const SDL_Event& b) {
    if (a.type != b.type || a.common.timestamp != b.common.timestamp) return false;
    if (a.type == SDL_KEYDOWN) return a.key.keysym.scancode == b.key.keysym.scancode && !a.key.repeat;
    return a.type == SDL_MOUSEBUTTONDOWN && a.button.button == b.button.button;
  }

  struct UnreadPress {
    PressNumber number;
    std::uint64_t step;  // the step it came in
  };

  std::mutex m_mutex;
  HeldKeys m_held;  // the one record of the keys held
  // Main thread only: the key code of the X key press handed out last, for
  // the key event after it, and the keys let go since the last other event.
  BYTE m_xKeyPressed = 0;
  Scancodes m_letGoInARow;
  // Every press is numbered in the order it came; a read takes a key's oldest
  // press no read has taken, one a step.
  PressNumber m_pressCount = 0;
  std::uint64_t m_step = 0;
  std::array<std::deque<UnreadPress>, kVirtualKeyCount> m_unread;
  std::array<PressNumber, kVirtualKeyCount> m_lastRead{};
  std::bitset<kVirtualKeyCount> m_takenInStep, m_tappedInStep;
  SDL_Event m_lastEvent{};        // that of the last press numbered
  std::optional<POINT> m_cursor;  // none until the pointer has moved over the window
  std::array<JoystickSlot, kMaxJoysticks> m_joysticks{};
  std::optional<InputScript> m_script;
  bool m_scriptChecked = false;
};

InputSnapshot& Snapshot() {
  static InputSnapshot snapshot;
  return snapshot;
}

}  // namespace

void HandleInputEvent(const SDL_Event& event) {
  auto& snapshot = Snapshot();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!event.key.repeat) snapshot.Key(event);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      snapshot.Button(VirtualKeyFromMouseButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, event);
      break;
    case SDL_MOUSEMOTION:
      snapshot.MoveCursor(event.motion.x, event.motion.y);
      break;
    case SDL_JOYDEVICEADDED:
      snapshot.JoystickAdded(event.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      snapshot.JoystickRemoved(event.jdevice.which);
      break;
    case SDL_JOYAXISMOTION:
      snapshot.Axis(event.jaxis.which, event.jaxis.axis, event.jaxis.value);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      snapshot.Button(event.jbutton.which, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) snapshot.LeaveFocus();
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        snapshot.LetGoOfKeysUpOnReturn(SDL_GetWindowFromID(event.window.windowID));
      break;
    default:
      break;
  }
  if (event.type != SDL_KEYUP) snapshot.EndReleaseRow();
  snapshot.XKey(event);
}

void CloseJoysticks() { Snapshot().CloseAll(); }

KeyCodes KeyCodesHeld() { return Snapshot().KeyCodesHeld(); }

InputEvents::InputEvents() {
  // joyGetPosEx reads a joystick whichever window has the focus; so do we.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  m_joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  if (!m_joysticks) std::fprintf(stderr, "no joysticks: %s\n", SDL_GetError());
  m_registration = RegisterSdlEventHandler(HandleInputEvent);
}

InputEvents::~InputEvents() {
  m_registration = TurnRegistration{};
  CloseJoysticks();
  if (m_joysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void AdvanceInputStep() { Snapshot().Advance(); }

void ForgetTaps(std::span<const QueuedPress> stillQueued) { Snapshot().ForgetTaps(stillQueued); }

PressNumber NumberOfPress(const SDL_Event& event) { return Snapshot().NumberOf(event); }

PressNumber PressRead(int virtualKey) { return Snapshot().PressRead(virtualKey); }

PressNumber OldestPressNotHandedOn() { return Snapshot().OldestNotHandedOn(); }

bool KeyboardScripted() { return Snapshot().Scripted(); }

void SetInputScriptForTesting(std::optional<InputScript> script) { Snapshot().ReplaceScript(std::move(script)); }

}  // namespace platform

SHORT GetAsyncKeyState(int virtualKey) {
  const auto read = platform::Snapshot().ReadKey(virtualKey);
  return static_cast<SHORT>((read.down ? 0x8000 : 0) | (read.anew ? 0x0001 : 0));
}

BOOL GetCursorPos(POINT* point) {
  const std::optional<POINT> cursor = platform::Snapshot().Cursor();
  if (!cursor || !point) return FALSE;
  *point = *cursor;
  return TRUE;
}

MMRESULT joyGetPosEx(UINT joystick, JOYINFOEX* info) {
  if (!info || joystick >= platform::kMaxJoysticks) return JOYERR_PARMS;
  auto state = platform::Snapshot().Joystick(joystick);
  if (!state.present) return JOYERR_UNPLUGGED;
  info->dwXpos = state.x;
  info->dwYpos = state.y;
  info->dwButtons = state.buttons;
  info->dwButtonNumber = static_cast<DWORD>(std::popcount(state.buttons));
  return JOYERR_NOERROR;
}
