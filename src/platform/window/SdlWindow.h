#pragma once
// The SDL window behind the game window's handle, for the platform layer's
// own use (the presenter opens on it, the session makes it). Main thread only.
#include "platform/WinTypes.h"

struct SDL_Window;

namespace platform::window {

// The window the session made (null: none).
void SetGameSdlWindow(SDL_Window* window);
// The SDL window of the handle: null unless it is the bound game window's.
SDL_Window* SdlWindowOf(HWND window);
// The handle bound to the game window, null when none is.
HWND BoundGameWindow();

}  // namespace platform::window
