#pragma once
// The overlay toolkit's screen: dialogs and boxes drawn with Dear ImGui over
// the game's window on the main thread, in the project's Japanese font. The
// game's presenter lends its renderer and repaints the last frame under the
// overlay; before the game presents, its window is lent and shown on a blank
// frame, and before the game has a window at all an early window is opened
// (and can be handed to the game when it makes its own).
#include <functional>

#include "platform/input/Input.h"
#include "platform/overlay/DialogBox.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace platform::overlay {

// Where the overlay is shown: a renderer of logical size 640 x 480 on a window,
// and a repaint that draws the last frame, then the overlay, and presents.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual SDL_Window* Window() = 0;
  virtual SDL_Renderer* Renderer() = 0;
  // False when a close had come and the picture was kept back.
  virtual bool Repaint(const std::function<void(SDL_Renderer*)>& drawOverlay) = 0;
  // The last box or dialog has closed: the screen shows the game alone again.
  virtual void EndOverlay() {}
};

// The game's screen, once it has one (null: none). Called before the old
// screen's renderer goes, so that the overlay's texture there goes first.
void SetScreen(Screen* screen);
// The game's window before it presents: boxes and dialogs shown meanwhile are
// drawn there on a blank frame, showing it. Null takes it back, with the
// renderer the overlay made on it gone, so that the game can make its own.
void LendWindow(SDL_Window* window);
// The early window, when a dialog opened one before the game had a window;
// the caller takes it over (its renderer is gone) and the overlay forgets it.
SDL_Window* TakeEarlyWindow();

// Whether a box or dialog can be shown: false when no window can be had (no
// display), where ShowModal only tells the box's words on stderr.
bool CanShowDialogs();
// The box's caption and texts on one line of stderr.
void TellOnTerminal(const DialogBox& box);

// The innermost box on the screen, null when none is shown.
DialogBox* TopDialog();

// Installs the toolkit on the main thread: message boxes from any thread are
// shown on it through the main thread. Idempotent.
void InstallOverlay();

// Shows the dialog on the screen until it ends, serving the main thread's
// turns meanwhile (ServiceTurn). A quit request from the desktop (SDL_QUIT:
// the window's close, SIGTERM) cancels every box shown, so that the program
// can close: as Escape closes it where it can, else with result 0. So does a
// close that refuses boxes (BoxesRefused), however early in the box's
// opening it came: false when the box was refused so before it was drawn.
bool ShowModal(DialogBox& box);

// How many boxes and dialogs have ended since the start, from any thread: a
// key still held after one ended was pressed for it, not for the game.
unsigned DialogsEnded();
// How many quit requests from the desktop (a box's own window closed, a close
// signal) have cancelled the boxes shown, since the start. Main thread.
unsigned QuitsHeard();

// The program's activation, as its window's focus tells it: while inactive, a
// box already drawn is not drawn again, nor takes input, until it is active.
void NoteActivation(bool active);

// A live key or text event that the game's window took while no box or
// dialog was shown. Those from the oldest press the game has not handed on
// are kept: a dialog asked for by a key takes those that came after that
// key's press, as typed into it. What the last box still had queued when it
// ended is kept likewise.
void KeepTypeAhead(const SDL_Event& event);
// The next dialog set up was asked for by this press (the input snapshot's
// number, PressRead) and takes the keys kept after it; 0: by none, it takes none.
void TypeAheadAfter(PressNumber press);

// Draws one frame of the dialog into a surface (software renderer, no window),
// as it would appear over a black frame; for tests and screenshots.
bool RenderDialogToSurface(DialogBox& box, SDL_Surface* target);

// SetCursorPos (GameWindow.h): the pointer to a point of the game area,
// through the window's scaling, or once a box or dialog shows the window;
// false without a window.
bool PlacePointer(int x, int y);

}  // namespace platform::overlay
