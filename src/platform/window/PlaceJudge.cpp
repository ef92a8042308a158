#include "platform/window/PlaceJudge.h"

#include <utility>

namespace platform::window {

std::optional<ScreenPoint> PlaceJudge::LatestPlace() const { return m_judged ? m_judged->corner : m_place; }

ClientSize PlaceJudge::LatestOwnSize() const { return m_judged ? m_judged->size : m_ownSize; }

void PlaceJudge::Put(ScreenPoint place) {
  m_place = place;
  m_judged.reset();
}

void PlaceJudge::SizeTo(ClientSize size) { m_ownSize = size; }

void PlaceJudge::Restart() {
  m_judged.reset();
  m_sizedWithAState = false;
  m_restoringSince.reset();
}

void PlaceJudge::Stood(ScreenPoint corner, const WindowSizing& sizing) {
  m_judged.reset();
  if (sizing.ByOthers()) return;
  m_place = corner;
  m_ownSize = sizing.size;
}

void PlaceJudge::ShownSized(const WindowSizing& sizing) { m_sizedWithAState = sizing.ByOthers(); }

PlaceJudge::Then PlaceJudge::Seen(std::optional<ScreenPoint> corner, const WindowSizing& sizing, unsigned long read,
                                  Clock::time_point now) {
  if (sizing.ByOthers()) {
    Read(sizing, now);
    m_sizedWithAState = m_sizedWithAState || sizing.maximised || sizing.fullScreen;
    return Then::AskForOwnSize;
  }
  if (m_judged && m_judged->stateToldSince) Take();
  if (Restoring(sizing, now)) return Then::Stay;
  const bool theirPlace = std::exchange(m_sizedWithAState, false);
  if (!corner || theirPlace) {
    Read(sizing, now);
    return Then::GoBack;
  }
  Moved(*corner, sizing, read, now);
  return Then::Stay;
}

// Put back at once, the window would be put where the restore still goes on from.
bool PlaceJudge::Restoring(const WindowSizing& sizing, Clock::time_point now) {
  if (!m_sizedWithAState || sizing.size == m_ownSize) {
    m_restoringSince.reset();
    return false;
  }
  if (!m_restoringSince) m_restoringSince = now;
  if (now - *m_restoringSince < kRestoring) return true;
  m_restoringSince.reset();
  return false;
}

// A drag moves the window on from a place judged: the place it comes to is
// judged in its turn.
void PlaceJudge::Moved(ScreenPoint corner, const WindowSizing& sizing, unsigned long read, Clock::time_point now) {
  Wait(now);
  if (m_place == corner && m_ownSize == sizing.size)
    m_judged.reset();
  else if (!m_judged || m_judged->corner != corner || m_judged->size != sizing.size)
    m_judged = Judged{corner, sizing.size, read, now};
}

void PlaceJudge::StateTold(unsigned long serial) {
  if (m_judged && serial >= m_judged->read) m_judged->stateToldSince = true;
}

void PlaceJudge::Read(const WindowSizing& sizing, Clock::time_point now) {
  if (!sizing.ByOthers() || StoodTheStep(now))
    Take();
  else
    m_judged.reset();
}

void PlaceJudge::Wait(Clock::time_point now) {
  if (StoodTheStep(now)) Take();
}

void PlaceJudge::Take() {
  const auto judged = std::exchange(m_judged, std::nullopt);
  if (!judged) return;
  m_place = judged->corner;
  m_ownSize = judged->size;
}

}  // namespace platform::window
