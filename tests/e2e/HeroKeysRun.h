#pragma once
// A stage played with live keys in a real X server, the hero's place traced:
// whether a key walks the hero, and whether another client holds the keyboard.
#include <algorithm>
#include <vector>

#include "PointerRootRun.h"

namespace e2e {

class HeroKeysRun : public PointerRootRun {
 protected:
  size_t HeroFrames() { return HeroTrack(Read("trace.txt")).size(); }
  // How far the hero went sideways in the frames traced after the first `from`.
  double WalkedSince(size_t from) {
    const std::vector<HeroAt> track = HeroTrack(Read("trace.txt"));
    double leftmost = 1e9, rightmost = -1e9;
    for (size_t frame = from; frame < track.size(); ++frame) {
      leftmost = std::min(leftmost, track[frame].x);
      rightmost = std::max(rightmost, track[frame].x);
    }
    return rightmost < leftmost ? 0 : rightmost - leftmost;
  }
  // True once the hero has walked a block's half in the frames after the first `from`.
  bool WalksFrom(size_t from) {
    return WaitUntil([&] { return WalkedSince(from) > 16; });
  }
  // `key` held until the hero has walked a block's half.
  bool Walk(KeySym key = XK_Right) {
    const size_t from = HeroFrames();
    KeyDown(key, true);
    return WalksFrom(from);
  }

  // True while some client holds the keyboard: the test's own grab is refused.
  bool KeyboardGrabbedElsewhere() {
    const int result = XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(x, CurrentTime);
    XSync(x, False);
    return result == AlreadyGrabbed;
  }
  // The window manager's switcher opened (Alt held, Tab pressed): true once
  // it holds the keyboard. A window manager busy setting up may take its
  // keys' passive grabs only after a first Tab: Tab again until it does.
  bool OpenSwitcher() {
    KeyDown(XK_Alt_L, true);
    for (int tab = 0; tab < 5; ++tab) {
      Tap(XK_Tab);
      if (WaitUntil([&] { return KeyboardGrabbedElsewhere(); }, Millis(2000))) return true;
    }
    return false;
  }
};

}  // namespace e2e
