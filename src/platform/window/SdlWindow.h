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
// SDL_ShowWindow without its wait for the window manager, which has no end
// when the window manager holds the map: the wait lasts kMapBoundMs at most.
// True once the window is shown; false when its map is still to come (SDL
// then learns of it from the map's event).
constexpr int kMapBoundMs = 2000;
bool ShowSdlWindow(SDL_Window* window);
// SDL_HideWindow, which also takes back a map the window manager still holds.
void HideSdlWindow(SDL_Window* window);
// A live key press told to the bound window as WM_KEYDOWN (Escape there asks
// for the close). Repeats of a held key are not new presses, and a script
// that replaces the keyboard shuts live keys out.
void TellKeyPress(const SDL_Event& event);

}  // namespace platform::window
