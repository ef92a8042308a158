#pragma once
// The monitors of an X desktop joined by Xinerama alone, which SDL, reading
// RandR, sees as the first of them only.
#include <cstddef>
#include <vector>

struct _XDisplay;

namespace platform::window {

// A rectangle of the screen, right and bottom outside it.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct XineramaHead {
  ScreenRect bounds;
  ScreenRect work;
};

// The heads Xinerama tells on SDL's connection (none without one), each with its share of the
// work area the window manager tells (_NET_WORKAREA), when they are more
// than the `seen` monitors; none otherwise. The heads are read once, as a
// Xinerama layout lasts as long as its server. Main thread only.
std::vector<XineramaHead> XineramaHeadsBeyond(_XDisplay* display, std::size_t seen);

}  // namespace platform::window
