#include "platform/window/GameWindow.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "platform/input/Input.h"
#include "platform/overlay/Overlay.h"
#include "platform/window/ClientAreaPlace.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XWindow.h"
#include "platform/window/XineramaHeads.h"

namespace {

constexpr RECT kGameArea{0, 0, 640, 480};

SDL_Window* gameWindow = nullptr;
std::unique_ptr<platform::window::ClientAreaPlace> clientArea;
HWND boundHandle = nullptr;

int DisplayOf(SDL_Window* window) { return std::max(0, SDL_GetWindowDisplayIndex(window)); }

RECT RectOf(const SDL_Rect& r) { return RECT{r.x, r.y, r.x + r.w, r.y + r.h}; }

bool Fixed() { return clientArea->Sizing().fixed.has_value(); }

// A window of fixed size has nothing to grow to: maximised, it would only
// stand where the window manager puts a maximised window.
void Maximise(SDL_Window* sdl) {
  if (!Fixed()) SDL_MaximizeWindow(sdl);
}

void ApplyShowCommand(SDL_Window* sdl, int showCommand) {
  if (showCommand == SW_SHOWMAXIMIZED)
    Maximise(sdl);
  else if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINNOACTIVE)
    SDL_MinimizeWindow(sdl);
  else if (showCommand == SW_RESTORE)
    SDL_RestoreWindow(sdl);
  // SDL's restore waits for the window's map, and takes it out of the queue.
  clientArea->ReadMapState();
}

// The show command a window manager's held map still owes the game window.
// SDL takes the map from its event, as a show and the restore of a
// minimised window (which waits for the map as a show does); the command
// then follows, as after any show. A maximise is asked at once as well, so
// that the window manager maximises the window as it maps it.
std::optional<int> owedShow;
platform::TurnRegistration owedShowPayment;

void PayOwedShow() {
  if (!gameWindow) return;
  if (!clientArea->Mapped()) {
    platform::window::RemindOfHeldMap(gameWindow, std::chrono::milliseconds(platform::window::kMapBoundMs));
    return;
  }
  const int showCommand = *std::exchange(owedShow, std::nullopt);
  owedShowPayment = {};
  ApplyShowCommand(gameWindow, showCommand);
}

void OweShow(int showCommand) {
  if (showCommand == SW_SHOWMAXIMIZED) Maximise(gameWindow);
  if (!owedShow) owedShowPayment = platform::RegisterTurnTask(&PayOwedShow);
  owedShow = showCommand;
}

void ForgetOwedShow() {
  owedShow.reset();
  owedShowPayment = {};
}

// A window of fixed size let grow while it is maximised: its own size,
// whether it has been seen maximised and grown since, and since when it is
// not maximised.
struct GrowthWhileMaximised {
  platform::window::ClientSize ownSize;
  bool grown = false;
  bool managerAsked = false;  // whether a window manager will maximise it, once it shows
  std::chrono::steady_clock::time_point restoredSince;
};
// A window manager may clear the maximised state a moment as it maps the
// window or changes its frame: an un-maximise is one that lasts this long.
constexpr std::chrono::milliseconds kRestoredFor{500};
std::optional<GrowthWhileMaximised> growth;
platform::TurnRegistration growthWatch;

void ForgetGrowth() {
  growth.reset();
  growthWatch = {};
}

// The window at its own size, and of fixed size again.
void FixAgain() {
  clientArea->FixAt(growth->ownSize);
  ForgetGrowth();
}

// Back from maximised, the window is fixed at its own size again: once it
// has grown maximised, the un-maximise lasts, and the player is not putting
// the window back at its place meanwhile. Where no window manager maximises
// windows (none, twm) it would stay sizeable for good: it is fixed again as
// soon as it shows, when a window manager held at its start has told what
// it does.
void EndGrowthOnceRestored() {
  if (!gameWindow) return;
  if (!growth->managerAsked && clientArea->Mapped()) {
    growth->managerAsked = true;
    if (!platform::window::WindowManagerMaximises(gameWindow)) return FixAgain();
  }
  const platform::window::WindowSizing sizing = clientArea->Sizing();
  const auto now = std::chrono::steady_clock::now();
  if (sizing.maximised)
    growth->grown =
        growth->grown || sizing.size.width > growth->ownSize.width || sizing.size.height > growth->ownSize.height;
  if (sizing.maximised || clientArea->Minimised()) {
    growth->restoredSince = now;
    return;
  }
  if (!growth->grown || now - growth->restoredSince < kRestoredFor || clientArea->Coming()) return;
  FixAgain();
}

}  // namespace

namespace platform::window {

void SetGameSdlWindow(SDL_Window* window) {
  ForgetOwedShow();
  ForgetGrowth();
  clientArea.reset();
  gameWindow = window;
  if (window) clientArea = std::make_unique<ClientAreaPlace>(window);
}

bool ShowSdlWindow(SDL_Window* window) {
  if (!MapWithin(window, std::chrono::milliseconds(kMapBoundMs))) return false;
  SDL_ShowWindow(window);
  return true;
}

void HideSdlWindow(SDL_Window* window) {
  WithdrawHeldMap(window);
  SDL_HideWindow(window);
}

SDL_Window* SdlWindowOf(HWND window) { return window && window == boundHandle ? gameWindow : nullptr; }

HWND BoundGameWindow() { return boundHandle; }

void TellKeyPress(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat || !boundHandle || KeyboardScripted()) return;
  const bool numLock = (event.key.keysym.mod & KMOD_NUM) != 0;
  if (const int key = VirtualKeyFromScancode(event.key.keysym.scancode, numLock))
    SendMessage(boundHandle, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
}

}  // namespace platform::window

namespace platform {

void BindGameWindow(HWND window) { boundHandle = window; }

BOOL ShowGameWindow(HWND window, int showCommand) {
  SDL_Window* sdl = window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  if (showCommand == SW_HIDE) {
    ForgetOwedShow();
    window::HideSdlWindow(sdl);
    clientArea->ReadMapState();  // SDL's hide takes the window's unmap out of the queue
    return TRUE;
  }
  if (owedShow || !window::ShowSdlWindow(sdl)) {
    OweShow(showCommand);
    return TRUE;
  }
  SDL_PumpEvents();
  ApplyShowCommand(sdl, showCommand);
  return TRUE;
}

void PlaceGameWindow(HWND window, POINT place, PlaceRule rule) {
  SDL_Window* sdl = window::SdlWindowOf(window);
  if (!sdl) return;
  auto hold = [rule = std::move(rule)](window::ScreenPoint asked, const window::FrameBorders& frame,
                                       window::ClientSize size) {
    WindowSurroundings surroundings{
        {frame.left, frame.top, frame.right, frame.bottom}, {size.width, size.height}, DisplayMonitors()};
    const POINT held = rule(POINT{asked.x, asked.y}, surroundings);
    return window::ScreenPoint{held.x, held.y};
  };
  clientArea->Keep({place.x, place.y}, std::move(hold), std::chrono::milliseconds(window::kMapBoundMs));
}

BOOL GetGameWindowRect(HWND window, RECT* rect) {
  SDL_Window* sdl = window::SdlWindowOf(window);
  if (!sdl || !rect) return FALSE;
  const window::WindowState state = clientArea->State();
  const window::ScreenPoint place = state.place.value_or(window::ScreenPoint{});
  *rect = RectOf(SDL_Rect{place.x, place.y, state.sizing.size.width, state.sizing.size.height});
  return TRUE;
}

BOOL SetGameWindowText(HWND window, const char* text) {
  SDL_Window* sdl = window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  SDL_SetWindowTitle(sdl, Cp932ToUtf8(text ? text : "").c_str());
  window::WriteWindowName(sdl);
  return TRUE;
}

}  // namespace platform

BOOL IsWindow(HWND window) { return platform::window::SdlWindowOf(window) ? TRUE : FALSE; }

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  if ((flags & SWP_NOMOVE) == 0) clientArea->MoveTo({x, y}, std::chrono::milliseconds(platform::window::kMapBoundMs));
  if ((flags & SWP_NOSIZE) == 0) clientArea->SizeTo({width, height});
  return TRUE;
}

BOOL IsIconic(HWND window) {
  return platform::window::SdlWindowOf(window) && clientArea->MinimisedNow() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  return platform::window::SdlWindowOf(window) && clientArea->State().sizing.maximised ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!platform::window::SdlWindowOf(window) || !placement) return FALSE;
  clientArea->SettlePlace();
  const platform::window::WindowState state = clientArea->State();
  const platform::window::ScreenPoint place = state.place.value_or(platform::window::ScreenPoint{});
  placement->showCmd = state.sizing.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  placement->rcNormalPosition = RECT{place.x, place.y, place.x + state.ownSize.width, place.y + state.ownSize.height};
  return TRUE;
}

BOOL SetWindowSizeable(HWND window, BOOL sizeable) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  ForgetGrowth();
  clientArea->SetSizeable(sizeable != FALSE);
  return TRUE;
}

BOOL SetWindowSizeableWhileMaximised(HWND window) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  if (!Fixed()) return TRUE;
  growth.emplace();
  growth->ownSize = clientArea->State().ownSize;
  growthWatch = platform::RegisterTurnTask(&EndGrowthOnceRestored);
  clientArea->SetSizeable(true);
  return TRUE;
}

BOOL IsWindowSizeable(HWND window) { return platform::window::SdlWindowOf(window) && !Fixed() ? TRUE : FALSE; }

BOOL SetWindowSizeLimits(HWND window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  SDL_SetWindowMinimumSize(sdl, minWidth, minHeight);
  SDL_SetWindowMaximumSize(sdl, maxWidth, maxHeight);
  return TRUE;
}

// The window also covers the display itself, for a desktop without a window
// manager to carry the full-screen state out.
BOOL SetWindowFullScreen(HWND window) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  if (!sdl) return FALSE;
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(DisplayOf(sdl), &bounds) == 0) {
    SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(sdl, bounds.w, bounds.h);
  }
  return SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ? TRUE : FALSE;
}

DWORD GetMonitorFrequency(HWND window) {
  SDL_Window* sdl = platform::window::SdlWindowOf(window);
  SDL_DisplayMode mode{};
  if (!sdl || SDL_GetCurrentDisplayMode(DisplayOf(sdl), &mode) != 0) return 0;
  return static_cast<DWORD>(std::max(0, mode.refresh_rate));
}

std::vector<MONITORINFO> platform::DisplayMonitors() {
  std::vector<MONITORINFO> monitors;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return monitors;
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds{}, usable{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) continue;
    MONITORINFO monitor;
    monitor.rcMonitor = RectOf(bounds);
    monitor.rcWork = RectOf(usable);
    monitors.push_back(monitor);
  }
  // Where SDL's display is X's, Xinerama may tell monitors that SDL does not see.
  const auto x = window::XWindowOf(gameWindow);
  const auto heads = window::XineramaHeadsBeyond(x ? x->display : nullptr, monitors.size());
  if (heads.empty()) return monitors;
  monitors.clear();
  const auto rectOf = [](const window::ScreenRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; };
  for (const window::XineramaHead& head : heads)
    monitors.push_back({.rcMonitor = rectOf(head.bounds), .rcWork = rectOf(head.work)});
  return monitors;
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETWORKAREA || !param) return FALSE;
  SDL_Rect bounds{};
  const bool told = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayUsableBounds(0, &bounds) == 0;
  *static_cast<RECT*>(param) = told ? RectOf(bounds) : kGameArea;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) { return platform::overlay::PlacePointer(x, y) ? TRUE : FALSE; }
