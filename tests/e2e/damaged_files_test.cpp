// Projects as users hand them over: files that cannot be looked at, and
// files named in the host's own way.
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"

namespace e2e {
namespace {

// A stage named at start that is a link looping on itself cannot be looked
// at; it is logged by its name and the title opens, as for a stage that is
// not there, instead of the player ending at once.
TEST_F(PlayerRun, StageNamedThroughALoopingLinkOpensTheTitle) {
  fs::create_directories(project / "data/stg4");
  fs::create_symlink("loop.stg4_696", project / "data/stg4/loop.stg4_696");
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run("data\\stg4\\loop.stg4"), 0);
  const std::string report = Read("Report_Game.txt");
  EXPECT_NE(report.find(Sjis("「data\\stg4\\loop.stg4_696」の読み込みに失敗しました！")), std::string::npos) << report;
  const auto frames = FrameCrcs(Read("frames.log"));
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& [frame, sceneAndCrc] : frames) EXPECT_EQ(sceneAndCrc.rfind("title ", 0), 0u) << frame;
}

// A stage named on the command line in the host's UTF-8, as a shell passes a
// Japanese file name, is found under its own name and starts at once.
TEST_F(PlayerRun, StageWithAJapaneseNameStartsFromTheCommandLine) {
  UseSampleProject();
  fs::copy_file(project / "data/stg4/s01-1.stg4_696", project / "data/stg4/ステージ１.stg4_696");
  env["ZANDREL_FRAMES"] = "3";
  ASSERT_EQ(Run("data/stg4/ステージ１.stg4"), 0);
  const std::string report = Read("Report_Game.txt");
  EXPECT_EQ(report.find(Sjis("の読み込みに失敗しました！")), std::string::npos) << report;
  const auto frames = FrameCrcs(Read("frames.log"));
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& [frame, sceneAndCrc] : frames) EXPECT_EQ(sceneAndCrc.rfind("stage ", 0), 0u) << frame;
}

}  // namespace
}  // namespace e2e
