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
    ShowOnXServer(env, server.Name());
  }
};

}  // namespace e2e
