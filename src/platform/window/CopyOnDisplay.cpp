#include "platform/window/CopyOnDisplay.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/Process.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::window {
namespace {

// The class SDL names this program's windows by: the executable's name
// unless SDL_VIDEO_X11_WMCLASS gives another.
std::string ThisProgramsClass() {
  if (const char* named = std::getenv("SDL_VIDEO_X11_WMCLASS")) return named;
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
}

// Windows come and go while the tree is walked: a request about one gone
// finds nothing, and ends no one.
int PassOver(Display*, XErrorEvent*) { return 0; }

bool OfClass(Display* x, Window window, const std::string& wanted) {
  XClassHint hint{};
  if (!XGetClassHint(x, window, &hint)) return false;
  const bool same = hint.res_class && wanted == hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return same;
}

// The process the window names in _NET_WM_PID, or 0.
pid_t NamedProcess(Display* x, Window window, Atom pidAtom) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data && format == 32 && items == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

std::vector<Window> ChildrenOf(Display* x, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, window, &root, &parent, &children, &count) || !children) return {};
  std::vector<Window> list(children, children + count);
  XFree(children);
  return list;
}

pid_t FindCopy(Display* x) {
  const std::string wanted = ThisProgramsClass();
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  // A window manager's frames hold the windows below the root: the whole tree is walked.
  std::vector<Window> pending{DefaultRootWindow(x)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    const pid_t pid = NamedProcess(x, window, pidAtom);
    if (pid > 0 && pid != getpid() && OfClass(x, window, wanted) && IsThisProgramOfThisUser(pid)) return pid;
    const std::vector<Window> children = ChildrenOf(x, window);
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return 0;
}

}  // namespace

pid_t CopyOnDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return 0;
  // Left open for the program's life: closed as the display's only client,
  // it would have the server reset under the connection SDL opens next.
  static Display* const x = XOpenDisplay(display);
  if (!x) return 0;
  // Start-up asks before SDL or any other thread talks to X: the handler is the walk's alone.
  const auto previous = XSetErrorHandler(&PassOver);
  const pid_t pid = FindCopy(x);
  XSync(x, False);
  XSetErrorHandler(previous);
  return pid;
}

}  // namespace platform::window
