#include "platform/window/XErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/Diagnostics.h"
#include "platform/Thread.h"
#include "platform/window/XWindow.h"

namespace platform::window {
namespace {

constexpr int kExitDisplayLost = 1;

SDL_Window* watchedSdl = nullptr;  // main thread
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowLost{false};
std::atomic<bool> lossTaken{false};

// An error is told once for each request and resource: a window another
// client destroyed fails every request drawn into it, every frame, and the
// report would grow without bound. The set is emptied when it grows large.
class ToldErrors {
 public:
  bool FirstTime(const XErrorEvent& error) {
    constexpr size_t kMostKept = 1024;
    std::lock_guard lock(m_mutex);
    if (m_told.size() >= kMostKept) m_told.clear();
    return m_told.emplace(error.error_code, error.request_code, error.resourceid).second;
  }

 private:
  std::mutex m_mutex;
  std::set<std::tuple<int, int, unsigned long>> m_told;
};

ToldErrors& Told() {
  static ToldErrors* told = new ToldErrors;  // Xlib may report an error during the exit
  return *told;
}

int OnXError(Display* display, XErrorEvent* error) {
  const unsigned long watched = watchedWindow.load();
  if (watched != 0 && error->resourceid == watched) {
    windowLost = true;
    return 0;
  }
  if (windowLost.load()) return 0;  // the window's resources go with it while the program closes
  if (!Told().FirstTime(*error)) return 0;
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

// An UnmapNotify of the window put at the head of Xlib's queue, where a wait
// of SDL's for one finds it.
void AnswerWaitForUnmap(SDL_Window* window) {
  const auto x = XWindowOf(window);
  if (!x) return;
  XEvent unmap{};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.send_event = True;
  unmap.xunmap.display = x->display;
  unmap.xunmap.event = unmap.xunmap.window = x->window;
  XPutBackEvent(x->display, &unmap);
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
  if (window != watchedSdl) {
    watchedSdl = window;
    windowLost = false;
    lossTaken = false;
  }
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
  // window anew: the old one's end is no loss.
  const auto now = XWindowOf(watchedSdl);
  if (now && now->window != watched) {
    watchedWindow = now->window;
    return;
  }
  windowLost = true;
}

bool TakeWindowLost() { return windowLost.load() && !lossTaken.exchange(true); }

bool IsXWindowLost(SDL_Window* window) { return window && window == watchedSdl && windowLost.load(); }

void DestroySdlWindow(SDL_Window* window) {
  if (!window) return;
  if (IsXWindowLost(window))
    AnswerWaitForUnmap(window);
  else
    WithdrawHeldMap(window);
  SDL_DestroyWindow(window);
  // Its id stays watched: Xlib reports the errors of requests made on it later.
  if (window == watchedSdl) watchedSdl = nullptr;
}

CloseOnLoss::CloseOnLoss(SDL_Window* window, std::string told) : m_window(window), m_told(std::move(told)) {
  WatchXWindow(window);
  m_events = RegisterSdlEventHandler(&NoteXEvent);
  m_watch = RegisterTurnTask([this] {
    WatchXWindow(m_window);
    if (!TakeWindowLost()) return;
    Diagnostic(m_told);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

}  // namespace platform::window
