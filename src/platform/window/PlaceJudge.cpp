/*
 * Keeps the user's place and own size in m_place and m_ownSize, and holds a place the window came
 * to at its own size in m_judged until it is known whose it is. Seen drives the judgement. A
 * sizing by others takes or drops the judged place through Read, and asks for the own size back. A
 * look at the window's own size takes the judged place once a state was told after it, waits out a
 * restore, sends the window back after a maximise, or judges the new place through Moved. Take
 * alone makes a judged place the user's.
 */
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
  m_sizeAsks = 0;
  m_sizingAsked.reset();
}

void PlaceJudge::Stood(ScreenPoint corner, const WindowSizing& sizing) {
  m_judged.reset();
  m_sizedWithAState = sizing.ByOthers();
  if (m_sizedWithAState) return;
  m_place = corner;
  m_ownSize = sizing.size;
}

void PlaceJudge::ShownSized(const WindowSizing& sizing) { m_sizedWithAState = sizing.ByOthers(); }

PlaceJudge::Then PlaceJudge::Seen(std::optional<ScreenPoint> corner, const WindowSizing& sizing, unsigned long read,
                                  Clock::time_point now) {
  if (sizing.ByOthers()) {
    Read(sizing);
    m_sizedWithAState = m_sizedWithAState || sizing.maximised || sizing.fullScreen;
    // Asking stops after kSizeAsks (3) asks in a row, or when this sizing equals the last one
    // asked about, so the same maximised sizing seen twice asks only once.
    if (m_sizeAsks == kSizeAsks || sizing == m_sizingAsked) return Then::Stay;
    ++m_sizeAsks;
    m_sizingAsked = sizing;
    return Then::AskForOwnSize;
  }
  m_sizeAsks = 0;
  m_sizingAsked.reset();
  if (m_judged && m_judged->stateToldSince) Take();
  if (Restoring(sizing, now)) return Then::Stay;
  // The flag is cleared as it is read, so only the first unsized look after a maximise or full
  // screen sends the window back.
  const bool theirPlace = std::exchange(m_sizedWithAState, false);
  if (!corner || theirPlace) {
    Read(sizing);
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
  const bool still = m_judged && m_judged->corner == corner && m_judged->size == sizing.size;
  if (still) return Wait(now);
  if (StoodTheStep()) Take();
  // A return to the user's own place and size needs no judgement. Anywhere else starts one with
  // seen and stillAt both at now, so StoodTheStep stays false until a later Wait moves stillAt on
  // by 50 ms.
  if (m_place == corner && m_ownSize == sizing.size)
    m_judged.reset();
  else
    m_judged = Judged{corner, sizing.size, read, now, now};
}

void PlaceJudge::StateTold(unsigned long serial) {
  // A state counts only if its event is numbered at or after the requests the judged look had read
  // up to.
  if (m_judged && serial >= m_judged->read) m_judged->stateToldSince = true;
}

void PlaceJudge::Read(const WindowSizing& sizing) {
  if (!sizing.ByOthers() || StoodTheStep())
    Take();
  else
    m_judged.reset();
}

void PlaceJudge::Wait(Clock::time_point now) {
  if (!m_judged) return;
  m_judged->stillAt = now;
  if (StoodTheStep()) Take();
}

void PlaceJudge::Take() {
  const auto judged = std::exchange(m_judged, std::nullopt);
  if (!judged) return;
  m_place = judged->corner;
  m_ownSize = judged->size;
}

}  // namespace platform::window
