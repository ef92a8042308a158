#include "platform/display/Presenter.h"

#include <SDL.h>

#include <string>

#include "platform/Harness.h"
#include "platform/Trace.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Pointer.h"
#include "platform/display/WindowReadBack.h"
#include "platform/process/CloseSignals.h"
#include "platform/window/LossCrashes.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XErrors.h"
#include "platform/window/XWindow.h"

namespace platform::display {

std::unique_ptr<Presenter> Presenter::Open(SDL_Window* window, int width, int height, bool vsync, std::string* why) {
  const Uint32 flags = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = window::CreateRenderer(window, flags);
  if (!renderer) {
    if (why) *why = SDL_GetError();
    return nullptr;
  }
  SDL_RenderSetLogicalSize(renderer, width, height);  // letterboxed scaling in any window size
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture) {
    if (why) *why = SDL_GetError();
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return std::unique_ptr<Presenter>(new Presenter(window, renderer, texture));
}

std::unique_ptr<Presenter> Presenter::Open(HWND window, int width, int height, bool vsync, std::string* why) {
  SDL_Window* sdl = window::SdlWindowOf(window);
  if (!sdl && why) *why = "no game window";
  return sdl ? Open(sdl, width, height, vsync, why) : nullptr;
}

Presenter::Presenter(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
    : m_window(window),
      m_renderer(renderer),
      m_texture(texture),
      m_turnTask(RegisterTurnTask([this] { ServeTurn(); })),
      m_eventHandler(RegisterSdlEventHandler([this](const SDL_Event& event) { HandleEvent(event); })) {}

bool Presenter::WaitsForVerticalBlank() const {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

Presenter::~Presenter() {
  // OpenGL's set-up for a destruction reads the window too: one that is gone
  // leaves its renderer to the process's end.
  if (!window::WindowStands(m_window)) return;
  SDL_DestroyTexture(m_texture);
  SDL_DestroyRenderer(m_renderer);
}

void Presenter::ServeTurn() {
  if (WindowLost()) return;
  // While a dialog is drawn, the dialog shows the pointer.
  if (!m_overlay) ApplyPointer();
  if (!FrameHandOver::Instance().TakeNewer(m_frame)) return;
  Repaint();
  TakeWindowShot();
}

void Presenter::TakeWindowShot() {
  const HarnessSettings& harness = Harness();
  if (m_windowShotTaken || !harness.windowShotFrame || static_cast<long>(m_frame.serial) < *harness.windowShotFrame)
    return;
  m_windowShotTaken = true;
  const auto pixels = ReadWindowFromServer(m_window);
  if (!pixels || !WriteBitmap24(harness.windowShotFile, pixels->xrgb, pixels->width, pixels->height)) {
    TraceLine("WindowShot unreadable");
    return;
  }
  TraceLine("WindowShot frame=" + std::to_string(m_frame.serial) + " size=" + std::to_string(pixels->width) + "x" +
            std::to_string(pixels->height));
}

// Nothing is drawn into a window another program destroyed, nor asked of it:
// OpenGL would size its buffers from the geometry of a window that is gone.
bool Presenter::WindowLost() const { return window::IsXWindowLost(m_window); }

bool Presenter::Repaint() {
  if (WindowLost()) return true;
  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  if (m_frame.serial != 0) {
    int textureWidth = 0, textureHeight = 0;
    SDL_QueryTexture(m_texture, nullptr, nullptr, &textureWidth, &textureHeight);
    if (m_frame.width == textureWidth && m_frame.height == textureHeight)
      SDL_UpdateTexture(m_texture, nullptr, m_frame.xrgb.data(), m_frame.width * 4);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
  }
  if (m_overlay) m_overlay(m_renderer);
  // Drawing may have met the window's loss (an X error). One another client
  // destroyed unseen is judged after the fact: asking the server before each
  // present would cost a round trip a frame.
  if (WindowLost()) return true;
  const auto present = [this] { window::PresentJudged(m_renderer); };
  if (!m_overlay) {
    present();
    return true;
  }
  return ShowUnlessClosed(present);
}

bool Presenter::HandleEvent(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Repaint();
      return true;
    default:
      return false;
  }
}

}  // namespace platform::display
