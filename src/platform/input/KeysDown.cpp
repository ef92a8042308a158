#include "platform/input/KeysDown.h"

#include <SDL_syswm.h>

#include <array>
#include <utility>

// Last: Xlib defines macros that other headers must not see.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace platform {
namespace {

// The keys whose keysym SDL's key code does not carry.
constexpr std::array<std::pair<SDL_Keycode, KeySym>, 26> kNamedKeys{{
    {SDLK_LEFT, XK_Left},         {SDLK_RIGHT, XK_Right},       {SDLK_UP, XK_Up},
    {SDLK_DOWN, XK_Down},         {SDLK_HOME, XK_Home},         {SDLK_END, XK_End},
    {SDLK_PAGEUP, XK_Prior},      {SDLK_PAGEDOWN, XK_Next},     {SDLK_INSERT, XK_Insert},
    {SDLK_PAUSE, XK_Pause},       {SDLK_LSHIFT, XK_Shift_L},    {SDLK_RSHIFT, XK_Shift_R},
    {SDLK_LCTRL, XK_Control_L},   {SDLK_RCTRL, XK_Control_R},   {SDLK_LALT, XK_Alt_L},
    {SDLK_RALT, XK_Alt_R},        {SDLK_KP_ENTER, XK_KP_Enter}, {SDLK_KP_PERIOD, XK_KP_Decimal},
    {SDLK_KP_MULTIPLY, XK_KP_Multiply}, {SDLK_KP_PLUS, XK_KP_Add}, {SDLK_KP_MINUS, XK_KP_Subtract},
    {SDLK_KP_DIVIDE, XK_KP_Divide}, {SDLK_CAPSLOCK, XK_Caps_Lock}, {SDLK_NUMLOCKCLEAR, XK_Num_Lock},
    {SDLK_LGUI, XK_Super_L},      {SDLK_RGUI, XK_Super_R},
}};

// The keysym X gives the key SDL names `key`: a character's own (Latin-1
// keysyms are their characters, the rest their code point plus 0x1000000),
// a control character's at 0xFF00 on (Return, Escape, BackSpace, Tab, Delete
// at 0xFFFF), or that of its name; NoSymbol for a key this does not know.
KeySym KeysymOf(SDL_Keycode key) {
  if ((key & SDLK_SCANCODE_MASK) == 0) {
    if (key < 0x20 || key == 0x7F) return 0xFF00 | key;
    return key <= 0xFF ? key : 0x1000000 | key;
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) return XK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return XK_KP_1 + (key - SDLK_KP_1);
  if (key == SDLK_KP_0) return XK_KP_0;
  for (const auto& [named, keysym] : kNamedKeys)
    if (named == key) return keysym;
  return NoSymbol;
}

}  // namespace

Scancodes KeysDownOnDisplay(SDL_Window* window, const Scancodes& asked) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  char keymap[32];
  XQueryKeymap(display, keymap);
  Scancodes down;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (!asked.test(scancode)) continue;
    const KeySym keysym = KeysymOf(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    down.set(scancode, code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0);
  }
  return down;
}

}  // namespace platform
