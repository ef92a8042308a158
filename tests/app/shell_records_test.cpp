// The shell's two small files, byte for byte from their layout tables, and the
// placement's pull-back onto the desktop.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/ShellRecords.h"
#include "records/RecordIo.h"
#include "support/TempDir.h"

namespace {

std::vector<std::uint8_t> Le32(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  return bytes;
}

std::vector<std::uint8_t> FileBytes(const testsupport::TempDir& dir, const char* name) {
  const std::string text = dir.Read(name);
  return {text.begin(), text.end()};
}

TEST(ShellRecordsTest, BootSettingsStartAsDirect3DAndWriteTwentyBytes) {
  testsupport::TempDir dir(true);
  cBootSettings boot;
  EXPECT_EQ(boot.m_nDrawingMode, 1);
  EXPECT_EQ(boot.m_bDoNotAsk, 0);
  boot.m_nDrawingMode = 0;
  boot.m_bDoNotAsk = 1;
  ASSERT_TRUE(boot.SaveToFile("Boot.dat", {}));
  EXPECT_EQ(FileBytes(dir, "Boot.dat"), Le32({696, 2, 0, 1, 0}));

  cBootSettings loaded;
  ASSERT_TRUE(loaded.LoadFromFile("Boot.dat", {}));
  EXPECT_EQ(loaded.m_nDrawingMode, 0);
  EXPECT_EQ(loaded.m_bDoNotAsk, 1);
}

TEST(ShellRecordsTest, WindowPlacementWritesThirtyTwoBytesAndClampsWhenLoaded) {
  testsupport::TempDir dir(true);
  // A desktop with a monitor left of and above the first one's corner.
  const RECT limits{-1280, -200, 1000, 700};
  SetDesktopLimitsForTesting(&limits);
  struct Case {
    std::int32_t x, y, wantX, wantY;
  };
  for (const Case& c : {Case{50, 60, 50, 60}, Case{-1000, -100, -1000, -100}, Case{-1300, -201, -1280, -200},
                        Case{1200, 900, 1000, 700}, Case{1000, 0, 1000, 0}}) {
    cWindowPlacement placement;
    placement.Set(c.x, c.y, 640, 480, 1);
    ASSERT_TRUE(placement.SaveToFile("Window.dat", {}));
    EXPECT_EQ(FileBytes(dir, "Window.dat"), Le32({696, 5, c.x, c.y, 640, 480, 1, 0}));
    cWindowPlacement loaded;
    ASSERT_TRUE(loaded.LoadFromFile("Window.dat", {}));
    EXPECT_EQ(loaded.m_nX, c.wantX);
    EXPECT_EQ(loaded.m_nY, c.wantY);
    EXPECT_EQ(loaded.m_nWidth, 640);
    EXPECT_EQ(loaded.m_bMaximised, 1);
  }
  SetDesktopLimitsForTesting(nullptr);
}

TEST(ShellRecordsTest, DamagedWindowFileFailsAndKeepsDefaults) {
  testsupport::TempDir dir(true);
  dir.Write("Window.dat", std::string("\xb8\x02\0\0\x05\0\0\0\x10", 9));
  cWindowPlacement placement;
  EXPECT_FALSE(placement.LoadFromFile("Window.dat", {}));
  EXPECT_EQ(placement.m_nX, 0);
}

// How a stored place comes back: a window of 640 x 480 with a frame 1 dot
// thick and a 20-dot title bar (the frame 642 x 501), on a 1024 x 768 screen
// unless a case says otherwise. The corner stays within the desktop; the
// frame's top stays on the work area with 100 dots of it across and down.
TEST(ShellRecordsTest, StoredPlaceKeepsTheWindowWithinReach) {
  const auto monitor = [](RECT bounds, RECT work) {
    MONITORINFO m;
    m.rcMonitor = bounds, m.rcWork = work;
    return m;
  };
  const RECT screen{0, 0, 1024, 768};
  const MONITORINFO single = monitor(screen, screen);
  const MONITORINFO left = monitor({-1280, 0, 0, 1024}, {-1280, 0, 0, 1024});
  const MONITORINFO panels = monitor(screen, {0, 30, 1024, 740});
  const MONITORINFO wide = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080});
  const MONITORINFO beside = monitor({1920, 0, 2944, 768}, {1920, 0, 2944, 768});
  struct Case {
    const char* name;
    POINT stored;
    std::vector<MONITORINFO> monitors;
    RECT frame;
    POINT held;
  } cases[] = {
      {"on the screen", {100, 100}, {single}, {1, 20, 1, 1}, {100, 100}},
      {"partly off right and below", {600, 400}, {single}, {1, 20, 1, 1}, {600, 400}},
      {"grip at the very edge", {925, 688}, {single}, {1, 20, 1, 1}, {925, 688}},
      {"far beyond", {5000, 5000}, {single}, {1, 20, 1, 1}, {925, 688}},
      {"from a larger screen", {1800, 900}, {single}, {1, 20, 1, 1}, {925, 688}},
      {"beyond, no frame", {5000, 5000}, {single}, {0, 0, 0, 0}, {924, 668}},
      {"above the top", {301, -50}, {single}, {1, 20, 1, 1}, {301, 20}},
      {"left of the screen", {-300, 100}, {single}, {1, 20, 1, 1}, {0, 100}},
      {"under a top panel", {100, 10}, {panels}, {1, 20, 1, 1}, {100, 50}},
      {"over a bottom panel", {100, 700}, {panels}, {1, 20, 1, 1}, {100, 660}},
      {"on a monitor left of the first", {-1000, 200}, {wide, left}, {1, 20, 1, 1}, {-1000, 200}},
      {"on a monitor that has gone", {2500, 300}, {wide}, {1, 20, 1, 1}, {1821, 300}},
      {"below the smaller of two monitors", {2000, 1000}, {wide, beside}, {1, 20, 1, 1}, {1821, 1000}},
      {"extremes do not overflow", {-2000000000, 2000000000}, {single}, {1, 20, 1, 1}, {0, 688}},
  };
  for (const Case& c : cases) {
    const POINT held = HoldStoredPlace(c.stored, WindowSurroundings{c.frame, SIZE{640, 480}, c.monitors});
    EXPECT_EQ((std::array<int, 2>{held.x, held.y}), (std::array<int, 2>{c.held.x, c.held.y})) << c.name;
  }
}

// A sizeable window larger than the work area keeps its title bar on it,
// and 100 dots of it on each axis.
TEST(ShellRecordsTest, StoredPlaceOfAWindowLargerThanTheScreen) {
  MONITORINFO single;
  single.rcMonitor = single.rcWork = RECT{0, 0, 1024, 768};
  const WindowSurroundings surroundings{RECT{4, 24, 4, 4}, SIZE{3000, 2000}, {single}};
  const POINT held = HoldStoredPlace(POINT{1000, 0}, surroundings);
  EXPECT_EQ((std::array<int, 2>{held.x, held.y}), (std::array<int, 2>{928, 24}));
}

}  // namespace
