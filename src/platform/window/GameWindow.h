#pragma once
// The game's one window on the desktop, reached through the Win32 calls the
// shell speaks. A WindowSession makes the window; the shell binds its main
// window's handle to it (BindGameWindow), and the calls below act on that
// handle alone (FALSE or 0 for any other, and while no window is made, as in
// tests without a display). Places and sizes are the client area's, in the
// desktop's dots. Main thread only, every one of them: the window is SDL's.
#include <functional>

#include "platform/Messages.h"
#include "platform/WinTypes.h"

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;

constexpr UINT SPI_GETWORKAREA = 0x0030;

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};

// The calls that take a dialog's handle (DialogItems.h) as well as the game
// window's: for the game window see ShowGameWindow and its kin below.
BOOL ShowWindow(HWND window, int command);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL SetWindowTextA(HWND window, const char* text);

// Whether the handle is the game window's and the window is made (FALSE in
// a run without a display, as in tests). Main thread only.
BOOL IsWindow(HWND window);
// Moves and sizes the window (its client area); SWP_NOMOVE and SWP_NOSIZE
// leave the place or the size. A mapped window's client area is put where
// asked whatever the window manager does with the frame's place, over the
// turns that follow: the call does not wait for the window manager. There
// is no Z order to set. Main thread only.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// The thickness of the frame a window manager puts around the window, title
// bar included, on each side (all 0 without one, or before it is shown),
// measured where the window manager tells it nowhere. Main thread only.
BOOL GetWindowFrameBorders(HWND window, RECT* borders);
// Whether the window is minimised / maximised. Main thread only.
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// Whether the user may size the window by its frame (the sizeable frame's
// style). Main thread only.
BOOL SetWindowSizeable(HWND window, BOOL sizeable);
BOOL IsWindowSizeable(HWND window);
// The smallest and largest client area the user may size the window to. Main thread only.
BOOL SetWindowSizeLimits(HWND window, int minWidth, int minHeight, int maxWidth, int maxHeight);
// Full screen, the desktop's: the window covers the display it stands on.
// Main thread only.
BOOL SetWindowFullScreen(HWND window);
// The display the window stands on: its bounds and its work area (the bounds
// less the desktop's panels). Main thread only.
BOOL GetWindowMonitorInfo(HWND window, MONITORINFO* info);
// The refresh rate of the display the window stands on, 0 when it cannot be
// told. Main thread only.
DWORD GetMonitorFrequency(HWND window);
// SPI_GETWORKAREA: the first display's work area; 640 x 480 before video is
// up or when the display does not tell. Main thread only.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);

// Moves the pointer to a point of the game area (the program's screen
// coordinates, Input.h), through the window's scaling. Before the window is
// shown the move waits until a box or dialog shows it. FALSE without a
// window. Main thread only.
BOOL SetCursorPos(int x, int y);

namespace platform {

// The game window's side of ShowWindow: SW_HIDE hides it, SW_SHOWMAXIMIZED
// maximises it, the minimising commands minimise it, SW_RESTORE restores it,
// and each shows it; any other command only shows it. The window's events are
// served before it returns, so that the frame a window manager puts around a
// window it maps is known to a SetWindowPos that follows. A window manager
// that holds the map (one starting, or busy) holds the show 2 s at most, and
// no longer once a close signal has come: the command is then carried out
// once the window is mapped. Main thread only.
BOOL ShowGameWindow(HWND window, int showCommand);
// Runs `task` once the game window is shown: at once when it is; when a
// window manager holds its map, once it has mapped and framed it, before
// the show command owed then. A hide forgets it. Main thread only.
void OnceGameWindowShown(HWND window, std::function<void()> task);
// The game window's side of GetWindowRect: its client area's place and size
// as it stands now (maximised, its maximised size), or the place it is
// being put at while a move goes on. Main thread only.
BOOL GetGameWindowRect(HWND window, RECT* rect);
// The game window's side of SetWindowTextA: its title, given in CP932. Main thread only.
BOOL SetGameWindowText(HWND window, const char* text);

// The shell's main window becomes the game window's handle: the calls above
// take it, its focus changes are sent to it as WM_ACTIVATEAPP, and a close
// request from the desktop (or the window lost to another client) is posted
// to it as WM_CLOSE. Null unbinds it before the handle goes. Main thread only.
void BindGameWindow(HWND window);

}  // namespace platform
