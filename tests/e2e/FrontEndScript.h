#pragma once
// Whole-program runs on the sample project: input scripts through its front
// end, and records read and written in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerRun.h"
#include "gamedata/SaveData.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"

namespace e2e {

namespace fs = std::filesystem;

// Title rows of the sample (all seven items shown).
constexpr int kRowContinue = 1, kRowChallenge = 2, kRowOptions = 5;

// Script lines: n presses of a key, each held one frame and let go for two.
inline std::string Presses(const std::string& key, int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) lines += "1 " + key + "\n2\n";
  return lines;
}
inline std::string Wait(int frames) { return std::to_string(frames) + "\n"; }
// The frames a script lasts.
inline int ScriptFrames(const std::string& script) {
  int frames = 0;
  for (size_t at = 0; at < script.size(); at = script.find('\n', at) + 1) frames += std::stoi(script.substr(at));
  return frames;
}
inline std::string Hold(const std::string& keys, int frames) { return std::to_string(frames) + " " + keys + "\n"; }
// From the title (after its fade-in) to the item of a row, chosen.
inline std::string ChooseTitleRow(int row) { return Wait(40) + Presses("DOWN", row) + Presses("Z", 1); }
// From the world map: the save menu's first item, the slot `downs` rows below
// the one the list starts on, and "yes" (the confirmation starts on "no").
inline std::string SaveFromTheMap(int downs) {
  return Presses("X", 1) + Wait(30) + Presses("Z", 1) + Presses("DOWN", downs) + Presses("Z", 1) + Presses("UP", 1) +
         Presses("Z", 1) + Wait(5);
}

// From the save menu's slot list: back to its top menu, then "タイトルへ" and
// yes. The title comes back on the item last chosen, `titleDowns` rows above
// "continue"; the slot `slotDowns` rows down the list (from slot 0) is continued.
inline std::string ToTitleAndContinue(int titleDowns, int slotDowns) {
  return Presses("X", 1) + Presses("DOWN", 3) + Presses("Z", 1) + Presses("UP", 1) + Presses("Z", 1) + Wait(40) +
         Presses("DOWN", titleDowns) + Presses("Z", 1) + Wait(5) + Presses("DOWN", slotDowns) + Presses("Z", 1);
}

// Saves and loads a record of the project with the project folder as the
// working folder, as the player stores its paths.
template <typename Record>
void SaveProjectRecord(const fs::path& project, const std::string& stored, Record& record) {
  const fs::path previous = fs::current_path();
  fs::current_path(project);
  fs::create_directories(platform::ToHostPath(stored).parent_path());
  const int saved = record.SaveToFile(stored, {});
  fs::current_path(previous);
  ASSERT_EQ(saved, 1) << stored;
}

template <typename Record>
void LoadProjectRecord(const fs::path& project, const std::string& stored, Record& record) {
  const fs::path previous = fs::current_path();
  fs::current_path(project);
  const int loaded = record.LoadFromFile(stored, {});
  fs::current_path(previous);
  ASSERT_EQ(loaded, 1) << stored;
}

// A saved story: the first world cleared, the figure on the second world.
inline cSaveData SampleStory(int slot, int x, int y) {
  cSaveData story;
  story.ResetPlaySession();
  story.Switch.VecAt(1) = 1;
  story.nMapX = x;
  story.nMapY = y;
  story.nSaveSlot = slot;
  story.nEntryLife = 3;
  story.nLife = 2;
  return story;
}

class FrontEndRun : public PlayerRun {
 protected:
  void SetUp() override {
    PlayerRun::SetUp();
    UseSampleProject();
  }
  void Shot(int frame, const std::string& name) {
    env["ZANDREL_SHOT"] = std::to_string(frame) + ":" + (project / name).string();
  }
  platform::display::Bitmap LoadShot(const std::string& name) {
    auto shot = platform::display::LoadBitmapFile((project / name).string());
    EXPECT_TRUE(shot.has_value()) << name;
    return shot ? *shot : platform::display::Bitmap{};
  }
  // A save into slot 6 from the save menu was refused: the refusal sound, not
  // the "saved" one, and the box naming the file and the reason.
  void ExpectSlot6SaveRefused(const std::string& reason) {
    const std::string trace = Read("trace.txt");
    const size_t menu = trace.find("scene 1 2\n");
    ASSERT_NE(menu, std::string::npos) << trace;
    EXPECT_NE(trace.find("sound 3\n", menu), std::string::npos) << trace.substr(menu);
    EXPECT_EQ(trace.find("sound 5\n", menu), std::string::npos) << trace.substr(menu);
    const std::string report = Read("Report_Game.txt");
    const size_t box =
        report.find(Sjis("MesBox : エラー : セーブファイル user_data\\story\\Story06.dat に書き込めません！"));
    ASSERT_NE(box, std::string::npos) << report;
    EXPECT_NE(report.find(reason, box), std::string::npos) << report.substr(box);
  }
};

}  // namespace e2e
