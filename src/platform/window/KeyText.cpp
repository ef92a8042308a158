#include "platform/window/KeyText.h"

#include <SDL.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/window/XWindow.h"

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xutil.h>

namespace platform::window {
namespace {

// The text of the X key press just handed out, for the key event that follows it.
std::string pendingText;
// The key press handed out last, with its text.
struct TypedKey {
  Uint32 timestamp = 0;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  std::string text;
} typed;

// As X itself types it: the keysym of the key in its group and level, and no
// character with Ctrl (X makes a control character of it) or for a control key.
std::string TextOf(XKeyEvent key) {
  KeySym keysym = NoSymbol;
  char latin1[8];
  XLookupString(&key, latin1, sizeof latin1, &keysym, nullptr);
  const std::uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
  const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
  if (control || (key.state & ControlMask) != 0) return {};
  char utf8[8] = "";
  xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8);
  return utf8;
}

}  // namespace

void TypeFromKeymap() {
  SDL_StopTextInput();
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteKeyPress(const SDL_Event& event) {
  if (const XEvent* x = XEventOf(event); x && x->type == KeyPress) {
    pendingText = TextOf(x->xkey);
    return;
  }
  std::string text = std::exchange(pendingText, {});
  if (event.type == SDL_KEYDOWN) typed = {event.key.timestamp, event.key.keysym.scancode, std::move(text)};
}

std::optional<SDL_Event> KeymapText(const SDL_Event& keyDown) {
  if (keyDown.type != SDL_KEYDOWN || SDL_IsTextInputActive() || typed.text.empty() ||
      typed.timestamp != keyDown.key.timestamp || typed.scancode != keyDown.key.keysym.scancode)
    return std::nullopt;
  SDL_Event text{};
  text.text.type = SDL_TEXTINPUT;
  text.text.timestamp = keyDown.key.timestamp;
  text.text.windowID = keyDown.key.windowID;
  std::copy_n(typed.text.begin(), std::min(typed.text.size(), sizeof text.text.text - 1), text.text.text);
  return text;
}

}  // namespace platform::window
