#pragma once
// The text a key press types, taken from the keymap while SDL's own text
// input is off. That input is on only while a dialog's edit box takes text:
// with it on, an input method (IBus, say) takes the letter keys and Space as
// the start of a composition, and the game's key poll never sees them. Main
// thread only.
#include <optional>

union SDL_Event;

namespace platform::window {

// SDL's text input goes off, so that the input method sees no key, and each
// key press's text comes from the keymap instead (it needs the X events
// behind SDL's key events).
void TypeFromKeymap();

// Takes every SDL event in the order SDL hands them out: SDL hands an X key
// press out just before the key event it makes of it.
void NoteKeyPress(const SDL_Event& event);

// The text event of the key press being handed out: the keymap's character
// for its key and modifiers (a kana layout types kana), while SDL's text
// input is off. None for a key that types no character (Enter, F1, a key
// with Ctrl), and while SDL types the text itself.
std::optional<SDL_Event> KeymapText(const SDL_Event& keyDown);

}  // namespace platform::window
