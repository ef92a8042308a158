#include "platform/window/RootEvents.h"

#include <array>
#include <map>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>

namespace platform::window {
namespace {

// Of one connection: its mask before any selection, and how many living
// selections ask for each bit.
struct RootMask {
  long before = 0;
  std::array<int, 8 * sizeof(long)> askers{};

  long Selected() const {
    long mask = before;
    for (size_t bit = 0; bit < askers.size(); ++bit)
      if (askers[bit] > 0) mask |= 1L << bit;
    return mask;
  }
  bool Unasked() const {
    for (const int count : askers)
      if (count > 0) return false;
    return true;
  }
};

std::map<Display*, RootMask>& Masks() {
  static std::map<Display*, RootMask> masks;
  return masks;
}

void Count(Display* display, long mask, int by) {
  auto [entry, first] = Masks().try_emplace(display);
  RootMask& root = entry->second;
  if (first) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes))
      root.before = attributes.your_event_mask;
  }
  for (size_t bit = 0; bit < root.askers.size(); ++bit)
    if (mask & (1L << bit)) root.askers[bit] += by;
  XSelectInput(display, DefaultRootWindow(display), root.Selected());
  if (root.Unasked()) Masks().erase(entry);
}

}  // namespace

RootEventSelection::RootEventSelection(Display* display, long mask) : m_display(display), m_mask(mask) {
  Count(m_display, m_mask, 1);
}

RootEventSelection::~RootEventSelection() { Count(m_display, m_mask, -1); }

}  // namespace platform::window
