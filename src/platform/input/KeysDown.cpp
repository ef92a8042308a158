#include "platform/input/KeysDown.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform {

KeyCodes KeysDownOnDisplay(Display* display) {
  KeyCodes down;
  if (!display) return down;
  char keymap[32];
  XQueryKeymap(display, keymap);
  for (size_t code = 0; code < down.size(); ++code) down.set(code, (keymap[code / 8] & (1 << (code % 8))) != 0);
  return down;
}

}  // namespace platform
