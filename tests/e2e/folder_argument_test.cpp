// A folder named on the command line where a stage file is expected.
#include <string>

#include "PlayerRun.h"
#include "library/util/Text.h"

namespace e2e {
namespace {

// A folder is a stage file that cannot be loaded: the loader's box names it,
// the report tells why, and the start fails with 1, as for a damaged stage.
TEST_F(PlayerRun, FolderNamedAsTheStageIsToldAndEndsTheStart) {
  const struct {
    const char* argument;
    const char* shown;  // the name in the box
  } cases[] = {{"data/stg4", "data/stg4"}, {"data", "data"}, {"data/stg4/", "data/stg4/"}};
  env["ZANDREL_FRAMES"] = "3";
  for (const auto& c : cases) {
    fs::remove(project / "Report_Game.txt");
    EXPECT_EQ(Run(c.argument), 1) << c.argument;
    const std::string report = Read("Report_Game.txt");
    const std::string box =
        "MesBox : " + Sjis("エラー : ステージファイル ") + c.shown + Sjis(" の読み込みに失敗しました！");
    EXPECT_NE(report.find(box), std::string::npos) << c.argument << "\n" << report;
    EXPECT_NE(report.find(std::string(c.shown) + ": is a folder"), std::string::npos) << c.argument << "\n" << report;
  }
}

}  // namespace
}  // namespace e2e
