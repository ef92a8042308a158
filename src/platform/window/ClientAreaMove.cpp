#include "platform/window/ClientAreaMove.h"

#include <algorithm>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {

ClientAreaMove::ClientAreaMove(const XWindowHandles& x, ScreenPoint place, ClientSize size, const Frame& frame,
                               ScreenPoint corner, unsigned long cornerRead, std::chrono::milliseconds bound)
    : m_x(x),
      m_place(place),
      m_size(size),
      m_borders(frame.measured),
      m_frame{place.x - frame.shown.left, place.y - frame.shown.top},
      m_bound(bound),
      m_cornerRead(cornerRead) {
  if (corner != place) Ask(corner);
}

void ClientAreaMove::Note(const XEvent& event) {
  const XConfigureEvent& configure = event.xconfigure;
  if (event.type != ConfigureNotify || configure.window != m_x.window || event.xany.serial < m_cornerRead) return;
  const ScreenPoint told{configure.x, configure.y};
  if (event.xany.serial < m_askedSerial) {
    // An unframed window's own configuration tells its place on the screen too.
    if ((configure.send_event || !Framed()) && FurtherAway(told)) TakeUsersPlace(told, told);
    return;
  }
  Answered();
  if (!configure.send_event) return;
  // A place told at another size is the window manager's own sizing (an
  // un-maximise in steps), not a user's move.
  if (told == m_place)
    Reached();
  else if (FurtherAway(told) && ClientSize{configure.width, configure.height} == m_size)
    m_overtaken = told;
}

bool ClientAreaMove::Over() {
  const auto corner = CornerOnScreen(m_x);
  if (!corner || m_reached) return true;
  // What the window manager told before the corner was read is noted first
  // (though a window dragged on without end is not waited for past the bound).
  if (StructureEventsQueued(m_x) && Clock::now() < m_giveUp) return false;
  if (*corner == m_place) {
    Reached();
    return m_reached;
  }
  // A user's move told since the ask: its answer may still follow.
  if (m_overtaken) return Clock::now() >= m_giveUp;
  // The window at a place asked before is the window manager carrying out that ask, late.
  if (*corner != m_last && *corner != m_askedBefore) {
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
// from the place, further than the frame's thickness puts the client area
// from where the frame was asked, is moved by the user.
bool ClientAreaMove::MovedByTheUser(ScreenPoint corner) const { return m_answered && FurtherAway(corner); }

// A window manager moves the window towards the place, or to one asked
// before, never further from it.
bool ClientAreaMove::FurtherAway(ScreenPoint corner) const {
  return corner != m_askedBefore && BeyondTheFrame(corner, m_place, m_borders) &&
         DistanceOff(corner, m_place) > DistanceOff(m_last, m_place);
}

// The client area at the place: once a user's move was told since the ask,
// the window manager carried the ask out after that move.
void ClientAreaMove::Reached() {
  if (m_overtaken)
    TakeUsersPlace(*m_overtaken, m_place);
  else
    m_reached = true;
}

// The window manager carries the ask out after the user's move: the user's
// place is asked for after it, with the offset the window manager keeps.
// Only what is told after this ask tells of it.
void ClientAreaMove::TakeUsersPlace(ScreenPoint place, ScreenPoint corner) {
  m_frame = {m_frame.x + place.x - m_place.x, m_frame.y + place.y - m_place.y};
  m_askedBefore = m_place;
  m_place = place;
  m_overtaken.reset();
  m_asks = 0;
  m_cornerRead = NextRequest(m_x.display);
  Ask(corner);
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
