#include "platform/display/VideoStart.h"

#include <SDL.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Descriptors.h"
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
// A reset ends the connections it meets within milliseconds; a server that
// listens and fails every try for this long refuses the player (its cookie).
constexpr auto kServerRefusalBound = std::chrono::seconds(1);
constexpr auto kServerRetryPause = std::chrono::milliseconds(50);
// What opening a display takes at once: its connection, the cookie's file, a
// library loaded on the way. A start with fewer free (a low `ulimit -n`) is
// out of descriptors, whatever its server does: told as such once it has
// lasted the refusal's bound, as a thread of the start's own may let some go.
constexpr int kDescriptorsToOpenADisplay = 4;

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

// "N" of a local display ":N" or ":N.S".
std::string DisplayNumber(const std::string& display) { return display.substr(1, display.find('.') - 1); }

// An X server makes the lock file of its display ":N" before it takes
// connections, and it holds its process id.
bool XServerRunsFor(const std::string& display) {
  std::ifstream lock("/tmp/.X" + DisplayNumber(display) + "-lock");
  long pid = 0;
  return lock >> pid && pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Whether the server of a local display takes a connection on its socket,
// the abstract one or the file.
bool XServerListens(const std::string& display) {
  const std::string path = "/tmp/.X11-unix/X" + DisplayNumber(display);
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (probe >= 0) close(probe);
    if (taken) return true;
  }
  return false;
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

// A hindrance the start has met: whether it has lasted the bound since first met.
class Hindrance {
 public:
  bool Lasted(std::chrono::steady_clock::time_point now) {
    if (!m_met) m_since = now;
    m_met = true;
    return now - m_since >= kServerRefusalBound;
  }

 private:
  bool m_met = false;
  std::chrono::steady_clock::time_point m_since{};
};

// The wait for a display's server.
struct ServerWait {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  Hindrance refusal, shortage;
};

// What keeps SDL's X11 driver from a local display now, or nothing while
// the display's server may still come to take the connection: one not there
// yet (started with the player), starting, or resetting as its last client
// left, which ends the connections it had just taken (again and again while
// another client comes and goes). A server that listens and still fails
// every try for a while refuses.
std::optional<std::string> NoServerToWaitFor(const std::string& display, ServerWait& wait) {
  // The person's close ends the wait: the server is not what failed then.
  if (CloseHasCome()) return "a close came before its server took the connection";
  const auto now = std::chrono::steady_clock::now();
  const auto waited = now - wait.start;
  // Short of descriptors, the probes below would fail as if no server ran.
  if (auto shortage = DescriptorShortage(kDescriptorsToOpenADisplay))
    return wait.shortage.Lasted(now) ? shortage : std::nullopt;
  const bool serverRuns = XServerRunsFor(display);
  if (XServerListens(display) && wait.refusal.Lasted(now)) return "its server refuses the connection";
  if (!serverRuns && waited >= kServerAppearBound) return "no X server runs for it";
  if (waited >= kServerStartBound) return "its server takes no connection";
  return std::nullopt;
}

// SDL's X11 driver on the display named, tried again while the server of a
// local display may still come to take the connection, until a close comes;
// empty once it has started, else what failed. A server waited for in vain
// once (the error box after it starts video again) is not again.
std::string StartX11(const std::string& display) {
  static bool waitedInVain = false;
  ServerWait wait;
  for (bool waited = false;; waited = true) {
    SDL_ClearError();
    window::NoteDisplayTry(true);
    if (InitVideoWith("x11")) return "";
    window::NoteDisplayTry(false);
    const std::string why = "the X display " + display + " cannot be opened (" + SDL_GetError() + ")";
    if (!LocalXDisplay(display)) return why;
    const auto noServer = NoServerToWaitFor(display, wait);
    if (noServer || waitedInVain) {
      waitedInVain = true;
      return why + ": " +
             noServer.value_or(DescriptorShortage(kDescriptorsToOpenADisplay).value_or("no X server came for it"));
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
  if (driver == "x11") window::NoteDisplayOpened();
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
