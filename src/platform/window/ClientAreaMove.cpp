#include "platform/window/ClientAreaMove.h"

#include <algorithm>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {

ClientAreaMove::ClientAreaMove(const XWindowHandles& x, ScreenPoint place, const FrameBorders& borders,
                               ScreenPoint corner, unsigned long cornerRead, std::chrono::milliseconds bound)
    : m_x(x),
      m_place(place),
      m_frame{place.x - borders.left, place.y - borders.top},
      m_bound(bound),
      m_cornerRead(cornerRead) {
  if (corner != place) Ask(corner);
}

void ClientAreaMove::Note(const XEvent& event) {
  const XConfigureEvent& configure = event.xconfigure;
  if (event.type != ConfigureNotify || configure.window != m_x.window || event.xany.serial < m_cornerRead) return;
  const ScreenPoint told{configure.x, configure.y};
  if (event.xany.serial < m_askedSerial) {
    if (configure.send_event && FurtherAway(told)) TakeUsersPlace(told);
    return;
  }
  Answered();
  if (configure.send_event && told == m_place) m_reached = true;
}

bool ClientAreaMove::Over() {
  const auto corner = CornerOnScreen(m_x);
  if (!corner || *corner == m_place || m_reached) return true;
  if (*corner != m_last) {
    if (MovedByTheUser(*corner)) return true;
    // Moved away before any answer is the user's move, which the window manager tells next.
    if (!FurtherAway(*corner)) {
      m_last = *corner;
      Answered();
    }
  }
  if (Clock::now() < m_still) return false;
  if (m_asks == kAsks || (!m_answered && Framed())) return true;
  // An unframed window's ask that nothing answered went to a window manager
  // that was quitting as it came: asked again, the server carries it out.
  if (m_answered) m_frame = {m_frame.x + m_place.x - corner->x, m_frame.y + m_place.y - corner->y};
  Ask(*corner);
  return false;
}

// Once the window manager has answered the ask, a window moved on away
// from the place, further than any frame's thickness puts the client area
// from where the frame was asked, is moved by the user.
bool ClientAreaMove::MovedByTheUser(ScreenPoint corner) const { return m_answered && FurtherAway(corner); }

// A window manager moves the window towards the place, never further from it.
bool ClientAreaMove::FurtherAway(ScreenPoint corner) const {
  return BeyondAnyFrame(corner, m_place) && DistanceOff(corner, m_place) > DistanceOff(m_last, m_place);
}

// The window manager carries the ask out after the user's move: the user's
// place is asked for after it, with the offset the window manager keeps.
// Only what is told after this ask tells of it.
void ClientAreaMove::TakeUsersPlace(ScreenPoint place) {
  m_frame = {m_frame.x + place.x - m_place.x, m_frame.y + place.y - m_place.y};
  m_place = place;
  m_asks = 0;
  m_cornerRead = NextRequest(m_x.display);
  Ask(place);
}

bool ClientAreaMove::Framed() const { return TopLevelOf(m_x.display, m_x.window) != m_x.window; }

void ClientAreaMove::Ask(ScreenPoint corner) {
  ++m_asks;
  m_last = corner;
  m_answered = false;
  m_askedSerial = NextRequest(m_x.display);
  XMoveWindow(m_x.display, m_x.window, m_frame.x, m_frame.y);
  XFlush(m_x.display);
  // A window that never stands still is not waited for past the bound either.
  m_giveUp = m_still = Clock::now() + m_bound;
}

void ClientAreaMove::Answered() {
  m_answered = true;
  m_still = std::min(m_giveUp, Clock::now() + kStill);
}

}  // namespace platform::window
