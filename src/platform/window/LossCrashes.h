#pragma once
// Crashes that another program causes. The libraries that talk to the X
// server for the player past Xlib's checks (SDL's OpenGL set-up, OpenGL's
// own) crash on what they meet when the display is lost (answers that never
// come) or when another client destroyed the window they draw into
// (attributes read from a window that is gone). A thread of its own judges
// each crash with the server: a crash behind which it finds such a loss ends
// the player as that loss does; any other goes on as the crash it is.

struct SDL_Renderer;
struct SDL_Window;

namespace platform::window {

// The display lost (the server ended, the connection cut): the player cannot
// close in order without it, so it ends at once with 1, the report saying
// why. A second caller (another thread that met the loss meanwhile) waits
// for the first's end.
[[noreturn]] void EndForLostDisplay();

// From now on every crash (SIGSEGV, SIGBUS) of any thread is judged: while
// the X server DISPLAY names takes no connections, or the connection noted
// below is gone, it ends the player as EndForLostDisplay does; while the
// window watched for its loss (XErrors.h) is gone, it ends the player with 0
// as a close does, the report saying why. Before SDL opens the display. Idempotent.
void JudgeCrashes();
// The connection of the window's display, whose loss a server still there
// (the connection cut) tells.
void NoteDisplayConnection(SDL_Window* window);

// Presents the renderer's frame. OpenGL's software driver sizes its buffers
// from the window as it presents, and fills garbage sizes for seconds or for
// good when another client destroyed the window just before: a present that
// takes longer than kPresentBoundMs is judged as a crash is, each time it
// takes that much longer, until it ends.
constexpr int kPresentBoundMs = 1000;
void PresentJudged(SDL_Renderer* renderer);

}  // namespace platform::window
