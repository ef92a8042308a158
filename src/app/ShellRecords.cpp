/*
 * Defines the two shell records, the start-up choice and the window placement, and keeps a stored
 * window place within reach. Each record's RegisterFields clears its field list for the given
 * version and then adds its int fields in a fixed order. When a placement loads, its corner is
 * clamped to the box that all work areas span. HoldStoredPlace goes further and keeps a grip of
 * the window on the nearest monitor's work area. DesktopLimits uses the rectangle set for testing
 * when there is one.
 */
#include "app/ShellRecords.h"

#include <algorithm>
#include <optional>

#include "platform/window/GameWindow.h"

cBootSettings::cBootSettings() {
  ResetFields();
  // Set after ResetFields, so a fresh record asks for drawing mode 1 whatever the reset left
  // there.
  m_nDrawingMode = 1;
}

void cBootSettings::RegisterFields(int nVersion) {
  ClearFields(nVersion);
  AddField4(m_nDrawingMode);
  AddField4(m_bDoNotAsk);
}

cWindowPlacement::cWindowPlacement() { ResetFields(); }

void cWindowPlacement::RegisterFields(int nVersion) {
  ClearFields(nVersion);
  AddField4(m_nX);
  AddField4(m_nY);
  AddField4(m_nWidth);
  AddField4(m_nHeight);
  AddField4(m_bMaximised);
}

void cWindowPlacement::Load(cRecordReader& in, const cLoadContext& ctx) {
  cDataRecord::Load(in, ctx);
  // Only the corner is pulled in; the stored size stays. With a desktop of {0, 0, 1920, 1080}, a
  // stored x of 5000 becomes 1920.
  const POINT corner = HoldCornerToDesktop(POINT{m_nX, m_nY}, DesktopLimits());
  m_nX = corner.x;
  m_nY = corner.y;
}

void cWindowPlacement::Set(int x, int y, int width, int height, int maximised) {
  m_nX = x;
  m_nY = y;
  m_nWidth = width;
  m_nHeight = height;
  m_bMaximised = maximised;
}

namespace {

std::optional<RECT> testLimits;

std::vector<RECT> WorkAreas(const std::vector<MONITORINFO>& monitors) {
  std::vector<RECT> areas;
  for (const MONITORINFO& monitor : monitors) areas.push_back(monitor.rcWork);
  // With no monitors, a 640 x 480 area at the origin is used, so callers' front() and min_element
  // never see an empty list.
  if (areas.empty()) areas.push_back(RECT{0, 0, 640, 480});
  return areas;
}

// Zero when the point lies inside the area. Point (2000, 500) against {0, 0, 1920, 1080} gives dx
// 80 and dy 0, so 6400. long long keeps the squares from overflowing.
long long DistanceSquared(POINT point, const RECT& area) {
  const long long dx = point.x - std::clamp(point.x, area.left, area.right);
  const long long dy = point.y - std::clamp(point.y, area.top, area.bottom);
  return dx * dx + dy * dy;
}

RECT NearestWorkArea(POINT point, const std::vector<RECT>& areas) {
  // When two areas are equally near, min_element keeps the first one.
  return *std::min_element(areas.begin(), areas.end(), [point](const RECT& a, const RECT& b) {
    return DistanceSquared(point, a) < DistanceSquared(point, b);
  });
}

// A clamp whose upper bound gives way to the lower one.
int HoldWithin(int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); }

}  // namespace

void SetDesktopLimitsForTesting(const RECT* limits) {
  // The rectangle is copied, so the caller's storage need not outlive the call.
  testLimits = limits ? std::optional<RECT>(*limits) : std::nullopt;
}

RECT DesktopEdges(const std::vector<MONITORINFO>& monitors) {
  const std::vector<RECT> areas = WorkAreas(monitors);
  RECT edges = areas.front();
  for (const RECT& area : areas)
    edges = RECT{std::min(edges.left, area.left), std::min(edges.top, area.top), std::max(edges.right, area.right),
                 std::max(edges.bottom, area.bottom)};
  return edges;
}

RECT DesktopLimits() { return testLimits ? *testLimits : DesktopEdges(platform::DisplayMonitors()); }

POINT HoldCornerToDesktop(POINT corner, const RECT& desktop) {
  return POINT{std::clamp(corner.x, desktop.left, desktop.right), std::clamp(corner.y, desktop.top, desktop.bottom)};
}

POINT HoldStoredPlace(POINT stored, const WindowSurroundings& surroundings) {
  const RECT& border = surroundings.frame;
  const POINT corner = HoldCornerToDesktop(stored, DesktopEdges(surroundings.monitors));
  const RECT work = NearestWorkArea(corner, WorkAreas(surroundings.monitors));
  const int width = surroundings.client.cx + border.left + border.right;
  const int height = surroundings.client.cy + border.top + border.bottom;
  // The grip is capped at the window's size, so a window narrower than kWindowGrip must stay fully
  // on the work area.
  const int gripX = std::min(kWindowGrip, width);
  // The vertical grip is never less than the top border, so the whole title bar stays reachable.
  const int gripY = std::min(std::max(kWindowGrip, border.top), height);
  // With work {0, 0, 1920, 1080}, width 800 and grip 100, the frame's left may run from -700 to
  // 1820.
  const int left = HoldWithin(corner.x - border.left, work.left + gripX - width, work.right - gripX);
  const int top = HoldWithin(corner.y - border.top, work.top, work.bottom - gripY);
  // Adding the borders back turns the frame's corner into the client area's corner.
  return POINT{left + border.left, top + border.top};
}
