// The story mode played on the real clock in an X server: continuing a save
// from the title and saving from the world map.
#include <cstring>
#include <string>

#include "FrontEndScript.h"
#include "PlayerRun.h"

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
  // Moves a menu's cursor one row up, heard as sound 0.
  bool MoveUp() { return TapUntilHeard(XK_Up, "sound 0"); }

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
  std::this_thread::sleep_for(Millis(1000));
  ASSERT_TRUE(TapUntilHeard(XK_x, "scene 1 2")) << Read("trace.txt");
  std::this_thread::sleep_for(Millis(1000));
  ASSERT_TRUE(MoveDown(1) && TapUntilHeard(XK_z, "sound 1") && MoveUp()) << Read("trace.txt");
  const long confirmed = Heard("sound 1");
  ASSERT_TRUE(TapUntil(XK_z, [&] { return Heard("sound 1") > confirmed; })) << Read("trace.txt");
  ASSERT_TRUE(RequestClose());
  ASSERT_EQ(WaitExit(Millis(10000)), 0) << Read("stderr.txt");

  EXPECT_TRUE(Read("user_data/story/Story01.dat") == original) << "slot 1 was written over";
  cSaveData saved;
  LoadProjectRecord(project.Path(), "user_data\\story\\Story05.dat", saved);
  EXPECT_EQ(saved.nSaveSlot, 4);
  EXPECT_EQ(saved.bAutoSave, 1);
}

}  // namespace
}  // namespace e2e
