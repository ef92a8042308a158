#include "platform/window/XErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

#include "platform/Diagnostics.h"
#include "platform/Thread.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XWindow.h"

namespace platform::window {
namespace {

constexpr int kExitDisplayLost = 1;

std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowLost{false};
std::atomic<bool> lossTaken{false};

int OnXError(Display* display, XErrorEvent* error) {
  const unsigned long watched = watchedWindow.load();
  if (watched != 0 && error->resourceid == watched) {
    windowLost = true;
    return 0;
  }
  if (windowLost.load()) return 0;  // the window's resources go with it while the program closes
  // Errors about windows that other clients destroyed come and go with the
  // desktop: they belong in the report, not on the terminal.
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  char line[256];
  std::snprintf(line, sizeof line, "X error %s (request %d, resource 0x%lx) passed over", text,
                static_cast<int>(error->request_code), error->resourceid);
  Diagnostic(line);
  return 0;
}

[[noreturn]] int OnXIOError(Display*) {
  Diagnostic("the connection to the X display is lost: the player ends");
  EndProcessNow(kExitDisplayLost);
}

}  // namespace

void InstallXErrorHandlers() {
  static const bool installed = [] {
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnXIOError);
    return true;
  }();
  (void)installed;
}

void WatchXWindow(SDL_Window* window) {
  const auto x = XWindowOf(window);
  watchedWindow = x ? x->window : 0;
  if (x) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteXEvent(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  const unsigned long watched = watchedWindow.load();
  if (x.type != DestroyNotify || watched == 0 || x.xdestroywindow.window != watched) return;
  // A renderer that needs another kind of window (OpenGL) has SDL make the
  // game's window anew: the old one's end is no loss.
  const auto now = XWindowOf(SdlWindowOf(BoundGameWindow()));
  if (now && now->window != watched) {
    watchedWindow = now->window;
    return;
  }
  windowLost = true;
}

bool TakeWindowLost() { return windowLost.load() && !lossTaken.exchange(true); }

}  // namespace platform::window
