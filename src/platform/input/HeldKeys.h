#pragma once
// The one record of the keys and mouse buttons held. The input snapshot
// (Input.cpp) owns it and alone writes it, on the main thread under its
// lock; everything else derives from it: whether a virtual key is down (two
// keys may press one), and the X key codes held, which the keyboard grab
// watch reads. SDL keeps a key state of its own, which nothing reads: it is
// kept in step by key events, never written beside this one.
#include <SDL_scancode.h>

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/input/KeysDown.h"
#include "platform/input/VirtualKeys.h"

namespace platform {

using Scancodes = std::bitset<SDL_NUM_SCANCODES>;

class HeldKeys {
 public:
  // The key goes down as `virtualKey`, what its place reads as now, and lets
  // go of that one, whatever Num Lock makes of the place meanwhile. Its X key
  // code (0: not known) is what the keyboard is asked of it by. False for a
  // key held already: one held over a focus loss, which SDL reports pressed
  // anew on the return, is no new press.
  bool Press(SDL_Scancode key, BYTE virtualKey, BYTE keyCode);
  // False for a key that was not held.
  bool LetGo(SDL_Scancode key);
  void Button(int virtualKey, bool down);

  // A focus loss lets go of every key and button but the keys `letGoBySdl`
  // at the loss and those held over an earlier one: they stay held over it,
  // until the keyboard has them up. A key whose X key code is not known
  // cannot be asked about and is let go.
  void HoldOverFocusLoss(const Scancodes& letGoBySdl);
  // The keys held over a focus loss whose X key codes are among `codes`.
  Scancodes HeldOverFocusLoss(const KeyCodes& codes) const;
  // Lets go of those of `keys` whose X key codes are not `down`.
  void LetGoOfKeysUp(const Scancodes& keys, const KeyCodes& down);

  // Asks only the places that may press the key.
  bool VirtualKeyDown(int virtualKey) const;
  KeyCodes KeyCodesDown() const;

 private:
  enum class Hold : std::uint8_t { Up, Down, OverFocusLoss };
  struct Key {
    Hold hold = Hold::Up;
    BYTE virtualKey = 0;  // what its last press pressed
    BYTE keyCode = 0;     // the X key code of its last press
  };
  std::array<Key, SDL_NUM_SCANCODES> m_keys{};
  VirtualKeySet m_buttons;  // by their virtual keys
};

}  // namespace platform
