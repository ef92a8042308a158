#pragma once
// The core events this connection selects on the root window have one
// owner: every part that needs some asks for them here, never with its own
// XSelectInput, so that none takes back what another still needs. Main
// thread only.

struct _XDisplay;

namespace platform::window {

// The event mask given, selected on the root window for as long as it
// lives: the root's mask is what the connection had selected there before
// the first selection, and every bit a living selection asks for.
class RootEventSelection {
 public:
  RootEventSelection(_XDisplay* display, long mask);
  ~RootEventSelection();
  RootEventSelection(const RootEventSelection&) = delete;
  RootEventSelection& operator=(const RootEventSelection&) = delete;

 private:
  _XDisplay* m_display;
  long m_mask;
};

}  // namespace platform::window
