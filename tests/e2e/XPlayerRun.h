#pragma once
// Whole-program runs shown on an X server of their own (Xvfb) through SDL's
// X11 driver, in a copy of the sample project.
#include <cstdlib>

#include "PlayerRun.h"
// Last: it brings Xlib, whose macros other headers must not see.
#include "XServer.h"

namespace e2e {

// Windows come and go while a test looks at them (a window manager's frames,
// a player that ends): a request about one just gone reads as nothing found.
// Xlib's default handler would end the test program there, and the player,
// the server and the window manager would hold its output open until the
// test's time ran out.
inline int ToleratingGoneWindows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  ADD_FAILURE() << "X error " << static_cast<int>(error->error_code) << " in request "
                << static_cast<int>(error->request_code);
  return 0;
}

class XPlayerRun : public PlayerRun {
 protected:
  XServer server;

  void SetUp() override {
    PlayerRun::SetUp();
    XSetErrorHandler(&ToleratingGoneWindows);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    UseSampleProject();
    env.erase("ZANDREL_HEADLESS");
    ShowOnXServer(env, server.Name());
  }
};

}  // namespace e2e
