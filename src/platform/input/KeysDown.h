#pragma once
// What the keyboard itself holds, asked of the X display rather than read
// from the key events the window was sent, and which of its keys the game reads.
#include <array>
#include <bitset>
#include <cstdint>

#include "platform/input/VirtualKeys.h"

struct _XDisplay;

namespace platform {

// X key codes run from 8 to 255.
using KeyCodes = std::bitset<256>;

// The keys the display's keyboard holds down now, by their X key codes.
// None where there is no display to ask.
KeyCodes KeysDownOnDisplay(_XDisplay* display);

// The keys the key configuration assigns, as it loads them (until then,
// those of the fixed mapping: the arrows and Z, X, C, V, A, S, D and F).
// Any thread.
void SetConfiguredKeys(const VirtualKeySet& keys);
// The keys the game reads: the configured ones and the scenes' own (Space,
// F1 to F3), but Escape, the key that cancels a switcher or a menu: its
// press, which ended another client's grab, was that client's.
VirtualKeySet KeysTheGameReads();

// The SDL scancode of each X key code, found by its place on the keyboard
// (as the game reads keys) whatever the layout prints on it; 0 for a code
// with no place the game knows, and for all where the display has no
// keyboard extension.
using PlacesOfKeyCodes = std::array<std::uint16_t, 256>;
PlacesOfKeyCodes PlacesOnDisplay(_XDisplay* display);

// The X key codes of the places that may press any of `keys` (Num Lock on or off).
KeyCodes KeyCodesOf(const VirtualKeySet& keys, const PlacesOfKeyCodes& places);

}  // namespace platform
