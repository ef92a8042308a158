#pragma once
// The two small records of the shell: the start-up dialog's choice
// ("user_data\Boot.dat") and the window placement ("user_data\Window.dat").
#include <vector>

#include "platform/window/GameWindow.h"
#include "records/DataRecord.h"

class cBootSettings final : public cDataRecord {
 public:
  cBootSettings();
  void RegisterFields(int nVersion) override;

  int m_nDrawingMode = 1;  // 1 Direct3D, 0 DirectDraw
  int m_bDoNotAsk = 0;
};

// The desktop's edges: the box its monitors' work areas span together, or
// the game's 640 x 480 when no monitor is known.
RECT DesktopEdges(const std::vector<MONITORINFO>& monitors);
// The edges of the desktop the player runs on (the window's farthest corner).
RECT DesktopLimits();
// A stored corner within the desktop's edges: one beyond an edge is put on it.
POINT HoldCornerToDesktop(POINT corner, const RECT& desktop);

// How much of the window stays on a work area, across and down, wherever
// a stored place puts it: enough to take it by its title bar.
constexpr int kWindowGrip = 100;
// The client area's place that a stored place comes to: its corner held to
// the desktop, and the window held so that its title bar and kWindowGrip
// dots of it on each axis stand on the work area of the monitor it is on
// (the nearest one when none), so that a damaged or foreign Window.dat, or a
// monitor that has gone, cannot put it out of reach and be saved back so. A
// place partly off the screen that keeps that grip is where the user left it.
POINT HoldStoredPlace(POINT stored, const WindowSurroundings& surroundings);

class cWindowPlacement final : public cDataRecord {
 public:
  cWindowPlacement();
  void RegisterFields(int nVersion) override;
  // The stored position is pulled back within the desktop's edges.
  void Load(cRecordReader& in, const cLoadContext& ctx) override;
  void Set(int x, int y, int width, int height, int maximised);

  int m_nX = 0;
  int m_nY = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_bMaximised = 0;
};

// Tests fix the desktop; null returns to the real one.
void SetDesktopLimitsForTesting(const RECT* limits);
