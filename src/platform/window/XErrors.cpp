#include "platform/window/XErrors.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/window/LossCrashes.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

SDL_Window* watchedSdl = nullptr;  // main thread
std::atomic<bool> windowLost{false};
std::atomic<bool> lossTaken{false};

// The X ids the watched window has had, the current one last: a renderer that
// needs another kind of window (OpenGL) has SDL make it anew. Xlib may report
// an error on any thread that uses the connection.
class WatchedIds {
 public:
  bool Contains(unsigned long id) {
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_ids.clear();
  }
  void Add(unsigned long id) {
    constexpr size_t kMostKept = 8;
    std::lock_guard lock(m_mutex);
    if (!m_ids.empty() && m_ids.back() == id) return;
    if (m_ids.size() == kMostKept) m_ids.erase(m_ids.begin());
    m_ids.push_back(id);
  }

 private:
  std::mutex m_mutex;
  std::vector<unsigned long> m_ids;
};

// The crash judge's view of the watched window, which it reads with no lock.
// The lines are kept for the process's life, so a pointer read stays good.
std::atomic<unsigned long> standingId{0};
std::atomic<const char*> toldLine{nullptr};
std::atomic<const char*> lossSeen{nullptr};

const char* KeptLine(const std::string& told) {
  static std::set<std::string>* kept = new std::set<std::string>;  // main thread
  return kept->insert(told).first->c_str();
}

WatchedIds& Watched() {
  static WatchedIds* ids = new WatchedIds;  // Xlib may report an error during the exit
  return *ids;
}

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

// The watched window is gone: destroyed by another client, unless the player
// had set about destroying it.
void MarkWindowLost() {
  windowLost = true;
  if (standingId.load() != 0) lossSeen = toldLine.load();
}

// Only an error that says a window is gone, about an id the watched window
// has had, is its loss: a window SDL made anew was destroyed by SDL itself,
// and no request names it after that unless another client destroyed it
// first. Any other error (BadMatch on a focus given to a window a window
// manager is still framing, say) leaves the window as it is.
int OnXError(Display* display, XErrorEvent* error) {
  const bool saysGone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (saysGone && Watched().Contains(error->resourceid)) {
    MarkWindowLost();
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

[[noreturn]] int OnXIOError(Display*) { EndForLostDisplay(); }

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

void WatchXWindow(SDL_Window* window, const std::string& told) {
  if (window != watchedSdl) {
    watchedSdl = window;
    Watched().Reset();
    standingId = 0;
    lossSeen = nullptr;
    windowLost = false;
    lossTaken = false;
  }
  // The same window may come to be another's: a box's early window becomes the game's.
  if (const char* line = toldLine.load(); !line || told != line) toldLine = KeptLine(told);
  const auto x = XWindowOf(window);
  if (!x) return;
  Watched().Add(x->window);
  standingId = x->window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

WatchedForJudge WatchedWindowForJudge() { return {standingId.load(), toldLine.load(), lossSeen.load()}; }

// The end of the window's current X id is its loss; that of an id it had
// before is the window made anew (an error tells when another client
// destroyed it before SDL did).
void NoteXEvent(const SDL_Event& event) {
  const XEvent* x = XEventOf(event);
  if (!x || x->type != DestroyNotify) return;
  const auto now = XWindowOf(watchedSdl);
  if (!now) return;
  if (x->xdestroywindow.window == now->window) MarkWindowLost();
  Watched().Add(now->window);
  standingId = now->window;
}

bool TakeWindowLost() { return windowLost.load() && !lossTaken.exchange(true); }

bool IsXWindowLost(SDL_Window* window) { return window && window == watchedSdl && windowLost.load(); }

bool WindowStands(SDL_Window* window) {
  if (IsXWindowLost(window)) return false;
  const auto x = XWindowOf(window);
  Window root = 0;
  int left = 0, top = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  return !x || XGetGeometry(x->display, x->window, &root, &left, &top, &width, &height, &border, &depth) != 0;
}

void DestroySdlWindow(SDL_Window* window) {
  if (!window) return;
  const bool lost = IsXWindowLost(window);
  // From here on, the window's end is the player's doing: a crash in SDL's
  // destruction is not another program's (its ids stay watched, for the
  // errors of requests made on it later).
  if (window == watchedSdl) {
    watchedSdl = nullptr;
    standingId = 0;
  }
  if (lost)
    AnswerWaitForUnmap(window);
  else
    WithdrawHeldMap(window);
  SDL_DestroyWindow(window);
}

CloseOnLoss::CloseOnLoss(SDL_Window* window, std::string told) : m_window(window), m_told(std::move(told)) {
  WatchXWindow(window, m_told);
  m_events = RegisterSdlEventHandler(&NoteXEvent);
  m_watch = RegisterTurnTask([this] {
    WatchXWindow(m_window, m_told);
    if (!TakeWindowLost()) return;
    Diagnostic(m_told);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

}  // namespace platform::window
