#include "platform/display/VideoStart.h"

#include <SDL.h>

#include <string_view>

#include "platform/window/XErrors.h"

namespace platform::display {

bool StartVideo() {
  // Every window the player shows, the early boxes' too, answers X errors its own way.
  window::InstallXErrorHandlers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const bool unseen = driver == "offscreen" || driver == "dummy";
  if (!unseen || SDL_GetHint(SDL_HINT_VIDEODRIVER)) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetError("no display to show the game on (DISPLAY or WAYLAND_DISPLAY is not set or cannot be reached)");
  return false;
}

}  // namespace platform::display
