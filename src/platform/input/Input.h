#pragma once
// The keyboard, mouse-button and joystick snapshot. The main thread keeps it
// from SDL events; any thread reads it through the two Windows-shaped calls
// below. With ZANDREL_INPUT set, a script replaces the snapshot (InputScript.h).
#include <cstdint>
#include <optional>
#include <span>

#include "platform/MainThread.h"
#include "platform/WinTypes.h"
#include "platform/input/InputScript.h"
#include "platform/input/KeysDown.h"
#include "platform/input/VirtualKeys.h"

union SDL_Event;

using SHORT = std::int16_t;
using MMRESULT = UINT;

// The high bit (0x8000) is set while the key is down; the low bit (0x0001)
// as well when this is the first read to see that press of the key.
SHORT GetAsyncKeyState(int virtualKey);

// The pointer where it was last seen over the game's window, in the game
// area's dots: the program's screen coordinates, in which that window's
// client corner stands at (0, 0). FALSE until the pointer has moved over it.
BOOL GetCursorPos(POINT* point);

constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;
constexpr DWORD JOY_RETURNX = 0x01;
constexpr DWORD JOY_RETURNY = 0x02;
constexpr DWORD JOY_RETURNBUTTONS = 0x80;
constexpr UINT JOYSTICKID1 = 0;

// Positions run from 0 to 65535 with 32768 in the middle; buttons are bits,
// SDL button n in bit n.
struct JOYINFOEX {
  DWORD dwSize = sizeof(JOYINFOEX);
  DWORD dwFlags = 0;
  DWORD dwXpos = 0;
  DWORD dwYpos = 0;
  DWORD dwButtons = 0;
  DWORD dwButtonNumber = 0;  // how many buttons are down
};

// JOYERR_UNPLUGGED when joystick number joystick is not connected.
MMRESULT joyGetPosEx(UINT joystick, JOYINFOEX* info);

namespace platform {

// Main thread: takes one SDL event into the snapshot. As the keyboard reads,
// a key held when the focus leaves stays held while the window is away, and
// is up once let go: meanwhile (up when the focus is back) or after the
// return, which SDL does not report (its X release is taken).
void HandleInputEvent(const SDL_Event& event);
// Main thread: the X key codes of the keys held, those held over a focus
// loss included, read from the snapshot's one record of them (HeldKeys.h).
KeyCodes KeyCodesHeld();
// Main thread, before SDL quits: closes the joysticks the snapshot opened.
void CloseJoysticks();

// Main thread, once SDL's events are up: opens the joystick subsystem and
// feeds the snapshot from every SDL event the main thread serves, until destroyed.
class InputEvents {
 public:
  InputEvents();
  ~InputEvents();
  InputEvents(const InputEvents&) = delete;
  InputEvents& operator=(const InputEvents&) = delete;

 private:
  bool m_joysticks = false;
  TurnRegistration m_registration;
};

// One input read of a frame (and each poll of a modal loop): with a script,
// moves it one step on; live, a key pressed and let go since the step before
// without a read seeing it down reads as down until the next step, so a short
// tap is read once: never lost, never twice. A step takes one press of a key:
// a key pressed again before its press was read reads anew in the next step.
void AdvanceInputStep();

// Every key and mouse-button press is numbered in the order it came, from 1.
using PressNumber = std::uint64_t;

// Main thread, while it serves an event the snapshot has taken: the number
// the snapshot gave that press; 0 for an event that is no press (a release,
// a key's repeat, text).
PressNumber NumberOfPress(const SDL_Event& event);

// The number of the key's press that the reads took last (0: none). Read
// right after the key that asks for a dialog, it names the press that asked.
PressNumber PressRead(int virtualKey);

// The oldest press that may still ask for a dialog: one that no read has
// taken yet and a read still can (a tap until the step after it, a hold
// while it lasts), or one the reads of the running step took. Every press
// before it has been handed on to the game; past the last press, none is left.
PressNumber OldestPressNotHandedOn();

// A box or dialog has ended: the presses it took (the Escape that cancelled
// it) were its own and do not reach the game's next reads. The presses still
// queued for whatever is in front next (`stillQueued`, made after the key
// that ended it) are unread, so that the game reads each once.
struct QueuedPress {
  int virtualKey = 0;
  PressNumber number = 0;
};
void ForgetTaps(std::span<const QueuedPress> stillQueued);

// True while a script (ZANDREL_INPUT) replaces the live keyboard.
bool KeyboardScripted();

// Tests: replaces the script from ZANDREL_INPUT (nullopt: the live snapshot).
void SetInputScriptForTesting(std::optional<InputScript> script);

}  // namespace platform
