/*
 * Finds XInput 2.1 or later, reads raw events out of generic event cookies, and adds raw event
 * types to this connection's root selection for all master devices beside SDL's. XISelectEvents
 * replaces the whole mask for a window and device. Each change therefore reads the current mask
 * with SelectedOnRoot, merges into it, and writes it back whole with SelectOnRoot.
 */
#include "platform/window/RawXInput.h"

#include <vector>

// Last: Xlib defines macros that other headers must not see.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace platform::window {
namespace {

// The types this connection selects on the root for every master device.
std::vector<unsigned char> SelectedOnRoot(Display* display) {
  std::vector<unsigned char> mask(XIMaskLen(XI_LASTEVENT), 0);
  int count = 0;
  XIEventMask* selected = XIGetSelectedEvents(display, DefaultRootWindow(display), &count);
  for (int i = 0; selected && i < count; ++i) {
    if (selected[i].deviceid != XIAllMasterDevices) continue;
    // Bytes past either mask's length are skipped, and a shorter selected mask leaves the rest
    // zero.
    for (int byte = 0; byte < selected[i].mask_len && byte < static_cast<int>(mask.size()); ++byte)
      mask[byte] |= selected[i].mask[byte];
  }
  if (selected) XFree(selected);
  return mask;
}

void SelectOnRoot(Display* display, std::vector<unsigned char>& mask) {
  XIEventMask selection{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
  XISelectEvents(display, DefaultRootWindow(display), &selection, 1);
}

}  // namespace

std::optional<int> RawEventsOpcode(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!display || !XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return std::nullopt;
  return opcode;
}

std::optional<RawEvent> RawEventOf(const XEvent& event, int opcode) {
  const XGenericEventCookie& cookie = event.xcookie;
  if (event.type != GenericEvent || cookie.extension != opcode || !cookie.data) return std::nullopt;
  switch (cookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease:
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
    case XI_RawMotion:
      return RawEvent{cookie.evtype, static_cast<const XIRawEvent*>(cookie.data)->detail};
    default:
      return std::nullopt;
  }
}

RawEventSelection::RawEventSelection(Display* display, std::initializer_list<int> types) : m_display(display) {
  std::vector<unsigned char> mask = SelectedOnRoot(display);
  for (const int type : types) {
    // A type already selected is not marked as added, so the destructor never clears a selection
    // it did not make.
    if (XIMaskIsSet(mask.data(), type)) continue;
    XISetMask(mask.data(), type);
    m_added.set(type);
  }
  if (m_added.any()) SelectOnRoot(display, mask);
}

RawEventSelection::~RawEventSelection() {
  if (m_added.none()) return;
  // The mask is read afresh, so types selected by SDL since construction stay selected; only the
  // types in m_added are cleared.
  std::vector<unsigned char> mask = SelectedOnRoot(m_display);
  for (int type = 0; type <= XI_LASTEVENT; ++type)
    if (m_added.test(type)) XIClearMask(mask.data(), type);
  SelectOnRoot(m_display, mask);
}

}  // namespace platform::window
