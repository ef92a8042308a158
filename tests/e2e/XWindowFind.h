#pragma once
// Finds a player's window on a real X server by the process id SDL names it
// with, with or without a window manager that frames it.
#include <sys/types.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {

// The outermost window whose _NET_WM_PID is `pid` (a window manager's frame
// does not carry it, so this is the client window inside it), or 0.
inline Window FindWindowOfProcess(Display* x, pid_t pid) {
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  std::vector<Window> pending{DefaultRootWindow(x)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1)
      found = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    if (found) return window;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, window, &root, &parent, &children, &count) && children) {
      pending.insert(pending.end(), children, children + count);
      XFree(children);
    }
  }
  return 0;
}

// The child of the root window that holds `window`: a window manager's frame
// around it, or the window itself without one.
inline Window TopLevelOf(Display* x, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  while (window && XQueryTree(x, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root) break;
    window = parent;
  }
  return window;
}

// Sends the window manager a request about `window` as a client message
// to the root window, as applications and taskbars do.
inline void AskWindowManager(Display* x, Window window, const char* message, std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, message, False);
  event.xclient.format = 32;
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), event.xclient.data.l);
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x);
}

// Asks the window manager, as an application does, to add one or two states
// to the window's _NET_WM_STATE, or with `action` 0 to take them away (the
// desktop's maximise button asks for both maximised states).
inline void AskForWindowState(Display* x, Window window, const char* state, const char* other = nullptr,
                              long action = 1) {
  const long from = 1;  // an application
  AskWindowManager(x, window, "_NET_WM_STATE",
                   {action, static_cast<long>(XInternAtom(x, state, False)),
                    other ? static_cast<long>(XInternAtom(x, other, False)) : 0, from});
}

// Brings the window forward, out of its minimised state, as a taskbar does.
inline void ActivateWindow(Display* x, Window window) {
  const long from = 2;  // a pager or taskbar
  AskWindowManager(x, window, "_NET_ACTIVE_WINDOW", {from, CurrentTime});
}

}  // namespace e2e
