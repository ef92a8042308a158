#pragma once
// When a running copy makes its guard again once something took it away: a
// second after the last change heard in its folders, so that a removal or a
// move there finishes first, and never later than a few seconds after it was
// found broken, however busy other programs keep those folders.
#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

class RemakeRule {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kQuiet{1};
  static constexpr std::chrono::seconds kLongestWait{3};
  // A remaking that failed is tried again this long after.
  static constexpr std::chrono::seconds kRetry{1};

  void Heard(Time at) { m_lastChange = std::max(m_lastChange, at); }
  // The quiet counts from the finding at least: a change may have gone unheard
  // (a folder above moved away whole takes its watch with it).
  void FoundBroken(Time at) {
    if (m_brokenSince) return;
    m_brokenSince = at;
    Heard(at);
  }
  void Failed(Time at) { m_nextTry = at + kRetry; }
  void Whole() {
    m_brokenSince.reset();
    m_nextTry = {};
  }

  bool Broken() const { return m_brokenSince.has_value(); }
  // When the guard found broken is to be made again.
  Time RemakeAt() const {
    const Time settled = std::min(m_lastChange + kQuiet, *m_brokenSince + kLongestWait);
    return std::max(settled, m_nextTry);
  }

 private:
  Time m_lastChange{};
  std::optional<Time> m_brokenSince;
  Time m_nextTry{};
};

}  // namespace platform
