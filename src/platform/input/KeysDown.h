#pragma once
// What the keyboard itself holds, asked of the X display rather than read
// from the key events the window was sent.
#include <bitset>

struct _XDisplay;

namespace platform {

// X key codes run from 8 to 255.
using KeyCodes = std::bitset<256>;

// The keys the display's keyboard holds down now, by their X key codes.
// None where there is no display to ask.
KeyCodes KeysDownOnDisplay(_XDisplay* display);

// The X key codes of the game's keys, found by their places on the keyboard
// (as the game reads them) whatever the layout prints on them: the arrows,
// the default key configuration's Z, X, C, V, A, S, D and F, Space, and F1
// to F3. Not Escape: it is the key that cancels a switcher or a menu, and
// its press, which ended another client's grab, was that client's. None
// where the display has no keyboard extension.
KeyCodes GameKeyCodes(_XDisplay* display);

}  // namespace platform
