// Maximising the game's window from the desktop: the Direct3D window grows
// with the picture scaled into it, and the next start opens it maximised.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LiveWindowRun.h"

// Last: Xlib's macros must not reach other headers.
#include <X11/Xutil.h>

namespace e2e {
namespace {

struct Size {
  int width = 0, height = 0;
};

Size SizeOf(Display* x, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, window, &attributes)) return {};
  return {attributes.width, attributes.height};
}

// The window's pixels as the X server holds them (0xRRGGBB, rows packed).
std::vector<std::uint32_t> PixelsOf(Display* x, Window window, Size size) {
  std::vector<std::uint32_t> pixels;
  if (XImage* image = XGetImage(x, window, 0, 0, size.width, size.height, AllPlanes, ZPixmap)) {
    for (int row = 0; row < size.height; ++row)
      for (int column = 0; column < size.width; ++column)
        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  return pixels;
}

// What the desktop's maximise button asks of the window manager.
void AskToMaximise(Display* x, Window window) {
  AskForWindowState(x, window, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The window's size once it is larger than the game's 640 x 480, within ten seconds; else its size then.
Size WaitUntilGrown(Display* x, Window window) {
  Size size;
  for (int look = 0; look < 500; ++look) {
    size = SizeOf(x, window);
    if (size.width > 640 && size.height > 480) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return size;
}

// The share of the game's 640 x 480 pixels that the grown window shows at
// the place its scaling puts them: the picture keeps its shape, centred,
// with black bars where the window's shape differs.
double ShareShownScaled(const std::vector<std::uint32_t>& game, const std::vector<std::uint32_t>& grown, Size size) {
  const double scale = std::min(size.width / 640.0, size.height / 480.0);
  const double left = (size.width - 640 * scale) / 2, top = (size.height - 480 * scale) / 2;
  long alike = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const int column = static_cast<int>(left + (x + 0.5) * scale), row = static_cast<int>(top + (y + 0.5) * scale);
      alike += grown[static_cast<size_t>(row) * size.width + column] == game[static_cast<size_t>(y) * 640 + x];
    }
  return static_cast<double>(alike) / (640.0 * 480.0);
}

bool StoredMaximised(const fs::path& placementFile) {
  std::ifstream in(placementFile, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() == 32 && bytes[24] == 1 && bytes[25] == 0 && bytes[26] == 0 && bytes[27] == 0;
}

// The sample project runs Direct3D, here with WindowMode=2: the sizeable
// frame, which may change size (the window of WindowMode=1 keeps its
// 640 x 480).
TEST_F(LiveWindowRun, TheDirect3DWindowMaximisesWithThePictureScaledAndStaysSo) {
  std::string ini = Read("System.ini");
  const auto mode = ini.find("WindowMode=1");
  ASSERT_NE(mode, std::string::npos);
  ini.replace(mode, 12, "WindowMode=2");
  std::ofstream(project / "System.ini", std::ios::binary) << ini;
  ASSERT_TRUE(server.StartWindowManager()) << "openbox does not start (scripts/setup-deps.sh installs it)";
  ASSERT_TRUE(StartAndPlay(60)) << Read("Report_Game.txt");
  const Window game = GameWindow();
  ASSERT_NE(game, 0u);
  // The title, once it has faded in and stands still.
  std::vector<std::uint32_t> before = PixelsOf(x, game, {640, 480});
  for (int look = 0; look < 50; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::uint32_t> now = PixelsOf(x, game, {640, 480});
    if (now == before) break;
    before = now;
  }
  ASSERT_EQ(before.size(), 640u * 480u);

  AskToMaximise(x, game);
  const Size grown = WaitUntilGrown(x, game);
  ASSERT_GT(grown.width, 640);
  ASSERT_GT(grown.height, 480);
  // Within the player's deadline a frame is presented in the new size.
  double shownScaled = 0;
  std::vector<std::uint32_t> after;
  for (const auto deadline = std::chrono::steady_clock::now() + kPlayerDeadline;
       shownScaled <= 0.95 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    after = PixelsOf(x, game, grown);
    if (after.size() == static_cast<size_t>(grown.width) * grown.height)
      shownScaled = ShareShownScaled(before, after, grown);
  }
  EXPECT_GT(shownScaled, 0.95);
  if (!after.empty()) {
    EXPECT_TRUE(platform::display::WriteBitmap24((fs::current_path() / "maximised.bmp").string(), after, grown.width,
                                                 grown.height));
  }
  ASSERT_EQ(Close(), 0) << Read("Report_Game.txt");
  EXPECT_TRUE(StoredMaximised(project / "user_data" / "Window.dat"));

  ASSERT_TRUE(StartAndPlay(30)) << Read("Report_Game.txt");
  const Size reopened = WaitUntilGrown(x, GameWindow());
  EXPECT_EQ(reopened.width, grown.width);
  EXPECT_EQ(reopened.height, grown.height);
  EXPECT_EQ(Close(), 0) << Read("Report_Game.txt");
}

}  // namespace
}  // namespace e2e
