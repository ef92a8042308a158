#include "platform/window/WindowSession.h"

#include <SDL.h>

#include <string>

#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/display/VideoStart.h"
#include "platform/input/Input.h"
#include "platform/input/KeyboardGrab.h"
#include "platform/overlay/DialogBox.h"
#include "platform/overlay/Overlay.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/KeyText.h"
#include "platform/window/PointerFocus.h"
#include "platform/window/RunningCopyWindows.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XErrors.h"
#include "platform/window/XWindow.h"

namespace platform {

namespace {

// A key pressed on the live keyboard while no box or dialog is shown is the
// window's, told at once in the order the keys come; it is kept as well, with
// the character the keymap gives it, so that a dialog it asks for takes the
// keys typed after it (type-ahead).
void TakeLiveKey(const SDL_Event& event) {
  if (overlay::TopDialog() || KeyboardScripted()) return;
  window::TellKeyPress(event);
  overlay::KeepTypeAhead(event);
  if (const auto text = window::KeymapText(event)) overlay::KeepTypeAhead(*text);
}

// Focus, the window's own or the pointer's (PointerFocus.h), is the
// program's activation (a headless run has none to lose); a quit request
// from the desktop closes the program in order, also one that came to the
// window before a renderer had SDL make it anew. The window
// hears of the quit at once, so that a dialog asked for after it, in this
// same turn, is already refused.
void TurnEventIntoMessage(const SDL_Event& event) {
  window::NoteKeyPress(event);
  const HWND window = window::BoundGameWindow();
  if (event.type == SDL_QUIT || window::IsCloseOfAWindowMadeAnew(event, window::SdlWindowOf(window)))
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  TakeLiveKey(event);
  if (event.type != SDL_WINDOWEVENT || Harness().headless) return;
  const Uint8 change = event.window.event;
  if (change != SDL_WINDOWEVENT_FOCUS_GAINED && change != SDL_WINDOWEVENT_FOCUS_LOST) return;
  const bool active = change == SDL_WINDOWEVENT_FOCUS_GAINED;
  overlay::NoteActivation(active);
  SendMessage(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// The report and the terminal say which step failed and SDL's word on that
// step (the display, and why it could not be opened), before the box that
// tells the window cannot be made; a close that ended the start is no failure.
bool Failed(const char* step) {
  if (CloseHasCome()) return false;
  const std::string why = SDL_GetError();
  DiagnosticOnTerminalToo(std::string("the game window cannot be made: ") + step + ": " +
                          (why.empty() ? "SDL gives no reason" : why));
  return false;
}

}  // namespace

WindowSession::WindowSession() = default;

bool WindowSession::Open() {
  if (Harness().headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  // Each step's error is its own, never one an earlier call left.
  SDL_ClearError();
  if (!display::StartVideo()) return Failed("SDL's video");
  // A box shown before (the double-start question) opened the window early: it becomes the game's.
  m_window = overlay::TakeEarlyWindow();
  if (m_window) {
    window::HideSdlWindow(m_window);
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    SDL_ClearError();
    m_window = window::CreateHiddenWindow("", 640, 480);
  }
  if (!m_window) return Failed("its window");
  window::SetGameSdlWindow(m_window);
  window::TypeFromKeymap();
  overlay::LendWindow(m_window);
  m_input = std::make_unique<InputEvents>();
  m_pointerFocus = std::make_unique<window::PointerFocus>(m_window);
  m_keyboardGrab = std::make_unique<KeyboardGrabWatch>(m_window);
  m_events = RegisterSdlEventHandler(&TurnEventIntoMessage);
  m_loss = std::make_unique<window::CloseOnLoss>(m_window,
                                                 "the game window was destroyed by another program: the player closes");
  m_mark = std::make_unique<window::GameWindowMark>(m_window);
  return true;
}

WindowSession::~WindowSession() {
  m_mark.reset();
  m_loss.reset();
  m_keyboardGrab.reset();
  m_pointerFocus.reset();
  m_events = {};
  m_input.reset();
  CloseJoysticks();
  overlay::LendWindow(nullptr);
  window::SetGameSdlWindow(nullptr);
  window::DestroySdlWindow(m_window);
  SDL_Quit();
}

}  // namespace platform
