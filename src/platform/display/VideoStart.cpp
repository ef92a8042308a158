#include "platform/display/VideoStart.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/window/LossCrashes.h"
#include "platform/window/XErrors.h"

namespace platform::display {
namespace {

// Whether libwayland can find a display to try: without one it says so on
// stderr when SDL tries its Wayland driver.
bool WaylandDisplayNamed() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (socket && *socket) || (display && display[0] == '/') || (runtime && runtime[0] == '/');
}

// SDL's video drivers in its own order, less the one named.
std::string DriversOtherThan(std::string_view left) {
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name != left) drivers.append(drivers.empty() ? "" : ",").append(name);
  }
  return drivers;
}

bool InitVideo(bool driverNamed) {
  if (driverNamed || WaylandDisplayNamed()) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, DriversOtherThan("wayland").c_str());
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return started;
}

}  // namespace

bool StartVideo() {
  // Every window the player shows, the early boxes' too, answers X errors its own way.
  window::InstallXErrorHandlers();
  window::JudgeCrashes();
  const bool driverNamed = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  if (!InitVideo(driverNamed)) return false;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const bool unseen = driver == "offscreen" || driver == "dummy";
  if (!unseen || driverNamed) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetError("no display to show the game on (DISPLAY or WAYLAND_DISPLAY is not set or cannot be reached)");
  return false;
}

}  // namespace platform::display
