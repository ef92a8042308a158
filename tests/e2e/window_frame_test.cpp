// The game window as other X clients read it: its title in WM_NAME, and the
// frame a window manager puts around it, placed from Window.dat. The player
// in a real X server (Xvfb, SDL's X11 driver), on the real clock.
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class WindowFrame : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    env.erase("ZANDREL_FRAMES");
    env.erase("ZANDREL_INPUT");
  }

  // Starts the player; true once it hands frames over.
  bool StartAndWaitForFrames() {
    Start();
    return WaitUntil([this] { return Frames() > 10 && GameWindow(); }, kPlayerDeadline);
  }
  // Closes the player as the window's close box does: true when it ends with 0.
  bool Close() { return RequestClose() && WaitExit(kPlayerDeadline) == 0; }

  // WM_NAME decoded by its own type, as a tool that reads only WM_NAME does.
  std::string WmName() {
    XTextProperty name{};
    std::string text = "(none)";
    if (!XGetWMName(x, GameWindow(), &name)) return text;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(x, &name, &list, &count) >= Success && count > 0) text = list[0];
    if (list) XFreeStringList(list);
    XFree(name.value);
    return text;
  }

  struct Box {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
  };
  Box Geometry(Window window) {
    Box box;
    Window root = 0;
    unsigned border = 0, depth = 0;
    XGetGeometry(x, window, &root, &box.x, &box.y, &box.width, &box.height, &border, &depth);
    return box;
  }
};

TEST_F(WindowFrame, WmNameHoldsTheGamesTitle) {
  ASSERT_TRUE(StartAndWaitForFrames()) << Read("Report_Game.txt");
  EXPECT_EQ(WmName(), "ザンドレル サンプル");
  EXPECT_TRUE(Close());
}

// Window.dat holds the client area's place (the layout's 32 bytes, written
// here as the table gives them): a stored y above the screen's top puts the
// frame, title bar and all, on the screen, not the client area alone.
TEST_F(WindowFrame, StoredNegativeYKeepsTheTitleBarOnTheScreen) {
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start";
  std::ofstream placement(project / "user_data" / "Window.dat", std::ios::binary);
  for (const std::int32_t value : {696, 5, 301, -50, 640, 480, 0, 0})
    placement.write(reinterpret_cast<const char*>(&value), sizeof value);
  placement.close();
  ASSERT_TRUE(StartAndWaitForFrames()) << Read("Report_Game.txt");
  const Box frame = Geometry(TopLevelOf(x, GameWindow()));
  int clientX = 0, clientY = 0;
  ASSERT_TRUE(ToScreen(0, 0, clientX, clientY));
  EXPECT_LT(frame.y, clientY) << "no title bar above the client area: no frame to check";
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(clientX, 301) << "a place on the screen moved";
  EXPECT_TRUE(Close());
}

}  // namespace
}  // namespace e2e
