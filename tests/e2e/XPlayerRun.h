#pragma once
// Whole-program runs shown on an X server of their own (Xvfb) through SDL's
// X11 driver, in a copy of the sample project.
#include <cstdlib>

#include "PlayerRun.h"
// Last: it brings Xlib, whose macros other headers must not see.
#include "XServer.h"

namespace e2e {

class XPlayerRun : public PlayerRun {
 protected:
  XServer server;

  void SetUp() override {
    PlayerRun::SetUp();
    ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start (scripts/setup-deps.sh installs it)";
    UseSampleProject();
    env.erase("ZANDREL_HEADLESS");
    env["DISPLAY"] = server.Name();
    env["SDL_VIDEODRIVER"] = "x11";
    // SDL's own renderer: the frame goes to the X server as an image, with no
    // OpenGL library loaded in the player (this machine has no graphics card).
    env["SDL_RENDER_DRIVER"] = "software";
    // Under AddressSanitizer: a module the X libraries load and unload keeps a
    // few bytes that no suppression can name once it is gone.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
  }
};

}  // namespace e2e
