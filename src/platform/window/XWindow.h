#pragma once
// The X side of SDL's windows, where SDL drives them through X11: what SDL
// leaves undone or wrong there. Main thread only; on any other video driver
// these do nothing.
#include <chrono>
#include <cstdint>
#include <optional>

struct SDL_Window;
union SDL_Event;
struct SDL_Renderer;
struct _XDisplay;
union _XEvent;

namespace platform::window {

struct XWindowHandles {
  _XDisplay* display = nullptr;
  unsigned long window = 0;
};
// The X display and window of an SDL window; none unless SDL drives it through X11.
std::optional<XWindowHandles> XWindowOf(SDL_Window* window);
// The X event an SDL window-manager event carries; null for any other event.
const _XEvent* XEventOf(const SDL_Event& event);

// Asks for the window's map as SDL's show does, but waits for it at most
// `bound`: a window manager that holds the map (one starting, or busy) would
// hold the player for ever. True once it is mapped; false when it is not by
// then, and at once while a map asked for before is still held (the window
// manager maps it later, and SDL learns of it from the map's event). Once a
// close has come (CloseHasCome) no map is asked, and one still held is
// taken back; nor is a window another client destroyed waited for.
bool MapWithin(SDL_Window* window, std::chrono::milliseconds bound);
// Asks again for a map held longer than `bound` since it was last asked
// for: a window manager may have put the request aside unheard, and sleep
// until some other request wakes it. Not once a close has come.
void RemindOfHeldMap(SDL_Window* window, std::chrono::milliseconds bound);
// Whether the window is mapped now (a map held before is then done).
bool Mapped(const XWindowHandles& x);
// Takes back a map still held, so that the window stays hidden: it is
// withdrawn as the conventions between clients and window managers have it
// (unmapped, and the window manager told). Whatever its client does, a
// window destroyed while twm still holds its map stalls twm (tests/README.md).
void WithdrawHeldMap(SDL_Window* window);

// Waits until the X server has handled every request of the window's
// connection: what it sent before (a close from the desktop) is then in the
// queue for SDL's next pump.
void CatchUpWithServer(SDL_Window* window);

// A hidden window of SDL's, made with what the renderer SDL will choose needs
// (OpenGL), so that making the renderer does not make the window anew: a
// window SDL makes anew is one other clients can find and destroy just as
// SDL's OpenGL set-up reads it unchecked. Null when SDL makes none.
SDL_Window* CreateHiddenWindow(const char* title, int width, int height);

// SDL_CreateRenderer, else SDL's software renderer; null when neither can be
// made, and for a window another client destroyed. Making one may still make
// the window anew (a renderer named that needs another kind of window): a
// map held for the window that goes is taken back from it and asked for the
// one that comes, and the new window's name is written as WriteWindowName
// does. Other clients are never held meanwhile: one that destroys the window
// in the moment between the check and SDL's OpenGL set-up crashes it still.
SDL_Renderer* CreateRenderer(SDL_Window* window, std::uint32_t flags);

// Writes the window's title into WM_NAME as the old text conventions have
// it (Latin-1, else compound text): SDL puts the UTF-8 bytes there marked as
// Latin-1, which a window manager or tool that reads only WM_NAME shows as
// garbage. _NET_WM_NAME, SDL's own, is right and stays.
void WriteWindowName(SDL_Window* window);

// The child of the root window that holds `window`: a window manager's
// frame around it, or the window itself without one.
unsigned long TopLevelOf(_XDisplay* display, unsigned long window);

// Whether the event is the desktop's close (WM_DELETE_WINDOW) that came to
// an X window SDL has since made anew for the window (a renderer that needs
// another kind of window): SDL passes over what comes to a window it no
// longer has, and the close would be lost. Needs SDL_SYSWMEVENT enabled.
bool IsCloseOfAWindowMadeAnew(const SDL_Event& event, SDL_Window* window);

}  // namespace platform::window
