// A person's step on a desktop with no window manager: the X focus set to
// PointerRoot, so that the keys go to the window under the pointer. With
// "after-grab", another client's grab of the pointer follows: taken on the
// root with the pointer at X,Y (over the player's window), and let go with
// the pointer back where it was, on the root, so that no crossing tells of
// the grab's end.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void WarpTo(Display* display, int x, int y) {
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
}

bool GrabOverAndEndOff(Display* display, int x, int y) {
  const Window root = DefaultRootWindow(display);
  Window unusedWindow = 0;
  int offX = 0, offY = 0, unused = 0;
  unsigned buttons = 0;
  XQueryPointer(display, root, &unusedWindow, &unusedWindow, &offX, &offY, &unused, &unused, &buttons);
  WarpTo(display, x, y);
  if (XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
      GrabSuccess)
    return false;
  XSync(display, False);
  WarpTo(display, offX, offY);
  XUngrabPointer(display, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool afterGrab = argc == 4 && std::strcmp(argv[1], "after-grab") == 0;
  if (argc != 1 && !afterGrab) {
    std::fprintf(stderr, "usage: %s [after-grab X Y]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  if (afterGrab && !GrabOverAndEndOff(display, std::atoi(argv[2]), std::atoi(argv[3]))) {
    std::fprintf(stderr, "the pointer could not be grabbed\n");
    XCloseDisplay(display);
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
