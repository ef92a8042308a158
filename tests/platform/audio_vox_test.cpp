#include <gtest/gtest.h>

#include "platform/audio/Vox.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;
using platform::audio::VoxObject;

namespace {

constexpr int kFrames = 4410;  // a tenth of a second

class VoxTest : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
  testsupport::TempDir dir{true};
  std::unique_ptr<VoxObject> vox = platform::audio::CreateVox();
  std::string problem;
};

TEST_F(VoxTest, PlaysOnceAndFallsSilent) {
  dir.Write("bgm/Tone.ogg", EncodeOgg(44100, 1, kFrames));
  ASSERT_TRUE(vox->Load("bgm\\tone.OGG", problem)) << problem;
  auto before = RenderLeft(1000);
  EXPECT_EQ(Loudest(before, 0, 1000), 0) << "loaded is not playing";
  vox->SetLoop(0);
  vox->Play();
  auto tune = RenderLeft(3 * kFrames);
  EXPECT_GT(Loudest(tune, 500, kFrames - 500), 10000);
  EXPECT_EQ(Loudest(tune, kFrames + 100, 3 * kFrames), 0);
  EXPECT_FALSE(vox->IsPlaying());
}

TEST_F(VoxTest, RepeatsAsOftenAsSetAndStops) {
  dir.Write("twice.ogg", EncodeOgg(22050, 2, kFrames / 2));  // resampled to the mix rate: kFrames long
  ASSERT_TRUE(vox->Load("twice.ogg", problem)) << problem;
  vox->SetLoop(1);
  vox->Play();
  auto tune = RenderLeft(3 * kFrames);
  EXPECT_GT(Loudest(tune, kFrames + 500, 2 * kFrames - 500), 10000) << "the second pass";
  EXPECT_EQ(Loudest(tune, 2 * kFrames + 100, 3 * kFrames), 0);

  vox->SetLoop(VoxObject::kEndless);
  vox->Play();
  auto endless = RenderLeft(10 * kFrames);
  EXPECT_GT(Loudest(endless, 9 * kFrames, 10 * kFrames), 10000);
  vox->Stop();
  EXPECT_EQ(Loudest(RenderLeft(1000), VoxObject::kStopRampFrames, 1000), 0);
  vox->Release();
  vox->Play();
  EXPECT_FALSE(vox->IsPlaying()) << "nothing loaded";
}

// Stopped at the crest of the tone (frame 2030 of 440 Hz at half scale), the
// tune fades out over 5 ms instead of dropping 16384 at once: no step is
// steeper than the tone's own (2 pi 440 / 44100 of half scale, 1027) plus
// the fade's (16384 / 220 a frame), and it is silent once the fade is over.
// Loading and playing the next tune at once does not cut the fade either, nor
// does deleting the tune's player (music switched off in the options).
TEST_F(VoxTest, StoppingFadesOutWithoutAStep) {
  const std::string tone = EncodeOgg(44100, 1, 2 * kFrames);
  const double toneSteepest = 16384 * 2 * 3.14159265 * 440 / 44100;
  const double fadeSteepest = 16384.0 / VoxObject::kStopRampFrames;
  enum class Then { kStop, kRelease, kNextTune, kDelete };
  for (Then then : {Then::kStop, Then::kRelease, Then::kNextTune, Then::kDelete}) {
    SCOPED_TRACE(static_cast<int>(then));
    ASSERT_TRUE(vox->LoadFromMemory({tone.begin(), tone.end()}, problem)) << problem;
    vox->SetLoop(0);
    vox->Play();
    const std::int16_t crest = RenderLeft(2030).back();
    ASSERT_GT(crest, 16000);
    if (then == Then::kRelease) {
      vox->Release();
    } else if (then == Then::kDelete) {
      vox.reset();
    } else {
      vox->Stop();
    }
    if (then == Then::kNextTune) {
      vox->Release();
      ASSERT_TRUE(vox->LoadFromMemory({tone.begin(), tone.end()}, problem)) << problem;
      vox->Play();
    }
    const std::vector<std::int16_t> after = RenderLeft(1000);
    const int tones = then == Then::kNextTune ? 2 : 1;
    EXPECT_LE(SteepestStep(crest, after), tones * toneSteepest * 1.05 + fadeSteepest);
    EXPECT_GT(Loudest(after, 0, 10), 15000) << "fades, not cut";
    if (then != Then::kNextTune) {
      EXPECT_EQ(Loudest(after, VoxObject::kStopRampFrames, 1000), 0);
    }
    vox = platform::audio::CreateVox();
    RenderLeft(1000);
  }
}

// Sign changes of the left channel in [from, to): 2 per cycle of the tone.
int SignChanges(const std::vector<std::int16_t>& left, size_t from, size_t to) {
  int changes = 0;
  for (size_t i = from + 1; i < to; ++i) changes += (left[i - 1] < 0) != (left[i] < 0);
  return changes;
}

TEST_F(VoxTest, ChainedFilePlaysEveryLinkAtItsOwnRate) {
  // A tenth of a second at 11025 frames a second, then a tenth at 44100.
  const std::string chained = EncodeOgg(11025, 1, kFrames / 4, 1) + EncodeOgg(44100, 1, kFrames, 2);
  ASSERT_TRUE(vox->LoadFromMemory({chained.begin(), chained.end()}, problem)) << problem;
  vox->SetLoop(0);
  vox->Play();
  auto tune = RenderLeft(5 * kFrames);
  // 440 Hz over 3000 frames of 44100 a second: about 60 sign changes.
  EXPECT_NEAR(SignChanges(tune, 500, 3500), 60, 4) << "the first link";
  EXPECT_NEAR(SignChanges(tune, kFrames + 500, kFrames + 3500), 60, 4) << "the second link";
  EXPECT_EQ(Loudest(tune, 2 * kFrames + 200, 5 * kFrames), 0) << "both links last a tenth of a second";
}

TEST_F(VoxTest, RefusesWhatIsNotOggVorbis) {
  EXPECT_FALSE(vox->Load("missing.ogg", problem));
  EXPECT_EQ(problem, "");
  dir.Write("fake.ogg", "OggS but not really");
  EXPECT_FALSE(vox->Load("fake.ogg", problem));
  EXPECT_EQ(problem, "not an Ogg Vorbis file");
  std::string truncated = EncodeOgg(44100, 1, kFrames);
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(vox->LoadFromMemory({truncated.begin(), truncated.end()}, problem)) << "a cut file";
  vox->Play();
  EXPECT_FALSE(vox->IsPlaying());
}

}  // namespace
