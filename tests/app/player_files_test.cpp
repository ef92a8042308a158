// Every file the player writes over: one its user made read-only is refused
// and left as it was, bytes and permissions, and no temporary file is left
// beside it; a writable one is replaced and keeps the permissions it had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/ShellRecords.h"
#include "gamedata/OptionData.h"
#include "gamedata/PathTable.h"
#include "gamedata/Ranking.h"
#include "gamedata/SaveData.h"
#include "platform/HostPath.h"
#include "records/StageData.h"
#include "stage/Replay.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct FileKind {
  const char* name;
  std::string stored;         // the path as the player stores it
  std::function<int()> save;  // the player's own save of that file: 1 when written
};

std::string RankingPath() {
  std::string path;
  GetRankingPath(path, 1, "data\\stg4\\c01-1.stg4");
  return path;
}

std::vector<FileKind> Kinds() {
  return {
      {"options", PathTable[PATH_OPTION], [] { return cOptionData().SaveToFile(PathTable[PATH_OPTION], {}); }},
      {"story save", "user_data\\story\\Story06.dat",
       [] {
         WriteFailure failure;
         const int saved = cSaveData().SaveStory(5, {}, &failure);
         EXPECT_EQ(failure.error, saved ? 0 : EACCES);
         return saved;
       }},
      {"challenge save", PathTable[PATH_CHALLENGE_SAVE], [] { return cSaveData().SaveChallenge({}); }},
      {"ranking", RankingPath(),
       [] {
         cRanking ranking;
         ResetRanking(ranking);
         return SaveRanking(ranking, 1, "data\\stg4\\c01-1.stg4");
       }},
      {"replay", "user_data\\rpl4\\mine.rpl4_696",
       [] {
         cStageData stage;
         stage.SetDefault();
         cReplayData replay;
         cSaveData record;
         return SaveReplayFile("user_data\\rpl4\\mine.rpl4_696", replay, stage, stage, record, {});
       }},
      {"window placement", PathTable[PATH_WINDOW],
       [] { return cWindowPlacement().SaveToFile(PathTable[PATH_WINDOW], {}); }},
      {"start-up choice", PathTable[PATH_BOOT], [] { return cBootSettings().SaveToFile(PathTable[PATH_BOOT], {}); }},
  };
}

mode_t PermissionsOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The permission check goes by the mode bits, so this holds for the super-user too.
TEST(PlayerFilesTest, AReadOnlyFileIsRefusedAndLeftUntouched) {
  const std::string old = "kept by the player";
  for (const FileKind& kind : Kinds()) {
    testsupport::TempDir dir(true);
    const fs::path file = dir.Path() / platform::ToHostPath(kind.stored);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << old;
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(kind.save(), 0) << kind.name;
    EXPECT_EQ(Read(file), old) << kind.name;
    EXPECT_EQ(PermissionsOf(file), 0444u) << kind.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1) << kind.name;

    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(kind.save(), 1) << kind.name;
    EXPECT_NE(Read(file), old) << kind.name;
    EXPECT_EQ(PermissionsOf(file), 0640u) << kind.name;
  }
}

}  // namespace
