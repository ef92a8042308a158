#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>

#include "platform/audio/Vox.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"
#include "support/TempDir.h"

using namespace audiotest;

namespace {

// The file's first channel decoded on its own, at full scale of 16 bits.
std::vector<double> DecodeLeft(const std::string& path) {
  OggVorbis_File file;
  std::vector<double> left;
  if (ov_fopen(path.c_str(), &file) != 0) return left;
  float** pcm;
  int section;
  for (long frames; (frames = ov_read_float(&file, &pcm, 1024, &section)) != 0;)
    for (long i = 0; i < frames; ++i) left.push_back(pcm[0][i] * 32767.0);
  ov_clear(&file);
  return left;
}

// Played twice, the tune is one stream whose frame n of the mix lies at
// n * rate / 44100 of the source, between two of its frames.
TEST(VoxResampling, ATuneAtAnyRateIsOneStreamAcrossBlocksAndItsLoop) {
  testsupport::SilentMixer silent;
  testsupport::TempDir dir{true};
  for (int rate : {22050, 48000}) {
    SCOPED_TRACE(rate);
    dir.Write("tone.ogg", EncodeOgg(rate, 1, rate / 5));
    std::vector<double> passes = DecodeLeft((dir / "tone.ogg").string());
    ASSERT_GT(passes.size(), 1000u);
    passes.insert(passes.end(), passes.begin(), passes.end());

    auto vox = platform::audio::CreateVox();
    std::string problem;
    ASSERT_TRUE(vox->Load("tone.ogg", problem)) << problem;
    vox->SetLoop(1);
    vox->Play();
    const auto mixed = RenderLeft(static_cast<int>(passes.size() * 44100 / rate));
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t n = 0; n < mixed.size(); ++n) {
      const double at = static_cast<double>(n) * rate / 44100;
      const auto frame = static_cast<std::size_t>(at);
      if (frame + 1 >= passes.size()) break;
      const double expected = passes[frame] + (passes[frame + 1] - passes[frame]) * (at - frame);
      if (std::abs(mixed[n] - expected) > worst) {
        worst = std::abs(mixed[n] - expected);
        worstAt = n;
      }
    }
    EXPECT_LE(worst, 3.0) << "at mixed frame " << worstAt;
    vox.reset();
    RenderStereo(platform::audio::kStopFadeFrames);
  }
}

}  // namespace
