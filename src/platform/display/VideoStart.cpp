#include "platform/display/VideoStart.h"

#include <SDL.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/LossCrashes.h"
#include "platform/window/XErrors.h"

namespace platform::display {
namespace {

// How long a start waits for the X server of a local display: one not
// there yet (started with the player), and one there that takes no
// connection yet (starting on a loaded machine, or resetting as its last
// client left).
constexpr auto kServerAppearBound = std::chrono::seconds(3);
constexpr auto kServerStartBound = std::chrono::seconds(10);
constexpr auto kServerRetryPause = std::chrono::milliseconds(50);

// Whether libwayland can find a display to try: without one it says so on
// stderr when SDL tries its Wayland driver.
bool WaylandDisplayNamed() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (socket && *socket) || (display && display[0] == '/') || (runtime && runtime[0] == '/');
}

std::string XDisplayNamed() {
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

bool LocalXDisplay(const std::string& display) { return display.size() > 1 && display[0] == ':'; }

// An X server makes the lock file of its display ":N" before it takes
// connections, and it holds its process id.
bool XServerRunsFor(const std::string& display) {
  std::ifstream lock("/tmp/.X" + display.substr(1, display.find('.') - 1) + "-lock");
  long pid = 0;
  return lock >> pid && pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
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

bool InitVideoWith(const std::string& drivers) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return started;
}

// SDL's X11 driver on the display named, tried again while the server of a
// local display is not there yet or takes no connection yet, until a close
// comes; empty once it has started, else what failed. A server waited for
// in vain once (the error box after it starts video again) is not again.
std::string StartX11(const std::string& display) {
  static bool waitedInVain = false;
  const auto start = std::chrono::steady_clock::now();
  for (bool waited = false;; waited = true) {
    SDL_ClearError();
    if (InitVideoWith("x11")) return "";
    std::string why = "the X display " + display + " cannot be opened (" + SDL_GetError() + ")";
    if (!LocalXDisplay(display)) return why;
    const bool serverRuns = XServerRunsFor(display);
    const auto bound = serverRuns ? kServerStartBound : kServerAppearBound;
    if (waitedInVain || std::chrono::steady_clock::now() - start >= bound || CloseHasCome()) {
      waitedInVain = true;
      return why + (serverRuns ? ": its server takes no connection" : ": no X server runs for it");
    }
    if (!waited) Diagnostic(why + ": the start waits for its server");
    std::this_thread::sleep_for(kServerRetryPause);
  }
}

// A display named in DISPLAY is X's; failing that, SDL's other drivers in
// its order (Wayland's only where libwayland can find a display).
bool InitVideo(bool driverNamed, std::string& xFailure) {
  if (driverNamed) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (const std::string display = XDisplayNamed(); !display.empty()) {
    xFailure = StartX11(display);
    if (xFailure.empty()) return true;
  }
  if (WaylandDisplayNamed()) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return InitVideoWith(DriversOtherThan("wayland"));
}

}  // namespace

bool StartVideo() {
  // Every window the player shows, the early boxes' too, answers X errors its own way.
  window::InstallXErrorHandlers();
  window::JudgeCrashes();
  const bool driverNamed = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  std::string xFailure;
  if (!InitVideo(driverNamed, xFailure)) return false;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  const bool unseen = driver == "offscreen" || driver == "dummy";
  if (!unseen || driverNamed) {
    if (!xFailure.empty()) Diagnostic(xFailure + ": the game shows through SDL's " + std::string(driver) + " driver");
    return true;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!xFailure.empty())
    SDL_SetError("%s, and no other display can be reached", xFailure.c_str());
  else
    SDL_SetError("no display to show the game on (DISPLAY or WAYLAND_DISPLAY is not set or cannot be reached)");
  return false;
}

}  // namespace platform::display
