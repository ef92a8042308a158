#pragma once
// Xlib's answer to errors, made the player's own. By default Xlib ends the
// process from inside the event pump (exit), and the static destructors then
// run under the threads that still play: a crash. Here an error about the
// game window (another client destroyed it) only marks the window lost, for
// the session to close the program in order; other errors are written to the
// report log (Diagnostic) and passed over; a connection to the display that
// is lost ends the process at once, its logs flushed and no destructor run.

struct SDL_Window;
union SDL_Event;

namespace platform::window {

// Process-wide; before SDL opens its display, so that SDL's own handler
// passes on to these. Idempotent.
void InstallXErrorHandlers();
// The window the errors are checked against; any window SDL does not drive
// through X11 is never lost. Main thread.
void WatchXWindow(SDL_Window* window);
// An X event that SDL passes on: the watched window's destruction marks it
// lost even when nothing the player sends it fails (a game that stands still).
void NoteXEvent(const SDL_Event& event);
// True the first time it is asked after the watched window was lost.
bool TakeWindowLost();

}  // namespace platform::window
