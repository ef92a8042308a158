// Whole-program runs of what the player keeps for the user: a ranking name of
// three Japanese characters typed once comes back whole after a restart, and a
// save file made read-only is refused and left as it was.
#include <sys/stat.h>

#include <string>

#include "FrontEndScript.h"
#include "PlayerRun.h"
#include "gamedata/Ranking.h"
#include "library/util/Text.h"

namespace {

using namespace e2e;

// "かきく" in CP932.
const std::string kName = "\x82\xa9\x82\xab\x82\xad";

// Options, from the title: ranking mode 0 -> 1 (the fixed name), then the
// name dialog, answered by the script, then back to the title.
std::string FixedNameTyped() {
  return ChooseTitleRow(kRowOptions) + Wait(30) + Presses("DOWN", 3) + Presses("Z", 1) + Presses("UP", 1) +
         Presses("Z", 1) + Presses("DOWN", 1) + Presses("Z", 1) + Wait(10) + Presses("DOWN", 1) + Presses("Z", 1) +
         Wait(40);
}

TEST_F(FrontEndRun, ARankingNameOfThreeJapaneseCharactersComesBackWholeAfterARestart) {
  std::ofstream(project / "answers.txt") << "text かきく\nbutton OK\n";
  env["ZANDREL_ANSWERS"] = (project / "answers.txt").string();
  UseInput(FixedNameTyped() + "1 ESCAPE\n100\n");
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  // Version 696, four ints (variant 0, music 1, volume 7, mode 1), the name
  // with its NUL: seven bytes.
  const std::string stored =
      std::string("\xB8\x02\0\0\x04\0\0\0\0\0\0\0\x01\0\0\0\x07\0\0\0\x01\0\0\0\x01\0\0\0\x07\0\0\0", 32) + kName +
      std::string(1, '\0');
  ASSERT_EQ(Read("user_data/Option.dat"), stored);

  // Restarted: the options page shows the name; then the first challenge
  // stage is cleared and F3 registers the result under that name.
  cStageData first;
  LoadProjectRecord(project.Path(), "data\\stg4\\c01-1.stg4_696", first);
  first.m_bQuickClear = 0;
  SaveProjectRecord(project.Path(), "data\\stg4\\c01-1.stg4_696", first);
  env.erase("ZANDREL_ANSWERS");
  fs::remove(project / "trace.txt");
  const std::string toOptions = ChooseTitleRow(kRowOptions) + Wait(30);
  // Back on the title the cursor stands on the options, three rows below the challenge.
  const std::string script = toOptions + Presses("X", 1) + Wait(40) + Presses("UP", 3) + Presses("Z", 1) + Wait(30) +
                             Presses("Z", 1) + Wait(400) + Hold("RIGHT", 900) + Wait(60) + Presses("F3", 1) + Wait(30) +
                             Presses("Z", 1) + Wait(20) + Presses("Z", 1) + Wait(60);
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  Shot(ScriptFrames(toOptions), "options.bmp");
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  LoadShot("options.bmp");
  const std::string trace = Read("trace.txt");
  ASSERT_NE(trace.find("sound 16\n", trace.find("Stage end clear\n")), std::string::npos) << trace.substr(0, 3000);
  cRanking ranking;
  LoadProjectRecord(project.Path(), "user_data\\challenge\\c01.rkg", ranking);
  ASSERT_FALSE(ranking.Tables.empty());
  EXPECT_EQ(ranking.Tables[0].Entries[0].bValid, 1);
  EXPECT_EQ(ranking.Tables[0].Entries[0].EntryName, kName);
  EXPECT_EQ(Read("user_data/Option.dat"), stored);
}

// A slot file made read-only (its folder writable) is not replaced by a save
// into its slot: the refusal sound, the box naming the file and the reason,
// and the file as it was, bytes and permissions.
TEST_F(FrontEndRun, AReadOnlySaveIsRefusedWithABoxAndLeftUntouched) {
  cSaveData story = SampleStory(2, 9, 7);
  SaveProjectRecord(project.Path(), "user_data\\story\\Story03.dat", story);
  cSaveData older = SampleStory(5, 3, 4);
  SaveProjectRecord(project.Path(), "user_data\\story\\Story06.dat", older);
  const fs::path slot = project / "user_data/story/Story06.dat";
  const std::string kept = Read("user_data/story/Story06.dat");
  ASSERT_EQ(chmod(slot.c_str(), 0444), 0);
  const std::string script = ChooseTitleRow(kRowContinue) + Wait(5) + Presses("DOWN", 2) + Presses("Z", 1) + Wait(40) +
                             Presses("LEFT", 1) + Wait(10) + SaveFromTheMap(3) + Wait(20);
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  ExpectSlot6SaveRefused(Sjis("書き込みが許可されていません"));
  EXPECT_EQ(Read("user_data/story/Story06.dat"), kept);
  struct stat status {};
  ASSERT_EQ(stat(slot.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
}

}  // namespace
