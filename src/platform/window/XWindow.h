#pragma once
// The X side of SDL's windows, where SDL drives them through X11: what SDL
// leaves undone or wrong there. Main thread only; on any other video driver
// these do nothing.
#include <optional>

struct SDL_Window;
struct _XDisplay;

namespace platform::window {

struct XWindowHandles {
  _XDisplay* display = nullptr;
  unsigned long window = 0;
};
// The X display and window of an SDL window; none unless SDL drives it through X11.
std::optional<XWindowHandles> XWindowOf(SDL_Window* window);

// Writes the window's title into WM_NAME as the old text conventions have
// it (Latin-1, else compound text): SDL puts the UTF-8 bytes there marked as
// Latin-1, which a window manager or tool that reads only WM_NAME shows as
// garbage. _NET_WM_NAME, SDL's own, is right and stays.
void WriteWindowName(SDL_Window* window);

}  // namespace platform::window
