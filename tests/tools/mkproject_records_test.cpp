// The record files of the generated project: each loads with the project's
// loaders and saves back to the same bytes, zdata shows each, and the
// stages, world map and system data hold what the sample game needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "gamedata/Database.h"
#include "gamedata/PathTable.h"
#include "gamedata/ProjectContext.h"
#include "gamedata/SystemData.h"
#include "gamedata/WorldMap.h"
#include "mkproject_support.h"
#include "platform/HostPath.h"
#include "platform/TextCodec.h"
#include "platform/display/Bitmap.h"
#include "records/FlowEnums.h"
#include "records/Palette.h"
#include "records/StageData.h"
#include "records/StandaloneContext.h"
#include "support/TempDir.h"

using namespace mkprojecttest;

namespace {

// One record file loaded by its loader, saved again by its Save.
struct RecordFile {
  // Called with the stored path and the load context; true when the record's loader reports
  // success, which it does with a non-zero result.
  std::function<bool(const std::string&, const cLoadContext&)> load;
  std::function<bool(const std::string&, const cLoadContext&)> save;
};

// Both lambdas share one record through the shared_ptr, so save writes back exactly what load
// read, and the record lives as long as any copy of the RecordFile.
template <typename Record>
RecordFile WholeRecord(std::shared_ptr<Record> record) {
  return {[record](const std::string& path, const cLoadContext& ctx) { return record->LoadFromFile(path, ctx) != 0; },
          [record](const std::string& path, const cLoadContext& ctx) { return record->SaveToFile(path, ctx) != 0; }};
}

// Only the list belonging to `file` is read into and written from the shared database, so each
// database file round-trips on its own through LoadDataFile and SaveDataFile.
RecordFile DatabaseRecord(DatabaseFile file) {
  auto db = std::make_shared<cDatabase>();
  return {[db, file](const std::string& path, const cLoadContext& ctx) {
            return LoadDataFile(path, [&](cRecordReader& in) { LoadDatabaseList(*db, file, in, ctx); });
          },
          [db, file](const std::string& path, const cLoadContext& ctx) {
            return SaveDataFile(path, [&](cRecordWriter& out) { SaveDatabaseList(*db, file, out, ctx); });
          }};
}

// Chooses a loader by the file's name alone. An extension starting ".stg4_" makes it a stage;
// three fixed names pick the palette, system data and world map; any other name is compared with
// each database file's name. No match gives nullopt, which the caller reports as a file without a
// loader.
std::optional<RecordFile> LoaderFor(const fs::path& relative) {
  const std::string name = relative.filename().string();
  if (relative.extension().string().rfind(".stg4_", 0) == 0) return WholeRecord(std::make_shared<cStageData>());
  if (name == "CommonPalette.cplt4") return WholeRecord(std::make_shared<cPalette>());
  if (name == "System.dat") return WholeRecord(std::make_shared<cSystemData>());
  if (name == "WorldMap.dat") return WholeRecord(std::make_shared<cWorldMap>());
  for (int i = 0; i < DATABASE_FILE_COUNT; ++i) {
    const auto file = static_cast<DatabaseFile>(i);
    // The database path is converted to host form first, so that its file name compares like for
    // like with the name taken from the listed path.
    if (fs::path(platform::ToHostPath(DatabasePath(file))).filename() == name) return DatabaseRecord(file);
  }
  return std::nullopt;
}

class MkProjectRecords : public ::testing::Test {
 protected:
  // The current folder becomes the sample project, so that the relative stored paths used below
  // resolve there; TearDown restores the previous folder.
  void SetUp() override {
    m_previous = fs::current_path();
    fs::current_path(SampleProject());
    ASSERT_TRUE(LoadProjectContext(m_context));
    // Every validation reset appends its field name, so a test can require that loading changed
    // nothing.
    m_context.Get().onReset = [this](std::string_view field, long, long) { m_resets.emplace_back(field); };
  }
  void TearDown() override { fs::current_path(m_previous); }

  // Turns a host path back into the stored form that the loaders take.
  static std::string Stored(const fs::path& path) { return platform::FromHostPath(path).value(); }

  testsupport::TempDir m_out;
  cStandaloneContext m_context;
  std::vector<std::string> m_resets;

 private:
  fs::path m_previous;
};

TEST_F(MkProjectRecords, EveryRecordFileSavesBackToItsOwnBytes) {
  const auto files = RecordFiles(SampleProject());
  // The file count is fixed, so a record file that the generator adds or drops fails here instead
  // of going unchecked.
  ASSERT_EQ(files.size(), 2u * (DATABASE_FILE_COUNT + 3 + 5));
  for (const fs::path& relative : files) {
    SCOPED_TRACE(relative.string());
    auto record = LoaderFor(relative);
    ASSERT_TRUE(record) << "no loader for the file";
    ASSERT_TRUE(record->load(Stored(relative), m_context.Get()));
    // Every file is re-saved to the same scratch path, which each pass overwrites.
    const fs::path again = m_out / "again";
    ASSERT_TRUE(record->save(Stored(again), m_context.Get()));
    EXPECT_TRUE(ReadAll(again) == ReadAll(relative)) << "the re-saved file differs";
  }
  // gtest evaluates the streamed message only when the expectation fails, so front() is reached
  // only when the list is not empty.
  EXPECT_TRUE(m_resets.empty()) << "validation reset " << m_resets.front();
}

TEST_F(MkProjectRecords, ZdataShowsEveryRecordFile) {
  for (const fs::path& relative : RecordFiles(SampleProject())) {
    SCOPED_TRACE(relative.string());
    // The tool's output goes to out.json and its errors to err.txt. It must exit with 0, write no
    // errors and print output that opens with a JSON object.
    EXPECT_EQ(RunTool(std::string(ZDATA_PROGRAM) + " show '" + relative.string() + "'", m_out / "out.json",
                      m_out / "err.txt"),
              0)
        << ReadAll(m_out / "err.txt");
    EXPECT_EQ(ReadAll(m_out / "err.txt"), "");
    EXPECT_EQ(ReadAll(m_out / "out.json").front(), '{');
  }
}

// This uses EXPECT rather than ASSERT because gtest's ASSERT cannot return from a function that
// returns a value; a failed load still yields the stage as it stands.
cStageData LoadStage(const std::string& stored, const cLoadContext& ctx) {
  cStageData stage;
  EXPECT_EQ(stage.LoadFromFile(stored, ctx), 1) << stored;
  return stage;
}

// True when some flow has a last key condition with `keySlot` set to 1 and a first command of
// `commandType`; at() throws if the slot is out of range.
bool HasKeyFlow(const cCharaDef& hero, int keySlot, int commandType) {
  for (const cFlow& flow : hero.m_vFlows)
    if (!flow.m_vKeyConditions.empty() &&
        flow.m_vKeyConditions.back().m_vKeys.at(static_cast<std::size_t>(keySlot)) == 1 && !flow.m_vCommands.empty() &&
        flow.m_vCommands.front().m_nType == commandType)
      return true;
  return false;
}

TEST_F(MkProjectRecords, StagesHoldAPlayableHeroWalkingEnemiesItemsAndGround) {
  for (const char* name : {"Default", "s01-1", "s01-2", "c01-1", "c02-1"}) {
    SCOPED_TRACE(name);
    std::string path;
    // For example, with version 12, "s01-1" becomes "data\stg4\s01-1.stg4_012".
    StrFormat(path, "data\\stg4\\%s.stg4_%03d", name, nCurVersion);
    const cStageData stage = LoadStage(path, m_context.Get());
    const int hero = stage.FindHero();
    ASSERT_GE(hero, 0);
    const cCharaDef& heroDef = stage.m_PlacedCharas.at(static_cast<std::size_t>(hero));
    EXPECT_EQ(heroDef.m_nOperator, 0);
    EXPECT_NE(heroDef.m_nGraphic, 0);
    EXPECT_TRUE(HasKeyFlow(heroDef, 1, CMD_STRAIGHT_MOVE));  // left
    EXPECT_TRUE(HasKeyFlow(heroDef, 2, CMD_STRAIGHT_MOVE));  // right
    EXPECT_TRUE(HasKeyFlow(heroDef, 11, CMD_JUMP));          // button 1
    int walkers = 0;
    for (const cCharaDef& chara : stage.m_PlacedCharas) {
      EXPECT_EQ(chara.m_nCarriedItem, -1);
      // A walker is a character with operator 1 whose first flow starts with a command that has a
      // move.
      if (chara.m_nOperator == 1 && !chara.m_vFlows.empty() && chara.m_vFlows.front().m_vCommands.front().m_pMove)
        ++walkers;
    }
    EXPECT_GE(walkers, 2);
    EXPECT_FALSE(stage.m_PlacedItems.empty());
    // The active world (extent + 640 dots on each axis) is the map with its 10-cell margins.
    EXPECT_EQ(stage.m_nExtentX + 640, (stage.m_nMapWidth + 20) * 32);
    EXPECT_EQ(stage.m_nExtentY + 640, (stage.m_nMapHeight + 20) * 32);
    // The hero stands on the floor: a solid block right below its cell.
    bool floor = false;
    // The floor block shares the hero's column one row further down, where map Y grows downward,
    // and it must have the solid hit kind.
    for (const cBlockDef& block : stage.m_PlacedBlocks)
      floor = floor || (block.m_nMapX == heroDef.m_nMapX && block.m_nMapY == heroDef.m_nMapY + 1 &&
                        block.m_nHitKind == kBlockHitSolid);
    EXPECT_TRUE(floor);
  }
}

// How far apart two colours (0xRRGGBB) are: the channels' differences summed.
int ColourDistance(std::uint32_t a, std::uint32_t b) {
  // For example, 0x102030 against 0x000000 gives 0x10 + 0x20 + 0x30 = 96.
  int distance = 0;
  for (int shift : {0, 8, 16})
    distance += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return distance;
}

// Every stage's icon on the world map, not yet cleared (column 0 of its row
// in the icon sheet), stands out from the chip of the cell it stands on: its
// disc's colour is at least three steps of the colour cube (0x33 each) away
// from the chip's ground.
TEST_F(MkProjectRecords, WorldIconsStandOutFromTheirCells) {
  cWorldMap map;
  ASSERT_EQ(map.LoadFromFile(PathTable[PATH_WORLD_MAP], m_context.Get()), 1);
  const auto chips = platform::display::LoadBitmapFile("bmp\\WorldMapChip.bmp");
  const auto icons = platform::display::LoadBitmapFile("bmp\\WorldEvent.bmp");
  ASSERT_TRUE(chips && icons);
  for (const cWorld& world : map.Worlds)
    for (const cWorldStage& stage : world.StageList) {
      if (stage.nKind != 0) continue;  // a wall shows no icon
      SCOPED_TRACE(platform::Cp932ToUtf8(world.WorldName));
      // The chip picture under the stage's world position is the one the icon is drawn over.
      const int chip = map.MapChips.at(static_cast<std::size_t>(map.Cell(world.nWorldX, world.nWorldY))).nChipPicture;
      // Chip n sits at column n % 5 and row n / 5 in 32-pixel cells; the offset of 4 samples
      // inside the cell, clear of its outline. For example, chip 7 is sampled at (68, 36).
      const std::uint32_t ground = chips->Colour(chip % 5 * 32 + 4, chip / 5 * 32 + 4);
      // Sampled inside the radius-12 disc centred at (16, row * 32 + 16), to the left of the digit
      // drawn from x 12; the threshold 3 * 0x33 is 153.
      const std::uint32_t disc = icons->Colour(8, stage.nIcon * 32 + 16);  // left of the digit
      EXPECT_GE(ColourDistance(ground, disc), 3 * 0x33) << std::hex << ground << " / " << disc;
    }
}

TEST_F(MkProjectRecords, WorldMapAndSystemDataNameFilesThatExist) {
  cWorldMap map;
  ASSERT_EQ(map.LoadFromFile(PathTable[PATH_WORLD_MAP], m_context.Get()), 1);
  ASSERT_EQ(map.Worlds.size(), 4u);
  for (const cWorld& world : map.Worlds)
    for (const cWorldStage& stage : world.StageList) {
      if (stage.nKind != 0) continue;  // a wall plays nothing
      std::string newest = stage.StageFile + "_" + std::to_string(nCurVersion);
      EXPECT_TRUE(fs::exists(platform::ToHostPath(newest))) << newest;
      // The map chip under each playable stage must be passable.
      EXPECT_EQ(map.MapChips.at(static_cast<std::size_t>(map.Cell(world.nWorldX, world.nWorldY))).bImpassable, 0);
    }

  cSystemData system;
  ASSERT_EQ(system.LoadFromFile(PathTable[PATH_SYSTEM], m_context.Get()), 1);
  EXPECT_FALSE(system.m_GameTitle.empty());
  for (const std::string& sound : system.m_SystemSounds) EXPECT_TRUE(fs::exists(platform::ToHostPath(sound))) << sound;
  // Challenge stages are numbered from 1 with two digits; with version 12, number 3 becomes the
  // prefix followed by "03-1.stg4_012".
  for (int n = 1; n <= system.m_nChallengeCount; ++n) {
    std::string path;
    StrFormat(path, "%s%02d-1.stg4_%03d", PathTable[PATH_CHALLENGE_STAGE_PREFIX], n, nCurVersion);
    EXPECT_TRUE(fs::exists(platform::ToHostPath(path))) << path;
  }
}

TEST_F(MkProjectRecords, DatabasesNameFilesThatExistAndBothTuneKinds) {
  cDatabase db;
  cLoadContext ctx = m_context.Get();
  ASSERT_EQ(LoadDatabase(db, ctx), 1);
  std::vector<std::string> files;
  // Entry 0 of each list is skipped. The tune list must be exactly one MIDI file and one Ogg file,
  // and the later lists append to the same vector so that every name is checked for existence.
  for (std::size_t i = 1; i < db.Bgm.size(); ++i) files.push_back(db.Bgm[i].m_File);
  EXPECT_EQ(files, (std::vector<std::string>{"bgm\\Sample.mid", "bgm\\Sample.ogg"}));
  for (std::size_t i = 1; i < db.Sound.size(); ++i) files.push_back(db.Sound[i].m_File);
  for (std::size_t i = 1; i < db.Picture.size(); ++i) files.push_back(db.Picture[i].m_File);
  for (std::size_t i = 1; i < db.Effect.size(); ++i) files.push_back(db.Effect[i].m_File);
  for (std::size_t i = 1; i < db.Bmp_CharaExc.size(); ++i) files.push_back(db.Bmp_CharaExc[i].m_File);
  // All image names of every sword type are checked, including those of entry 0.
  for (const auto& sword : db.SwordType) files.insert(files.end(), std::begin(sword.m_Image), std::end(sword.m_Image));
  for (const std::string& file : files) EXPECT_TRUE(fs::exists(platform::ToHostPath(file))) << file;
  EXPECT_GE(db.AnimeSet.size(), 2u);
}

}  // namespace
