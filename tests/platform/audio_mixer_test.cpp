/*
 * Builds WAVE files with the fixtures, parses them with ReadWave into a format and samples, turns
 * them into SoundBuffers, and compares the rendered mix sample by sample. A mono buffer appears on
 * both sides of the stereo output.
 */
#include <gtest/gtest.h>

#include "platform/audio/SoundBuffer.h"
#include "platform/audio/Wave.h"
#include "platform/audio_fixtures.h"
#include "support/SilentMixer.h"

using namespace audiotest;
using namespace platform::audio;

namespace {

// Returns null when either the parse or SoundBuffer::Create refuses, so refusal tests can check
// both with one call.
std::unique_ptr<SoundBuffer> Buffer(const std::string& waveFile) {
  auto bytes = Bytes(waveFile);
  WaveImage image;
  FileError error;
  if (!ReadWave(bytes, image, error)) return nullptr;
  return SoundBuffer::Create(image.format, image.samples);
}

std::vector<std::int16_t> Frames(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

class AudioMixer : public ::testing::Test {
 protected:
  testsupport::SilentMixer silent;
};

TEST_F(AudioMixer, PlaysOnceThenFallsSilent) {
  auto sound = Buffer(Wave16(1, kMixRate, {1000, -2000, 3000}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(RenderLeft(2), Frames({0, 0})) << "a stopped buffer is silent";
  sound->Play(0);
  // Each mono value appears twice, once for left and once for right. After the three frames the
  // buffer stops and renders silence.
  EXPECT_EQ(RenderStereo(5), Frames({1000, 1000, -2000, -2000, 3000, 3000, 0, 0, 0, 0}));
  EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(AudioMixer, ConvertsEightBitAndKeepsStereoSides) {
  auto bytes8 = Riff(FormatChunk(1, 1, kMixRate, 8) + Chunk("data", std::string("\x80\xFF\x00", 3)));
  auto mono8 = Buffer(bytes8);
  ASSERT_TRUE(mono8);
  mono8->Play(0);
  // Eight-bit samples are unsigned: (byte - 128) * 256, so 0x80 gives 0, 0xFF gives 32512 and 0x00
  // gives -32768.
  EXPECT_EQ(RenderLeft(3), Frames({0, 127 * 256, -128 * 256}));

  auto stereo = Buffer(Wave16(2, kMixRate, {100, -100, 200, -200}));
  ASSERT_TRUE(stereo);
  stereo->Play(0);
  EXPECT_EQ(RenderStereo(2), Frames({100, -100, 200, -200}));
}

TEST_F(AudioMixer, VolumeInHundredthsOfADecibel) {
  auto sound = Buffer(Wave16(1, kMixRate, {10000, -20000, 30000, 4000}));
  ASSERT_TRUE(sound);
  // A volume of -2000 scales amplitude by 10^(-20/20) = 0.1, so 10000 becomes 1000 and -20000
  // becomes -2000.
  EXPECT_TRUE(sound->SetVolume(-2000));  // -20 dB: a tenth
  EXPECT_EQ(sound->GetVolume(), -2000);
  sound->Play(0);
  EXPECT_EQ(RenderLeft(2), Frames({1000, -2000}));
  EXPECT_TRUE(sound->SetVolume(-10000));
  EXPECT_EQ(RenderLeft(2), Frames({0, 0})) << "the lowest volume is silence";
  // Only 0 down to -10000 is accepted; a refused value leaves the volume as it was.
  EXPECT_FALSE(sound->SetVolume(1));
  EXPECT_FALSE(sound->SetVolume(-10001));
  EXPECT_EQ(sound->GetVolume(), -10000);
}

TEST_F(AudioMixer, DuplicatesShareSamplesAndPlayAtOnce) {
  auto sound = Buffer(Wave16(1, kMixRate, {100, 200, 300, 400}));
  ASSERT_TRUE(sound);
  auto copy = sound->Duplicate();
  sound->Play(0);
  RenderLeft(2);
  copy->Play(0);
  // The original is two frames ahead, so the copy's 100 and 200 add to its 300 and 400. Then the
  // copy's 300 plays alone.
  EXPECT_EQ(RenderLeft(3), Frames({300 + 100, 400 + 200, 300}));
  copy.reset();  // a deleted copy leaves the mix at once
  sound->SetCurrentPosition(0);
  sound->Play(0);
  EXPECT_EQ(RenderLeft(2), Frames({100, 200}));
}

TEST_F(AudioMixer, LoopsUntilStoppedAndRewinds) {
  auto sound = Buffer(Wave16(1, kMixRate, {1, 2, 3}));
  ASSERT_TRUE(sound);
  sound->Play(DSBPLAY_LOOPING);
  EXPECT_EQ(RenderLeft(8), Frames({1, 2, 3, 1, 2, 3, 1, 2}));
  sound->Stop();
  EXPECT_EQ(RenderLeft(2), Frames({0, 0}));
  sound->Play(0);
  // Stopping after eight looped frames leaves the position at frame 2, whose 3 plays before the
  // end.
  EXPECT_EQ(RenderLeft(2), Frames({3, 0})) << "play resumes where stop left it";
  sound->SetCurrentPosition(2);  // bytes: frame 1
  sound->Play(0);
  EXPECT_EQ(RenderLeft(3), Frames({2, 3, 0}));
}

TEST_F(AudioMixer, ResamplesOtherRatesLinearly) {
  auto sound = Buffer(Wave16(1, kMixRate / 2, {0, 1000, -1000}));
  ASSERT_TRUE(sound);
  sound->Play(0);
  // At half the mix rate each source frame spans two mix frames, and the odd ones take the
  // midpoint (500, then 0). After the last frame, -1000 holds for one more frame before silence.
  EXPECT_EQ(RenderLeft(7), Frames({0, 500, 1000, 0, -1000, -1000, 0}));
}

TEST_F(AudioMixer, ClipsTheSum) {
  auto sound = Buffer(Wave16(1, kMixRate, {30000, -30000}));
  ASSERT_TRUE(sound);
  auto copy = sound->Duplicate();
  sound->Play(0);
  copy->Play(0);
  // 60000 and -60000 are clamped to 32767 and -32768.
  EXPECT_EQ(RenderLeft(2), Frames({32767, -32768}));
}

TEST_F(AudioMixer, RefusesFormatsItCannotPlay) {
  struct Case {
    const char* name;
    unsigned channels, rate, bits;
  } cases[] = {
      {"24-bit", 1, 8000, 24}, {"three channels", 3, 8000, 16}, {"rate 50", 1, 50, 8}, {"rate 250000", 1, 250000, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Buffer(Riff(FormatChunk(1, c.channels, c.rate, c.bits) + Chunk("data", std::string(12, 'x')))));
  }
  // Two channels of 8 bits need a block alignment of 2, not 1.
  WAVEFORMATEX inconsistent{1, 2, 8000, 16000, 1, 8, 0};
  std::vector<std::uint8_t> bytes(8);
  EXPECT_FALSE(SoundBuffer::Create(inconsistent, bytes)) << "block size must match";
  EXPECT_FALSE(Buffer(Wave16(2, 8000, {})));
  // Two bytes are less than one 4-byte frame of 16-bit stereo.
  EXPECT_FALSE(Buffer(Riff(FormatChunk(1, 2, 8000, 16) + Chunk("data", "ab")))) << "no whole frame";
}

}  // namespace
