// The player's answer to an X error about a window that has gone: a line in
// the report log, once however often the request fails, nothing on the
// terminal, and the program goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/window/XErrors.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "XServer.h"

namespace e2e {
namespace {

TEST(XErrors, AnErrorAboutAWindowGoneGoesToTheReportLogNotTheTerminal) {
  XServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb does not start";
  Display* x = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(x, nullptr);
  const XErrorHandler testsHandler = XSetErrorHandler(nullptr);
  const XIOErrorHandler testsIoHandler = XSetIOErrorHandler(nullptr);
  platform::window::InstallXErrorHandlers();
  std::vector<std::string> logged;
  platform::SetDiagnosticSink([&](std::string_view line) { logged.emplace_back(line); });

  // A window made and destroyed: a request about it fails with BadWindow,
  // as each frame's would.
  const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x, gone);
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 3; ++frame) {
    int unusedX = 0, unusedY = 0;
    Window unusedChild = 0;
    XTranslateCoordinates(x, gone, DefaultRootWindow(x), 0, 0, &unusedX, &unusedY, &unusedChild);
  }
  XSync(x, False);
  const std::string terminal = testing::internal::GetCapturedStderr();

  platform::SetDiagnosticSink(nullptr);
  XSetErrorHandler(testsHandler);
  XSetIOErrorHandler(testsIoHandler);
  XCloseDisplay(x);
  EXPECT_EQ(terminal, "");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("X error BadWindow"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("(request 40, resource 0x"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("passed over"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace e2e
