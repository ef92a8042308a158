#include <gtest/gtest.h>

#include "library/sound/Bgm.h"
#include "library/util/Log.h"
#include "platform/Harness.h"
#include "platform/audio/MidiSynth.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;

namespace {

constexpr int kTenth = 4410;

// A low organ chord held for two seconds, through FluidSynth as the player hears it.
class MidiFadeTest : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
  testsupport::TempDir dir{true};
  std::array<std::string, 5> ogg = DefaultBgmOgg, midi = DefaultBgmMid;
  cBgmPlayer player;

  void SetUp() override {
    std::string problem;
    auto fluid = SoundFontSynth(problem);
    if (!fluid && problem.empty()) GTEST_SKIP() << "no SoundFont installed";
    ASSERT_TRUE(fluid) << problem;
    platform::audio::SetStreamSynthForTesting(fluid);
    ASSERT_EQ(ReportInit("Report_Game.txt"), 1);
    // Two seconds at 120 beats a minute and 96 ticks a beat.
    const std::string chord = Bytes({0, 0xC0, 19, 0, 0x90, 36, 110, 0, 0x90, 43, 110, 0, 0x90, 48, 110}) +
                              VarLen(384) + Bytes({0x80, 36, 0, 0, 0x80, 43, 0, 0, 0x80, 48, 0, 0, 0xFF, 0x2F, 0});
    dir.Write("bgm/Stage.mid", Smf(0, 1, 96, Track(chord)));
    StartMusic();
  }
  void TearDown() override {
    player.UnInit();
    RenderStereo(kTenth);
    platform::audio::SetStreamSynthForTesting(nullptr);
  }
  void StartMusic() {
    ASSERT_EQ(player.Init(1, ogg, midi, 5), 1);
    player.SetBgmFile(4, "bgm\\Stage.mid");
    ASSERT_EQ(player.PlayBgm(0, 4, 0, 1), 1);
  }
};

// Switched off in the options, the tune fades out as an ogg tune does: no
// step steeper than the tune's own, and silence after the fade. Switched on
// again, it starts as it did the first time, with no note of the cut tune.
TEST_F(MidiFadeTest, MusicSwitchedOffFadesOutAndTheNextStartIsFresh) {
  const std::vector<std::int16_t> start = RenderLeft(3 * kTenth);
  const int ownSteepest = SteepestStep(start.front(), start);
  ASSERT_GT(Loudest(start, kTenth, 3 * kTenth), 2000) << "the chord sounds";

  player.UnInit();
  const std::vector<std::int16_t> after = RenderLeft(kTenth);
  EXPECT_LE(SteepestStep(start.back(), after), ownSteepest);
  EXPECT_EQ(Loudest(after, platform::audio::kStopFadeFrames, kTenth), 0);

  StartMusic();
  EXPECT_EQ(RenderLeft(3 * kTenth), start);
}

}  // namespace
