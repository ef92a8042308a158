// Another client of the display, as a window manager or a tool is: it asks
// the X server one round trip after another and prints, once it is sent
// SIGTERM, the longest it waited for an answer, in milliseconds.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <X11/Xlib.h>

namespace {
volatile sig_atomic_t stopped = 0;
}

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  signal(SIGTERM, [](int) { stopped = 1; });
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  while (!stopped) {
    const auto asked = Clock::now();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);  // a request with a reply: one round trip
    longest = std::max(longest, Clock::now() - asked);
  }
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(longest).count());
  XCloseDisplay(display);
  return 0;
}
