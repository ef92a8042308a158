#pragma once
// The monitors of an X desktop joined by Xinerama alone, which SDL, reading
// RandR, sees as the first of them only.
#include <cstddef>
#include <vector>

namespace platform::window {

// A rectangle of the screen, right and bottom outside it.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct XineramaHead {
  ScreenRect bounds;
  ScreenRect work;
};

// The heads Xinerama tells, each with its share of the work area the window
// manager tells (_NET_WORKAREA), when they are more than the `seen`
// monitors; none otherwise, and none where the display is not X's. The heads
// are read once: a Xinerama layout lasts as long as its server.
std::vector<XineramaHead> XineramaHeadsBeyond(std::size_t seen);

}  // namespace platform::window
