#pragma once
// The game's one window on the desktop, reached through the Win32 calls the
// shell speaks. A WindowSession makes the window; the shell binds its main
// window's handle to it (BindGameWindow), and the calls below act on that
// handle alone (FALSE or 0 for any other, and while no window is made, as in
// tests without a display). Places and sizes are the client area's, in the
// desktop's dots. Main thread only, every one of them: the window is SDL's.
#include <functional>
#include <vector>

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

// What the game window's place is held to: the frame a window manager put
// around it (its thickness on each side, title bar included; all 0 without
// one), its client area's size, and every monitor's bounds and work area.
struct WindowSurroundings {
  RECT frame;
  SIZE client;
  std::vector<MONITORINFO> monitors;
};

// Whether the handle is the game window's and the window is made (FALSE in
// a run without a display, as in tests). Main thread only.
BOOL IsWindow(HWND window);
// Moves and sizes the window (its client area); SWP_NOMOVE and SWP_NOSIZE
// leave the place or the size. A mapped window's client area is put where
// asked whatever the window manager does with the frame's place, over the
// turns that follow: the call does not wait for the window manager. There
// is no Z order to set. Main thread only.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Whether the window is minimised (asked of the window manager now; a
// window on another workspace or shaded is not) / maximised. Main thread only.
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// The window as the user left it: its client area at the user's place (the
// last it stood at, whatever a window manager shows of it in passing) with
// the size it has of its own (a maximised or full-screen window's size
// before), and SW_SHOWMAXIMIZED while it is maximised. The window's state
// is read from the server once, to tell whether the place it last stood at
// is the user's or one a window manager moved it to as it sized it. Main
// thread only.
struct WINDOWPLACEMENT {
  int showCmd = SW_SHOWNORMAL;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Whether the user may size the window by its frame (the sizeable frame's
// style). Main thread only.
BOOL SetWindowSizeable(HWND window, BOOL sizeable);
BOOL IsWindowSizeable(HWND window);
// The sizeable frame until the window has been maximised and is no longer:
// then it is fixed again at the size it has now. Main thread only.
BOOL SetWindowSizeableWhileMaximised(HWND window);
// The smallest and largest client area the user may size the window to. Main thread only.
BOOL SetWindowSizeLimits(HWND window, int minWidth, int minHeight, int maxWidth, int maxHeight);
// Full screen, the desktop's: the window covers the display it stands on.
// Main thread only.
BOOL SetWindowFullScreen(HWND window);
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
// Every monitor's bounds and work area, the first display's first; none
// before video is up. Main thread only.
std::vector<MONITORINFO> DisplayMonitors();
// The rule that turns the place asked for the client area into the place
// it takes, given what surrounds the window then.
using PlaceRule = std::function<POINT(POINT asked, const WindowSurroundings& surroundings)>;
// Puts the game window's client area at `place` as `rule` holds it: at
// once, and again each time the frame around it becomes known (the window
// shown, or framed by a window manager that comes later), with the frame
// and the monitors as they are then. A window the window manager maximised
// or made full screen stands where it puts it. A SetWindowPos that moves
// the window ends the rule. Main thread only.
void PlaceGameWindow(HWND window, POINT place, PlaceRule rule);
// The game window's side of GetWindowRect: its client area's size as it
// stands now (maximised, its maximised size) at the user's place, or the
// place it is being put at while a move goes on. Main thread only.
BOOL GetGameWindowRect(HWND window, RECT* rect);
// The game window's side of SetWindowTextA: its title, given in CP932. Main thread only.
BOOL SetGameWindowText(HWND window, const char* text);

// The shell's main window becomes the game window's handle: the calls above
// take it, its focus changes are sent to it as WM_ACTIVATEAPP, and a close
// request from the desktop (or the window lost to another client) is posted
// to it as WM_CLOSE. Null unbinds it before the handle goes. Main thread only.
void BindGameWindow(HWND window);

}  // namespace platform
