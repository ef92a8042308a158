/*
 * Decides which X windows belong to the copy that holds the single-instance guard, and lets this
 * copy mark its own game window so a later start can find it. A window is matched first by the
 * mark stored in a string property on it, compared with the mark the guard found, and only then by
 * _NET_WM_PID together with WM_CLIENT_MACHINE. WalkWindows searches the window tree, and
 * RunningCopysGameWindow uses it to find the first marked window. GameWindowMark writes the mark
 * at once and again each time SDL reports the window shown.
 */
#include "platform/window/RunningCopyWindows.h"

#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/process/CopyGuard.h"
#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::window {
namespace {

// The property name under which each copy stores its own mark on its game window.
constexpr const char* kGameWindowMark = "_ZANDREL_GAME_WINDOW";

// The one number a CARDINAL property holds, or 0.
unsigned long CardinalOf(Display* x, Window window, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  // Only one 32-bit item is asked for; Xlib hands format-32 data back as longs, so the item is
  // read through an unsigned long. A missing property, another type or another count leaves 0.
  if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32 && items == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return value;
}

// A process id means something only on the machine the window's client runs on.
bool OfThisMachine(Display* x, Window window) {
  char host[HOST_NAME_MAX + 1] = "";
  if (gethostname(host, sizeof host) != 0) return false;
  XTextProperty machine{};
  // Any window without WM_CLIENT_MACHINE counts as another machine's, so its PID is never trusted.
  if (!XGetWMClientMachine(x, window, &machine)) return false;
  const bool same = machine.value && machine.format == 8 &&
                    std::string(reinterpret_cast<char*>(machine.value), machine.nitems) == host;
  XFree(machine.value);
  return same;
}

// The mark the copy wrote in the guard's folder, which only the user's
// processes can read: the same whatever PID namespace the copy or the start runs in.
std::string MarkOf(Display* x, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string mark;
  // Reads at most 16 32-bit units (64 bytes) of the string; a missing property gives an empty
  // mark.
  if (XGetWindowProperty(x, window, XInternAtom(x, kGameWindowMark, False), 0, 16, False, XA_STRING, &type, &format,
                         &items, &after, &data) == Success &&
      data && format == 8)
    mark.assign(reinterpret_cast<const char*>(data), items);
  if (data) XFree(data);
  return mark;
}

bool MarkedAsTheRunningCopys(Display* x, Window window) {
  const std::string mark = CopyGuard::FoundCopysMark();
  // An empty found mark never matches, so an unmarked window cannot pass for the running copy's.
  return !mark.empty() && MarkOf(x, window) == mark;
}

void Mark(SDL_Window* window) {
  const auto x = XWindowOf(window);
  const std::string mark = CopyGuard::OwnMark();
  // Off X (no handles) or without a mark of its own, nothing is written.
  if (!x || mark.empty()) return;
  XChangeProperty(x->display, x->window, XInternAtom(x->display, kGameWindowMark, False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(mark.data()), static_cast<int>(mark.size()));
  // Flushed so the property reaches the server now rather than at the next flush of the event
  // loop.
  XFlush(x->display);
}

}  // namespace

bool OfTheRunningCopy(Display* x, unsigned long window) {
  const CopyGuard::Copy* copy = CopyGuard::FoundCopy();
  if (!copy) return false;
  // The mark is tried first; the PID test needs a positive PID, so the 0 that CardinalOf gives for
  // a missing property never matches.
  if (MarkedAsTheRunningCopys(x, window)) return true;
  return copy->pid > 0 && static_cast<pid_t>(CardinalOf(x, window, "_NET_WM_PID")) == copy->pid &&
         OfThisMachine(x, window);
}

void WalkWindows(Display* x, unsigned long top, const std::function<bool(unsigned long)>& visit) {
  // Depth-first with an explicit stack. XQueryTree lists children bottom to top, so the last one
  // pushed, the topmost, is visited first.
  std::vector<Window> pending{top};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    if (visit(window)) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A window gone between the push and the query yields no children and is just skipped.
    if (!XQueryTree(x, window, &root, &parent, &children, &count) || !children) continue;
    pending.insert(pending.end(), children, children + count);
    XFree(children);
  }
}

unsigned long RunningCopysGameWindow(Display* x) {
  // Without a found copy or its mark, no window could match, so the tree is not walked.
  if (!CopyGuard::FoundCopy() || CopyGuard::FoundCopysMark().empty()) return 0;
  unsigned long found = 0;
  WalkWindows(x, DefaultRootWindow(x), [&](unsigned long window) {
    if (MarkedAsTheRunningCopys(x, window)) found = window;
    return found != 0;
  });
  return found;
}

GameWindowMark::GameWindowMark(SDL_Window* window) {
  Mark(window);
  // SDL_GetWindowID is taken at each event, and only the SHOWN event of this window rewrites the
  // mark.
  m_events = RegisterSdlEventHandler([window](const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SHOWN &&
        event.window.windowID == SDL_GetWindowID(window))
      Mark(window);
  });
}

}  // namespace platform::window
