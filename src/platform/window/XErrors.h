#pragma once
// Xlib's answer to errors, made the player's own. By default Xlib ends the
// process from inside the event pump (exit), and the static destructors then
// run under the threads that still play: a crash. Here an error about the
// watched window (another client destroyed it) only marks the window lost,
// for the program to close in order; other errors are written to the report
// log (Diagnostic) once each and passed over; a connection to the display
// that is lost ends the process at once, its logs flushed and no destructor run.
#include <optional>
#include <string>

#include "platform/MainThread.h"

struct SDL_Window;
union SDL_Event;

namespace platform::window {

// Process-wide; before SDL opens its display, so that SDL's own handler
// passes on to these. Idempotent.
void InstallXErrorHandlers();
// The window the errors are checked against (null: none), and the report's
// line that tells its loss, as the window is now (a box's early window may
// become the game's); any window SDL does not drive through X11 is never
// lost. Main thread.
void WatchXWindow(SDL_Window* window, const std::string& told);
// What a crash's judge reads (LossCrashes.h), with no lock and no memory:
// the watched window's X id while it stands (0 once the player set about
// destroying it), the line that tells its loss, and that line once another
// client's destruction of it was seen while it stood (null before). Any thread.
struct WatchedForJudge {
  unsigned long standing = 0;
  const char* told = nullptr;
  const char* lossSeen = nullptr;
};
WatchedForJudge WatchedWindowForJudge();
// An X event that SDL passes on: the watched window's destruction marks it
// lost even when nothing the player sends it fails (a game that stands still).
void NoteXEvent(const SDL_Event& event);
// True the first time it is asked after the watched window was lost.
bool TakeWindowLost();
// Whether the window is the watched one and another client destroyed it.
bool IsXWindowLost(SDL_Window* window);
// Whether the window stands: false once its loss is known, else asked of the
// X server, whose error marks the watched window lost. A round trip, for what
// crashes on a window that is gone (SDL's OpenGL making and unmaking of a
// renderer), never for a frame.
bool WindowStands(SDL_Window* window);

// SDL_DestroyWindow that never waits on a window another client destroyed:
// the window is marked as the player's to destroy before SDL destroys it.
// SDL hides a window it believes shown before it destroys it, and waits for
// the server's UnmapNotify when it reads the window as mapped, which it does
// from the attributes of a window that is gone (a read that fails leaves them
// unset). That wait is answered at once; a map still held is taken back.
void DestroySdlWindow(SDL_Window* window);

// While it lives, the window's destruction by another client is a quit
// request (SDL_QUIT), as the desktop's close is; the log says so in `told`.
// The watch outlives it, so that DestroySdlWindow knows the window lost.
// Main thread.
class CloseOnLoss {
 public:
  CloseOnLoss(SDL_Window* window, std::string told);
  CloseOnLoss(const CloseOnLoss&) = delete;
  CloseOnLoss& operator=(const CloseOnLoss&) = delete;

 private:
  SDL_Window* m_window;
  std::string m_told;
  TurnRegistration m_events;
  TurnRegistration m_watch;
};

}  // namespace platform::window
