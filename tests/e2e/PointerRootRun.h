#pragma once
// The player with the X focus at PointerRoot (no window manager, or one that
// ended): the keyboard goes to the window under the pointer, and the game is
// active exactly while that is its window, which frames coming or stopping tell.
#include <thread>

#include "LiveXRun.h"

namespace e2e {

class PointerRootRun : public LiveXRun {
 protected:
  bool FocusAtPointerRoot() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus == PointerRoot;
  }
  void MovePointer(int screenX, int screenY) {
    XTestFakeMotionEvent(x, -1, screenX, screenY, CurrentTime);
    XSync(x, False);
  }
  // A warp, as a client asks for it: the pointer is put there with no motion
  // of the device behind it.
  void WarpPointer(int screenX, int screenY) {
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, screenX, screenY);
    XSync(x, False);
  }
  // Moves (or warps) the pointer to a point of the game window.
  bool MovePointerOverGame(int gameX = 320, int gameY = 240, bool warp = false) {
    int screenX = 0, screenY = 0;
    if (!ToScreen(gameX, gameY, screenX, screenY)) return false;
    warp ? WarpPointer(screenX, screenY) : MovePointer(screenX, screenY);
    return true;
  }
  // True once no frame has come for half a second: only a lasting absence
  // shows that the game waits.
  bool FramesStop() {
    return WaitUntil([&] {
      const long frames = Frames();
      std::this_thread::sleep_for(Millis(500));
      return Frames() == frames;
    });
  }
};

}  // namespace e2e
