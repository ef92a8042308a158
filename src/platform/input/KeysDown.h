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

}  // namespace platform
