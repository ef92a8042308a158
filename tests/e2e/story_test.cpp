// The story mode played on the real clock in an X server: continuing a save
// from the title and saving from the world map.
#include <algorithm>
#include <cstring>
#include <string>

#include "FrontEndScript.h"
#include "PlayerRun.h"
#include "gamedata/WorldMap.h"

// Last: it brings Xlib, whose macros other headers must not see.
#include "LiveXRun.h"

namespace e2e {
namespace {

class StoryRun : public LiveXRun {
 protected:
  long Heard(const std::string& line) { return Count(Read("trace.txt"), line + "\n"); }
  // Taps `key` until the trace shows `line` once more than before.
  bool TapUntilHeard(KeySym key, const std::string& line) {
    const long before = Heard(line);
    return TapUntil(key, [&] { return Heard(line) > before; });
  }
  // From a fresh start: the title's continue list, the slot `downs` rows
  // below the first continued, and the world map shown.
  bool ContinueSlot(int downs) {
    return MoveToTitleItem(kRowContinue) && TapUntilHeard(XK_z, "sound 1") && MoveDown(downs) &&
           TapUntilHeard(XK_z, "scene 0 1") && WaitUntil([&] { return Frames() > 0 && Scene() == "worldmap"; });
  }
};

// The slot a file was copied into is the one a continued story saves into:
// a copy kept as a spare in slot 5 and continued there with auto-save turned
// on writes slot 5, and the slot 1 it was copied from stays as it was.
TEST_F(StoryRun, AContinuedCopyOfASaveSavesIntoItsOwnSlot) {
  cSaveData story = SampleStory(0, 9, 7);
  SaveProjectRecord(project.Path(), "user_data\\story\\Story01.dat", story);
  const std::string original = Read("user_data/story/Story01.dat");
  fs::copy_file(project / "user_data/story/Story01.dat", project / "user_data/story/Story05.dat");

  Start();
  ASSERT_TRUE(ContinueSlot(4)) << Read("trace.txt");
  // The save menu after the map's fade-in, its auto-save item, and "ON".
  ASSERT_TRUE(FramesGoOn());
  ASSERT_TRUE(TapUntilHeard(XK_x, "scene 1 2")) << Read("trace.txt");
  ASSERT_TRUE(FramesGoOn());
  ASSERT_TRUE(MoveDown(1) && TapUntilHeard(XK_z, "sound 1") && MoveUp(1)) << Read("trace.txt");
  const long confirmed = Heard("sound 1");
  ASSERT_TRUE(TapUntil(XK_z, [&] { return Heard("sound 1") > confirmed; })) << Read("trace.txt");
  ASSERT_TRUE(RequestClose());
  ASSERT_EQ(WaitExit(), 0) << Read("stderr.txt");

  EXPECT_TRUE(Read("user_data/story/Story01.dat") == original) << "slot 1 was written over";
  cSaveData saved;
  LoadProjectRecord(project.Path(), "user_data\\story\\Story05.dat", saved);
  EXPECT_EQ(saved.nSaveSlot, 4);
  EXPECT_EQ(saved.bAutoSave, 1);
}

// A new story whose first world waits for button 1: played from the stage
// choice, lost in the pit and left for the map through the continue menu, the
// figure stands on that world again, where the map starts, and is saved there,
// not on the map's corner cell.
TEST_F(FrontEndRun, LeavingAManualFirstStageForTheMapKeepsTheFigureThere) {
  cWorldMap map;
  LoadProjectRecord(project.Path(), "data\\WorldMap.dat", map);
  const auto first = std::find_if(map.Worlds.begin(), map.Worlds.end(), [&](const cWorld& world) {
    return world.nWorldX == map.nMapStartX && world.nWorldY == map.nMapStartY;
  });
  ASSERT_NE(first, map.Worlds.end());
  first->StageList.front().bNoAutoEntry = 1;
  // Land at the map's corner, in the sea, where the figure could not get away.
  const auto land = std::find_if(map.MapChips.begin(), map.MapChips.end(),
                                 [](const cMapChip& chip) { return chip.bImpassable == 0; });
  ASSERT_NE(land, map.MapChips.end());
  map.Cells.VecAt(0) = static_cast<int>(land - map.MapChips.begin());
  SaveProjectRecord(project.Path(), "data\\WorldMap.dat", map);
  // Button 1 opens the choice on "no"; up to "yes". Walking right the hero
  // falls into the pit; the continue menu's second item goes back to the map.
  const std::string script = ChooseTitleRow(0) + Wait(60) + Presses("Z", 1) + Presses("UP", 1) + Presses("Z", 1) +
                             Wait(300) + Hold("RIGHT", 500) + Presses("DOWN", 1) + Presses("Z", 1) + Wait(100) +
                             SaveFromTheMap(0);
  UseInput(script);
  env["ZANDREL_FRAMES"] = std::to_string(ScriptFrames(script));
  ASSERT_EQ(Run(), 0) << Read("Report_Game.txt");
  const std::string trace = Read("trace.txt");
  const size_t lost = trace.find("Stage end lost\n");
  ASSERT_NE(lost, std::string::npos) << trace;
  ASSERT_NE(trace.find("scene 4 1\n", lost), std::string::npos) << trace.substr(lost);
  cSaveData saved;
  LoadProjectRecord(project.Path(), "user_data\\story\\Story01.dat", saved);
  EXPECT_EQ(saved.nMapX, map.nMapStartX);
  EXPECT_EQ(saved.nMapY, map.nMapStartY);
}

}  // namespace
}  // namespace e2e
