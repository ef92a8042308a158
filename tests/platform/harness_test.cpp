/*
 * Checks how ParseHarnessSettings turns the ZANDREL_ environment variables and XDG_RUNTIME_DIR
 * into HarnessSettings without touching the real environment. Each test goes through Parse, which
 * hands the parser a lookup backed by a map. The tests then check the defaults when nothing is
 * set, each variable's field when all are set, which runtime folder wins, and which malformed
 * values leave a field at its default.
 */
#include "platform/Harness.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The lookup returns an empty string for any name missing from the map, so the parser cannot tell
// an unset variable from one set to empty.
platform::HarnessSettings Parse(const std::map<std::string, std::string>& environment) {
  return platform::ParseHarnessSettings([&](const char* name) -> std::string {
    auto it = environment.find(name);
    return it == environment.end() ? "" : it->second;
  });
}

TEST(HarnessTest, NothingSetChangesNothing) {
  auto settings = Parse({});
  EXPECT_FALSE(settings.headless);
  EXPECT_FALSE(settings.fastClock);
  EXPECT_FALSE(settings.frameLimit);
  EXPECT_FALSE(settings.shotFrame);
  EXPECT_FALSE(settings.showCommand);
  EXPECT_FALSE(settings.loadBlock);
  EXPECT_TRUE(settings.answerScript.empty());
  EXPECT_EQ(settings.dialogDelayMs, 0);
  EXPECT_EQ(settings.pictureDelayMs, 0);
  EXPECT_EQ(settings.runtimeDir, "");  // the private fallback folder is RuntimeFolder's
}

TEST(HarnessTest, ReadsEveryVariable) {
  auto settings = Parse({{"ZANDREL_HEADLESS", "1"},
                         {"ZANDREL_FRAMES", "120"},
                         {"ZANDREL_FAST", "1"},
                         {"ZANDREL_INPUT", "in.txt"},
                         {"ZANDREL_ANSWERS", "answers.txt"},
                         {"ZANDREL_SHOT", "30:shot:1.bmp"},
                         {"ZANDREL_FRAME_LOG", "frames.txt"},
                         {"ZANDREL_TRACE", "trace.txt"},
                         {"ZANDREL_FAIL", "sound"},
                         {"ZANDREL_DIALOG_DELAY", "1500"},
                         {"ZANDREL_PICTURE_DELAY", "400"},
                         {"ZANDREL_LOAD_BLOCK", "2"},
                         {"XDG_RUNTIME_DIR", "/run/user/1"},
                         {"ZANDREL_SHOW", "5"},
                         {"ZANDREL_SOUNDFONT", "gm.sf2"}});
  EXPECT_TRUE(settings.headless);
  EXPECT_EQ(settings.frameLimit, 120);
  EXPECT_TRUE(settings.fastClock);
  EXPECT_EQ(settings.inputScript, "in.txt");
  EXPECT_EQ(settings.answerScript, "answers.txt");
  // ZANDREL_SHOT is split at its first colon only: "30:shot:1.bmp" gives frame 30, and the file
  // keeps its own colon as "shot:1.bmp".
  EXPECT_EQ(settings.shotFrame, 30);
  EXPECT_EQ(settings.shotFile, "shot:1.bmp");
  EXPECT_EQ(settings.frameLog, "frames.txt");
  EXPECT_EQ(settings.trace, "trace.txt");
  EXPECT_EQ(settings.failStep, "sound");
  EXPECT_EQ(settings.dialogDelayMs, 1500);
  EXPECT_EQ(settings.pictureDelayMs, 400);
  EXPECT_EQ(settings.loadBlock, 2);
  EXPECT_EQ(settings.runtimeDir, "/run/user/1");
  EXPECT_EQ(settings.showCommand, 5);
  EXPECT_EQ(settings.soundFont, "gm.sf2");
  // When both are set, ZANDREL_RUNTIME_DIR takes precedence over XDG_RUNTIME_DIR.
  EXPECT_EQ(Parse({{"ZANDREL_RUNTIME_DIR", "/r"}, {"XDG_RUNTIME_DIR", "/x"}}).runtimeDir, "/r");
  // The desktop's runtime folder never sets the guard of one start apart from another's.
  EXPECT_EQ(Parse({{"ZANDREL_RUNTIME_DIR", "/r"}, {"XDG_RUNTIME_DIR", "/x"}}).guardApart, "/r");
  // With only XDG_RUNTIME_DIR set, runtimeDir still takes it (as the full set above shows), but
  // guardApart stays empty.
  EXPECT_EQ(Parse({{"XDG_RUNTIME_DIR", "/x"}}).guardApart, "");
}

TEST(HarnessTest, MalformedNumbersAreIgnored) {
  // Each value is refused whole: "12x" is not read as 12, "yes" does not turn headless on, a shot
  // without a frame before a colon sets no frame, and negative delays leave zero.
  auto settings = Parse({{"ZANDREL_FRAMES", "12x"},
                         {"ZANDREL_SHOT", "frame.bmp"},
                         {"ZANDREL_HEADLESS", "yes"},
                         {"ZANDREL_DIALOG_DELAY", "-5"},
                         {"ZANDREL_PICTURE_DELAY", "-1"}});
  EXPECT_FALSE(settings.frameLimit);
  EXPECT_EQ(settings.dialogDelayMs, 0);
  EXPECT_EQ(settings.pictureDelayMs, 0);
  EXPECT_FALSE(settings.shotFrame);
  EXPECT_FALSE(settings.headless);
}

}  // namespace
