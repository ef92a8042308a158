// Projects as users hand them over: files that cannot be looked at, and
// files named in the host's own way.
#include <fstream>
#include <iterator>
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"

namespace e2e {
namespace {

// The run made its three frames, each of the scene named.
void ExpectThreeFramesOf(const std::string& frameLog, const std::string& scene) {
  const auto frames = FrameCrcs(frameLog);
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& [frame, sceneAndCrc] : frames) EXPECT_EQ(sceneAndCrc.rfind(scene + " ", 0), 0u) << frame;
}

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
  ExpectThreeFramesOf(Read("frames.log"), "title");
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
  ExpectThreeFramesOf(Read("frames.log"), "stage");
}

// A project kept deep in the host's folders, where the full path of a stage
// is longer than a Windows path may be, still plays the stage chosen in free
// play: the choice is handed over relative to the project's folder.
TEST_F(PlayerRun, FreePlayInAProjectDeepInTheFoldersLoadsTheChosenStage) {
  const fs::path game = project / std::string(120, 'd') / std::string(120, 'e') / "game";
  fs::create_directories(game);
  fs::copy(SAMPLE_PROJECT_DIR, game, fs::copy_options::recursive);
  ASSERT_GT((game / "data/stg4/c01-1.stg4_696").string().size(), 260u);
  UseInput("40\n1 DOWN\n2\n1 DOWN\n2\n1 DOWN\n2\n1 Z\n300\n");
  std::ofstream(project / "answers.txt") << "file data/stg4/c01-1.stg4_696\n";
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  env["ZANDREL_FRAMES"] = "300";
  ASSERT_EQ(RunProgram(ZANDREL_PROGRAM, "", game, env), 0);
  std::ifstream in(game / "Report_Game.txt", std::ios::binary);
  const std::string report{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(report.find(Sjis("ファイル名が長すぎます")), std::string::npos) << report;
  EXPECT_NE(Read("trace.txt").find("scene 0 4\nIn SetStage\n"), std::string::npos);
  EXPECT_EQ(FrameCrcs(Read("frames.log"))[300].substr(0, 5), "stage");
}

}  // namespace
}  // namespace e2e
