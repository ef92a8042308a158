#include "platform/window/XineramaHeads.h"

// Xlib's own request plumbing: the heads are asked for as libXinerama asks,
// without that library.
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#undef min
#undef max

#include <algorithm>
#include <optional>

namespace platform::window {
namespace {

constexpr CARD8 kQueryScreens = 5;      // the Xinerama request that lists the heads
constexpr std::size_t kMostHeads = 64;  // a server telling more is not believed past these

// The heads of the desktop, in Xinerama's order; none without the extension.
std::vector<ScreenRect> QueryHeads(Display* display) {
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (!XQueryExtension(display, "XINERAMA", &opcode, &firstEvent, &firstError)) return {};
  std::vector<ScreenRect> heads;
  LockDisplay(display);
  auto* request = static_cast<xReq*>(_XGetRequest(display, static_cast<CARD8>(opcode), sizeof(xReq)));
  request->data = kQueryScreens;
  xGenericReply reply{};
  if (_XReply(display, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
    // Each head: x and y (INT16), width and height (CARD16), 8 bytes.
    const unsigned long words = reply.length;
    const std::size_t count = std::min<std::size_t>({reply.data00, words / 2, kMostHeads});
    for (std::size_t i = 0; i < count; ++i) {
      INT16 place[2];
      CARD16 size[2];
      _XRead16(display, reinterpret_cast<short*>(place), sizeof place);
      _XRead16(display, reinterpret_cast<short*>(size), sizeof size);
      if (size[0] > 0 && size[1] > 0)
        heads.push_back(ScreenRect{place[0], place[1], place[0] + size[0], place[1] + size[1]});
    }
    _XEatDataWords(display, words - count * 2);
  }
  UnlockDisplay(display);
  if (display->synchandler) (*display->synchandler)(display);
  return heads;
}

// The work area of the desktop shown now, or none where no window manager tells it.
std::optional<ScreenRect> WorkArea(Display* display) {
  const ::Window root = DefaultRootWindow(display);
  const auto cardinals = [&](const char* name, long count) {
    std::vector<long> values;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, XInternAtom(display, name, False), 0, count, False, XA_CARDINAL, &type,
                           &format, &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32)
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    if (data) XFree(data);
    return values;
  };
  const std::vector<long> desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
  const long shown = desktop.empty() ? 0 : std::clamp(desktop.front(), 0L, 1023L);
  const std::vector<long> areas = cardinals("_NET_WORKAREA", 4 * (shown + 1));
  if (areas.size() < static_cast<std::size_t>(4 * (shown + 1))) return std::nullopt;
  // X places and sizes are 16-bit: a larger number is no place.
  const auto at = [&](long i) {
    return static_cast<int>(std::clamp(areas[static_cast<std::size_t>(4 * shown + i)], 0L, 65535L));
  };
  return ScreenRect{at(0), at(1), at(0) + at(2), at(1) + at(3)};
}

}  // namespace

std::vector<XineramaHead> XineramaHeadsBeyond(Display* display, std::size_t seen) {
  if (!display) return {};
  static const std::vector<ScreenRect> heads = QueryHeads(display);
  std::vector<XineramaHead> told;
  if (heads.size() <= seen) return told;
  const std::optional<ScreenRect> work = WorkArea(display);
  for (const ScreenRect& head : heads) {
    XineramaHead& monitor = told.emplace_back(XineramaHead{head, head});
    if (work && work->left < head.right && head.left < work->right && work->top < head.bottom &&
        head.top < work->bottom)
      monitor.work = ScreenRect{std::max(head.left, work->left), std::max(head.top, work->top),
                                std::min(head.right, work->right), std::min(head.bottom, work->bottom)};
  }
  return told;
}

}  // namespace platform::window
