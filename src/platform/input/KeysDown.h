#pragma once
// What the keyboard itself holds, asked of the display rather than read from
// the key events the window was sent.
#include <SDL.h>

#include <bitset>

namespace platform {

using Scancodes = std::bitset<SDL_NUM_SCANCODES>;

// Which of the keys at `asked` the display says are down now. Where it
// cannot tell (no X display behind `window`), none.
Scancodes KeysDownOnDisplay(SDL_Window* window, const Scancodes& asked);

}  // namespace platform
