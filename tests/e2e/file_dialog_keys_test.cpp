// FREE PLAY's file dialog driven from the keyboard alone, as a player
// without a mouse drives it: the player in a real X server (Xvfb, SDL's X11
// driver), keys made on the server's keyboard (XTest), the real clock.
#include <chrono>

#include "PlayerRun.h"
#include "platform/display/Bitmap.h"
#include "platform/overlay/DialogTemplate.h"
#include "platform/overlay/ListKeys.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

using platform::overlay::UnitsToPixelsX, platform::overlay::UnitsToPixelsY, platform::overlay::kTitleBarHeight;

// Screenshots go to the folder the tests start in.
const fs::path kShotFolder = fs::current_path();

// A rectangle of the game area, in its dots.
struct Area {
  int x, y, width, height;
};

// Where the chooser (260 x 190 units and a title bar, centred on the game
// area) puts an item placed at x, y of width w, height h units.
Area ChooserItem(int x, int y, int w, int h) {
  const int left = (640 - UnitsToPixelsX(260)) / 2, top = (480 - UnitsToPixelsY(190) - kTitleBarHeight) / 2;
  return {left + UnitsToPixelsX(x), top + kTitleBarHeight + UnitsToPixelsY(y), UnitsToPixelsX(w), UnitsToPixelsY(h)};
}
const Area kFolderLine = ChooserItem(10, 6, 240, 10);
const Area kEntryList = ChooserItem(10, 18, 240, 110);
const Area kNameBox = ChooserItem(52, 132, 198, 13);

class FileDialogKeys : public LiveXRun {
 protected:
  void SetUp() override {
    LiveXRun::SetUp();
    // More stages than the list shows at once, so that the page keys have a page to move by.
    for (int i = 0; i < 12; ++i) {
      const std::string name = "x" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".stg4_696";
      fs::copy_file(project / "data/stg4/s01-1.stg4_696", project / "data/stg4" / name);
    }
  }

  // A key pressed and let go on the server's keyboard.
  void Press(KeySym key) { Tap(key, std::chrono::milliseconds(40)); }

  // The game area's pixels (0xRRGGBB) as the server shows them: the window is
  // centred on a screen without a window manager.
  std::vector<std::uint32_t> GameArea() {
    std::vector<std::uint32_t> pixels;
    const int left = (kScreenWidth - 640) / 2, top = (kScreenHeight - 480) / 2;
    if (XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, 640, 480, AllPlanes, ZPixmap)) {
      for (int y = 0; y < 480; ++y)
        for (int column = 0; column < 640; ++column)
          pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, y)) & 0xFFFFFF);
      XDestroyImage(image);
    }
    return pixels;
  }
  static std::vector<std::uint32_t> Cut(const std::vector<std::uint32_t>& pixels, const Area& area) {
    std::vector<std::uint32_t> cut;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x) cut.push_back(pixels[static_cast<size_t>(y) * 640 + x]);
    return cut;
  }
  void Shoot(const std::string& name) {
    EXPECT_TRUE(platform::display::WriteBitmap24((kShotFolder / name).string(), GameArea(), 640, 480));
  }

  // Presses a key and waits until the area shows something else: a key the
  // dialog ignored leaves it as it was.
  bool PressChanging(KeySym key, const Area& area) {
    const std::vector<std::uint32_t> before = Cut(GameArea(), area);
    Press(key);
    return WaitUntil([&] { return Cut(GameArea(), area) != before; });
  }

  // Starts the player and opens FREE PLAY's dialog from the title (the fourth item).
  void OpenFreePlayDialog() {
    Start();
    ASSERT_TRUE(MoveToTitleItem(3)) << Read("trace.txt");
    ASSERT_TRUE(TapUntilDialogShown(XK_z)) << Read("trace.txt");
  }

  bool StageStartedFrom(const std::string& file) {
    return WaitUntil([&] {
             const std::string trace = Read("trace.txt");
             const size_t chosen = trace.find("File chosen: ");
             return chosen != std::string::npos && trace.find("SetStage", chosen) != std::string::npos;
           }) &&
           Read("trace.txt").find("/data/stg4/" + file + "\n") != std::string::npos;
  }
};

// The list, reached with Tab, answers every key of a list: its focus mark and
// selection move (the list's pixels change at every key), BackSpace goes up to
// data\ and Enter back into the folder selected there, and Enter opens the
// stage the keys came to. The list: ..\, old_ver\, Default, c01-1, c02-1,
// s01-1, s01-2, x00 .. x11; ten rows a page.
TEST_F(FileDialogKeys, ListDrivenByKeysOpensTheStageTheKeysChose) {
  ASSERT_NO_FATAL_FAILURE(OpenFreePlayDialog());
  Shoot("xvfb-chooser-keys-0-opened.bmp");
  // Name box, Open, Cancel, the list: the list's first entry gets the focus mark.
  Press(XK_Tab);
  Press(XK_Tab);
  ASSERT_TRUE(PressChanging(XK_Tab, kEntryList));
  Shoot("xvfb-chooser-keys-1-list-focused.bmp");

  const std::vector<std::uint32_t> stg4 = Cut(GameArea(), kFolderLine);
  ASSERT_TRUE(PressChanging(XK_BackSpace, kFolderLine)) << "BackSpace did not go to the parent folder";
  Shoot("xvfb-chooser-keys-2-parent.bmp");
  ASSERT_TRUE(PressChanging(XK_Return, kFolderLine));
  EXPECT_EQ(Cut(GameArea(), kFolderLine), stg4) << "Enter did not go back into the folder left";

  const struct {
    KeySym key;
    const char* shot;
  } steps[] = {{XK_Down, "3-down"},     {XK_Down, "4-down"}, {XK_End, "5-end"},      {XK_Home, "6-home"},
               {XK_Next, "7-pagedown"}, {XK_x, "8-letter"},  {XK_Prior, "9-pageup"}, {XK_x, "10-letter"}};
  for (const auto& step : steps) {
    ASSERT_TRUE(PressChanging(step.key, kEntryList)) << step.shot;
    Shoot(std::string("xvfb-chooser-keys-") + step.shot + ".bmp");
  }
  // Home: ..\ (0); PageDown: x02 (9); x: x03 (10); PageUp: old_ver\ (1); x: x00 (7).
  Press(XK_Return);
  EXPECT_TRUE(StageStartedFrom("x00.stg4_696")) << Read("trace.txt");
}

// A click on the list gives it the keyboard, as in any desktop file dialog,
// though the dialog opened with the name box focused: Down moves the
// selection on from the entry clicked, End to the last entry, and BackSpace
// goes up a folder. The list: ..\, old_ver\, Default, c01-1, ...
TEST_F(FileDialogKeys, AClickedListTakesTheKeys) {
  ASSERT_NO_FATAL_FAILURE(OpenFreePlayDialog());
  const std::vector<std::uint32_t> nameBefore = Cut(GameArea(), kNameBox);
  constexpr int kDefaultRow = 2, kListPadding = 4;
  Click(kEntryList.x + kEntryList.width / 2,
        kEntryList.y + kListPadding + kDefaultRow * platform::overlay::kListRowPixels + 8);
  ASSERT_TRUE(WaitUntil([&] { return Cut(GameArea(), kNameBox) != nameBefore; })) << "the click chose no file";
  Shoot("xvfb-chooser-clicked-list.bmp");
  const std::vector<std::uint32_t> clicked = Cut(GameArea(), kNameBox);
  ASSERT_TRUE(PressChanging(XK_Down, kEntryList)) << "Down did not move the selection";
  EXPECT_NE(Cut(GameArea(), kNameBox), clicked) << "the name box did not follow the selection";
  ASSERT_TRUE(PressChanging(XK_End, kEntryList)) << "End did not move the selection";
  ASSERT_TRUE(PressChanging(XK_BackSpace, kFolderLine)) << "BackSpace did not go up a folder";
  Shoot("xvfb-chooser-clicked-list-parent.bmp");
}

// A name that is not there: the not-found box, answered with Enter, gives the
// focus back to the name box with its text selected, and the right name typed
// then replaces it and opens the stage.
TEST_F(FileDialogKeys, AfterTheNotFoundBoxTypingReplacesTheName) {
  ASSERT_NO_FATAL_FAILURE(OpenFreePlayDialog());
  TypeAndEnter("nothere");
  ASSERT_TRUE(WaitUntil([this] { return DialogsShown() == 2; })) << Read("trace.txt");
  Shoot("xvfb-chooser-not-found.bmp");
  Press(XK_Return);
  Type("s01-2.stg4_696");
  Shoot("xvfb-chooser-name-retyped.bmp");
  Press(XK_Return);
  EXPECT_TRUE(StageStartedFrom("s01-2.stg4_696")) << Read("trace.txt");
  EXPECT_EQ(DialogsShown(), 2) << "the name was not replaced";
}

}  // namespace
}  // namespace e2e
