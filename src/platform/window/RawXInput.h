#pragma once
// XInput 2's raw events on the root window: from version 2.1 on, the X
// server sends them to every client that selects them, whatever client
// grabs the keyboard or the pointer, which the window's own events cannot
// tell. SDL selects some of them on the same connection for itself: a
// selection here is made beside SDL's, never in its place. Main thread only.
#include <bitset>
#include <initializer_list>
#include <optional>

struct _XDisplay;
union _XEvent;

namespace platform::window {

// XInput's major opcode on the display, once the connection has taken
// version 2.1 or later (SDL takes 2.2 where it can); none without it.
std::optional<int> RawEventsOpcode(_XDisplay* display);

// A raw event's type (XI_RawKeyRelease, XI_RawMotion...) and its detail
// (the key code, the button), for a generic event of XInput's `opcode`
// whose data the connection holds (as during SDL's event watch).
struct RawEvent {
  int type = 0;
  int detail = 0;
};
std::optional<RawEvent> RawEventOf(const _XEvent& event, int opcode);

// The raw event types given, selected on the root window for as long as it
// lives; the types this connection had selected there before stay selected.
class RawEventSelection {
 public:
  RawEventSelection(_XDisplay* display, std::initializer_list<int> types);
  ~RawEventSelection();
  RawEventSelection(const RawEventSelection&) = delete;
  RawEventSelection& operator=(const RawEventSelection&) = delete;

 private:
  _XDisplay* m_display;
  std::bitset<64> m_added;  // the types this selection added
};

}  // namespace platform::window
