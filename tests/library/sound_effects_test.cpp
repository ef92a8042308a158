/*
 * Exercises the DS_ sound-effect functions on an output that the test pulls itself, so RenderLeft
 * returns the exact sum of the playing copies. Each sound holds several copies of one buffer that
 * DS_Play uses in turn, and next names the copy to use. Volumes are clamped to -10000..0, and a
 * nonzero master volume given to DS_LoadSounds replaces each definition's own. Load failures go to
 * the EC log and the report log, which SetUp opens and TearDown closes after DS_UnInit.
 */
#include <gtest/gtest.h>

#include "library/sound/Sound.h"
#include "library/util/Log.h"
#include "library/util/Text.h"
#include "platform/Clock.h"
#include "platform/Harness.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;

namespace {

class SoundEffects : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
  testsupport::TempDir dir{true};
  void SetUp() override {
    platform::audio::SetPullOnlyOutputForTesting(true);
    ASSERT_EQ(ReportInit("Report_Game.txt"), 1);
    dir.Write("EC_Game.txt", "");  // the second log is made once per process
    EcLogInit(1, "EC_Game.txt");
    // Four samples at the mix rate, so each rendered frame is one sample of each playing copy
    // added together.
    dir.Write("wave/ramp.wav", Wave16(1, platform::audio::kMixRate, {100, 200, 300, 400}));
    // A format chunk with tag 3, which the loader refuses as not PCM.
    dir.Write("wave/float.wav", Riff(FormatChunk(3, 1, 8000, 32) + Chunk("data", "abcd")));
  }
  void TearDown() override {
    DS_UnInit();
    SoundList.clear();
    EcLogInit(0, "EC_Game.txt");
    platform::SetHarnessForTesting({});
  }
  cCheckedVector<SOUNDDEFDATA> Definitions(std::initializer_list<SOUNDDEFDATA> list) { return {list}; }
};

TEST_F(SoundEffects, CopiesPlayInTurnEachFromTheStart) {
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  SOUNDDATA sound;
  // Loaded from a backslash, upper-case spelling of ramp.wav, and the name is kept as given.
  ASSERT_TRUE(DS_CreateSound(sound, "wave\\RAMP.wav", 3, 0));
  EXPECT_EQ(sound.count, 3);
  EXPECT_EQ(sound.name, "wave\\RAMP.wav");
  // After three plays all copies sound together: 3 × 100, then 3 × 200.
  for (int i = 0; i < 3; ++i) DS_Play(sound, 0);
  EXPECT_EQ(RenderLeft(2), (std::vector<std::int16_t>{300, 600}));
  DS_Play(sound, 0);  // copy 0 again, restarted; copies 1 and 2 run on
  EXPECT_EQ(sound.next, 1);
  // Copy 0 restarts and gives 100, 200, 300. Copies 1 and 2 are on their third and fourth samples
  // (300 + 300, 400 + 400) and then end, leaving 300 alone.
  EXPECT_EQ(RenderLeft(3), (std::vector<std::int16_t>{100 + 600, 200 + 800, 300}));
}

TEST_F(SoundEffects, VolumeIsClampedAndRelativeAddsTheCurrent) {
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  SOUNDDATA sound;
  ASSERT_TRUE(DS_CreateSound(sound, "wave/ramp.wav", 2, -9800));
  EXPECT_EQ(DS_GetVolume(sound, 1), -9800);
  // The last argument adds to the current volume: -9800 - 500 = -10300, clamped to -10000.
  EXPECT_EQ(DS_SetVolume(sound, 0, -500, 1), -10000);
  EXPECT_EQ(DS_GetVolume(sound, 0), -10000);
  EXPECT_EQ(DS_SetVolume(sound, 0, 200, 0), 0);
  EXPECT_EQ(DS_GetVolume(sound, 0), 0);
  // Copy 2 of a two-copy sound is out of range, so the call returns 0, as does GetVolume for copy
  // -1.
  EXPECT_EQ(DS_SetVolume(sound, 2, -100, 0), 0) << "no such copy";
  EXPECT_EQ(DS_GetVolume(sound, -1), 0);
}

TEST_F(SoundEffects, MasterVolumeOverridesEachSoundsOwn) {
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  auto definitions = Definitions({{"wave/ramp.wav", 1, -700, 1}, {"wave/ramp.wav", 2, 0, 1}});
  cCheckedVector<SOUNDDATA> sounds(2);
  // A master of -3000 replaces both definitions' volumes on every copy.
  EXPECT_EQ(DS_LoadSounds(sounds, definitions, -3000), 1);
  EXPECT_EQ(DS_GetVolume(sounds[0], 0), -3000);
  EXPECT_EQ(DS_GetVolume(sounds[1], 1), -3000);

  cCheckedVector<SOUNDDATA> own(2);
  // With master 0 each definition keeps its own volume.
  DS_LoadSounds(own, definitions, 0);
  EXPECT_EQ(DS_GetVolume(own[0], 0), -700);
  EXPECT_EQ(DS_GetVolume(own[1], 0), 0);
  DS_UnInit();  // while the remembered table still exists
}

TEST_F(SoundEffects, LoadingAgainSkipsLoadedSoundsAndFailuresLeaveNothing) {
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  auto definitions = Definitions({{"wave/ramp.wav", 2, 0, 1},
                                  {"wave/missing.wav", 3, 0, 1},
                                  {"wave/float.wav", 1, 0, 1},
                                  {"wave/ramp.wav", 0, 0, 1}});
  SoundList.resize(4);
  DS_LoadSounds(SoundList, definitions, 0);
  // Remembered to show that the second load keeps the loaded buffer rather than making a new one.
  const platform::audio::SoundBuffer* first = SoundList[0].buffers[0].get();
  EXPECT_TRUE(SoundList[1].buffers.empty());
  EXPECT_EQ(SoundList[1].count, 0);
  EXPECT_TRUE(SoundList[2].buffers.empty());
  EXPECT_EQ(SoundList[3].count, 1) << "a definition without copies still gets one";
  DS_Play(SoundList[1], 0);  // not loaded: nothing

  DS_LoadSounds(SoundList, definitions, 0);
  EXPECT_EQ(SoundList[0].buffers[0].get(), first);

  std::string ec = dir.Read("EC_Game.txt");
  EXPECT_NE(ec.find("wave/missing.wav" + Sjis("読み込み失敗！") + "\r\n"), std::string::npos);
  EXPECT_NE(ec.find("wave/float.wav" + Sjis("読み込み失敗！") + "\r\n"), std::string::npos);
  EXPECT_NE(dir.Read("Report_Game.txt").find("WAVE wave/float.wav: offset 12: not PCM (format tag 3)\r\n"),
            std::string::npos);
}

TEST_F(SoundEffects, CursorSoundPlaysOncePerAxisAsked) {
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  auto definitions = Definitions({{"wave/ramp.wav", 4, 0, 1}});
  SoundList.resize(1);
  DS_LoadSounds(SoundList, definitions, 0);
  // Direction bits 1 and 4 fall on the two axes and mask 3 asks for both, so two copies start.
  DS_PlayCursorSe(1 | 4, 3, 0);
  EXPECT_EQ(SoundList[0].next, 2);
  DS_PlayCursorSe(8, 1, 0);  // up/down while only left/right is asked
  DS_PlayCursorSe(0, 3, 0);
  EXPECT_EQ(SoundList[0].next, 2);
  // Two copies on their first sample: 100 + 100.
  EXPECT_EQ(RenderLeft(1), (std::vector<std::int16_t>{200}));
}

TEST_F(SoundEffects, NothingRunsBeforeInitAndInjectedFailureIsReported) {
  SOUNDDATA sound;
  // Before DS_Init the call succeeds but creates no buffers, and the volume reads 0.
  EXPECT_TRUE(DS_CreateSound(sound, "wave/ramp.wav", 1, 0));
  EXPECT_TRUE(sound.buffers.empty());
  EXPECT_EQ(DS_GetVolume(sound, 0), 0);

  platform::HarnessSettings settings;
  settings.failStep = "sound";
  platform::SetHarnessForTesting(settings);
  EXPECT_FALSE(DS_Init(nullptr, 22050, 8, 1));
  // The failed init leaves exactly one line in the EC log.
  EXPECT_EQ(dir.Read("EC_Game.txt"), "DIRECTSOUNDCREATE_ERR!\r\n");
}

TEST_F(SoundEffects, NoDeviceIsNoFailure) {
  platform::audio::SetPullOnlyOutputForTesting(false);
  platform::HarnessSettings settings;
  settings.headless = true;
  platform::SetHarnessForTesting(settings);
  EXPECT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  SOUNDDATA sound;
  ASSERT_TRUE(DS_CreateSound(sound, "wave/ramp.wav", 1, 0));
  DS_Play(sound, 0);
  // The silent output pulls the mix on its own: the short sound ends unheard.
  for (int i = 0; i < 500 && sound.buffers[0]->IsPlaying(); ++i) Sleep(2);
  EXPECT_FALSE(sound.buffers[0]->IsPlaying());
  DS_FreeSound(sound);
}

TEST(SoundTable, SystemSoundsThenDatabaseSoundsFromEntryOne) {
  std::vector<std::string> system(17);
  system[0] = "wave/ok.wav";
  system[16] = "wave/last.wav";
  // The system part always has 17 entries. An empty database list, or one holding only entry 0,
  // adds nothing, since database sounds start at entry 1.
  auto none = MakeSoundDefList(system, std::vector<std::string>{});
  EXPECT_EQ(none.size(), 17u);
  auto onlyNone = MakeSoundDefList(system, std::vector<std::string>{"unused"});
  EXPECT_EQ(onlyNone.size(), 17u);
  // Only three system names are given, yet slots 3 to 16 are still made, with empty names, before
  // the two database sounds.
  auto table = MakeSoundDefList(std::span(system).first(3), std::vector<std::string>{"unused", "a.wav", "b.wav"});
  ASSERT_EQ(table.size(), 19u);
  EXPECT_EQ(table[0].file, "wave/ok.wav");
  EXPECT_EQ(table[16].file, "");
  EXPECT_EQ(table[17].file, "a.wav");
  EXPECT_EQ(table[18].file, "b.wav");
  // Database entries get one copy and volume 0.
  EXPECT_EQ(table[18].copies, 1);
  EXPECT_EQ(table[18].volume, 0);
}

}  // namespace
