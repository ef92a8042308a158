#pragma once
// Start-up and shutdown of the player. InitGame stops at its first failure
// after showing or logging why; UnInitGame then releases only what exists.
#include <functional>
#include <string>
#include <string_view>

bool InitGame(std::string_view commandLine, int showCommand);
void UnInitGame();
// Runs one step of the start: true when the start goes on past it, false when
// the step failed or a close ended the start before or during it, which the
// log then tells, naming the step.
bool StartStep(const char* name, const std::function<bool()>& run);
// A close the program's window never heard of (the desktop closing a box's own
// window) ends the start at the step it has reached, as StartStep tells, or
// at `step` when one is named (a step before the program's window exists).
void EndStartAtClose(const char* step = nullptr);
// The last InitGame ended because the person cancelled the start-up dialog.
bool StartAbandoned();

// The display decision of start-up, apart so that its table can be tested.
struct DisplaySettings {
  int direct3D = 0;    // D
  int windowMode = 0;  // W
  int bpp = 0;         // B
  int vsync = 0;       // V
  int fullColour = 0;  // the system data's switch: no 8-bit palette mode
  int d3dDepthChoice = 0;
  int ddDepthChoice = 0;
  int desktopBpp = 32;
  bool vistaOrLater = true;
};
struct DisplayDecision {
  int windowed = 0;
  int vsync = 0;
  int bpp = 0;
  // Empty when the mode is allowed, else the message shown (UTF-8).
  std::string error;
};
DisplayDecision DecideDisplay(const DisplaySettings& settings);

// DirectDraw presents by blit when windowed, and full screen unless vertical
// sync is on and the monitor keeps up with the frame rate.
int DecideBlitPresent(bool windowed, bool vsync, int monitorHz, int frameRate);
