/*
 * Keeps one hold state per scancode and a bitset of mouse buttons by virtual key. Key events go
 * through Press and LetGo; a focus loss moves keys to the over-focus-loss state, and
 * HeldOverFocusLoss then LetGoOfKeysUp release those the keyboard reports up.
 */
#include "platform/input/HeldKeys.h"

#include <algorithm>
#include <utility>

namespace platform {

bool HeldKeys::Press(SDL_Scancode key, BYTE virtualKey, BYTE keyCode) {
  Key& place = m_keys[key];
  // A key still marked held over a focus loss is refused here, so SDL's fresh press on return
  // counts no new press.
  if (place.hold != Hold::Up) return false;
  place = {Hold::Down, virtualKey, keyCode};
  return true;
}

// True when the previous state was Down or OverFocusLoss.
bool HeldKeys::LetGo(SDL_Scancode key) { return std::exchange(m_keys[key].hold, Hold::Up) != Hold::Up; }

void HeldKeys::Button(int virtualKey, bool down) { m_buttons.set(virtualKey, down); }

void HeldKeys::HoldOverFocusLoss(const Scancodes& letGoBySdl) {
  for (size_t key = 0; key < m_keys.size(); ++key) {
    Key& place = m_keys[key];
    const bool kept = letGoBySdl.test(key) || place.hold == Hold::OverFocusLoss;
    // A key with code 0 goes Up even if kept, since the keyboard can't be asked about it.
    place.hold = kept && place.keyCode ? Hold::OverFocusLoss : Hold::Up;
  }
  m_buttons.reset();
}

Scancodes HeldKeys::HeldOverFocusLoss(const KeyCodes& codes) const {
  Scancodes held;
  for (size_t key = 0; key < m_keys.size(); ++key)
    held.set(key, m_keys[key].hold == Hold::OverFocusLoss && codes.test(m_keys[key].keyCode));
  return held;
}

void HeldKeys::LetGoOfKeysUp(const Scancodes& keys, const KeyCodes& down) {
  for (size_t key = 0; key < m_keys.size(); ++key)
    if (keys.test(key) && !down.test(m_keys[key].keyCode)) m_keys[key].hold = Hold::Up;
}

bool HeldKeys::VirtualKeyDown(int virtualKey) const {
  if (virtualKey <= 0 || virtualKey >= kVirtualKeyCount) return false;
  if (m_buttons.test(virtualKey)) return true;
  return std::ranges::any_of(ScancodesOfVirtualKey(virtualKey), [&](int key) {
    // The stored virtual key must match, so a place that Num Lock now reads differently still
    // presses what it pressed.
    return m_keys[key].hold != Hold::Up && m_keys[key].virtualKey == virtualKey;
  });
}

KeyCodes HeldKeys::KeyCodesDown() const {
  KeyCodes down;
  for (const Key& place : m_keys)
    if (place.hold != Hold::Up) down.set(place.keyCode);
  // Held keys with unknown code set bit 0; clearing it leaves only real codes.
  return down.reset(0);  // keys whose codes are not known
}

}  // namespace platform
