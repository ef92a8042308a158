#include "platform/window/XWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string_view>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xutil.h>

namespace platform::window {

std::optional<XWindowHandles> XWindowOf(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Other drivers would leave an error behind, which SDL's next failure should tell instead.
  if (!window || !driver || std::string_view(driver) != "x11") return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return XWindowHandles{info.info.x11.display, info.info.x11.window};
}

void WriteWindowName(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x) return;
  char* title = const_cast<char*>(SDL_GetWindowTitle(window));
  XTextProperty name{};
  // A positive result counts characters no charset could hold, written as the default character.
  if (Xutf8TextListToTextProperty(x->display, &title, 1, XStdICCTextStyle, &name) < Success) return;
  XSetWMName(x->display, x->window, &name);
  XFree(name.value);
  XFlush(x->display);
}

}  // namespace platform::window
