#pragma once
// Crashes that another program causes. The libraries that talk to the X
// server for the player past Xlib's checks (SDL's OpenGL set-up, OpenGL's
// own) crash on what they meet when the display is lost (answers that never
// come) or when another client destroyed the window they draw into
// (attributes read from a window that is gone). A thread of its own judges
// each crash: a crash behind which it finds such a loss ends the player as
// that loss does; any other goes on as the crash it is, within a second at
// most. The crashed thread may hold any lock (the heap's, the log's), and
// another client may hold the server: the judgement takes no lock and no
// memory, and waits for the server only a bounded time, on a connection of
// its own opened beforehand.

#include <cstdint>

struct SDL_Renderer;
struct SDL_Window;

namespace platform::window {

// The display lost (the server ended, the connection cut): the player cannot
// close in order without it, so it ends at once with 1, the report saying
// why. A second caller (another thread that met the loss meanwhile) waits a
// moment for the first's end, then ends the process alike.
[[noreturn]] void EndForLostDisplay();

// From now on every crash (SIGSEGV, SIGBUS) of any thread but the judge's is
// judged, once a loss can be at all (an X display opened, or a try to open
// one that has connected to its server, as noted below; a window watched for
// its loss that stood): while its connection is cut, or
// the X server DISPLAY names takes no connections or is another than the
// one the display was opened on, it ends the player as
// EndForLostDisplay does; while the window watched (XErrors.h) is known gone,
// or the server says so, it ends the player with 0 as a close does. Each such
// end writes first which signal was judged and why. Any other crash ends the
// process by its signal, its siginfo kept. On the main thread, before SDL
// opens the display; the main thread's handlers run on a stack of their own
// from then on (a stack overflow's too). Idempotent.
void JudgeCrashes();
// SDL's X11 video sets about opening its display (true), or has failed to
// (false). Once the try has connected to the server, the display's loss can
// be behind a crash: a server that goes as SDL sets up on it leaves SDL's
// set-up reading answers that never come; a crash before (in a connect that
// fails) is the crash it is. The server it tries is noted (its process), to
// be told apart from one that takes the display's place after it.
void NoteDisplayTry(bool trying);
// SDL's X11 video has opened its display: its loss can be behind any crash
// from now on. The server is noted again.
void NoteDisplayOpened();
// The connection of the window's display, whose loss a server still there
// (the connection cut) tells; the judge's own connection is opened on the
// same display at the first call. Main thread.
void NoteDisplayConnection(SDL_Window* window);

// OpenGL's software driver sizes its buffers from the window as it makes a
// renderer for it and as it presents, and fills garbage sizes for seconds or
// for good when another client destroyed the window just before: a making or
// a present that takes longer than kDriverCallBoundMs is judged as a crash
// is, each time it takes that much longer, until it ends. The caller makes
// and presents nothing into a window already known lost.
constexpr int kDriverCallBoundMs = 1000;
// SDL_CreateRenderer(window, -1, flags), bounded so.
SDL_Renderer* CreateRendererJudged(SDL_Window* window, std::uint32_t flags);
// Presents the renderer's frame, bounded so.
void PresentJudged(SDL_Renderer* renderer);

}  // namespace platform::window
