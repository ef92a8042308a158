#include "platform/input/KeysDown.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// Last: Xlib defines macros that other headers must not see.
#include <X11/XKBlib.h>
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

KeyCodes GameKeyCodes(Display* display) {
  // The keyboard extension's names of key places, which no layout changes.
  static constexpr std::string_view kPlaces[] = {"LEFT", "RGHT", "UP",   "DOWN", "AB01", "AB02", "AB03", "AB04",
                                                 "AC01", "AC02", "AC03", "AC04", "SPCE", "FK01", "FK02", "FK03"};
  KeyCodes game;
  XkbDescPtr keyboard = display ? XkbGetMap(display, 0, XkbUseCoreKbd) : nullptr;
  if (!keyboard) return game;
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < static_cast<int>(game.size());
         ++code) {
      const char* name = keyboard->names->keys[code].name;
      const std::string_view place(name, strnlen(name, XkbKeyNameLength));
      game.set(code, std::ranges::find(kPlaces, place) != std::end(kPlaces));
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return game;
}

}  // namespace platform
