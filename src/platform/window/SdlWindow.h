#pragma once
// The SDL window behind the game window's handle, for the platform layer's
// own use (the presenter opens on it, the session makes it). Main thread only.
#include "platform/WinTypes.h"

struct SDL_Window;
union SDL_Event;

namespace platform::window {

// The window the session made (null: none).
void SetGameSdlWindow(SDL_Window* window);
// The SDL window of the handle: null unless it is the bound game window's.
SDL_Window* SdlWindowOf(HWND window);
// The handle bound to the game window, null when none is.
HWND BoundGameWindow();
// A live key press told to the bound window as WM_KEYDOWN (Escape there asks
// for the close). Repeats of a held key are not new presses, and a script
// that replaces the keyboard shuts live keys out.
void TellKeyPress(const SDL_Event& event);

}  // namespace platform::window
