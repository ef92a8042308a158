#pragma once
// The ogg player objects the music manager drives, over libvorbisfile: each
// loads one Ogg Vorbis file, plays it into the mixer a given number of times
// (or without end) and stops. The file is read whole and decoded as it plays.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/Mixer.h"

namespace platform::audio {

class VoxObject final : public MixSource {
 public:
  // How often a tune repeats after its first pass; this many means without end.
  static constexpr int kEndless = 0x7FFFFFFF;

  // A stop fades the tune out over this many frames.
  static constexpr int kStopRampFrames = kStopFadeFrames;

  VoxObject();
  ~VoxObject() override;
  VoxObject(const VoxObject&) = delete;
  VoxObject& operator=(const VoxObject&) = delete;

  // Loads the file at a stored path; false (with the reason, empty when the
  // file cannot be opened) when it is not a playable Ogg Vorbis file. A file
  // that loads but is cut short or damaged comes with what is wrong with it.
  bool Load(std::string_view storedPath, std::string& problem);
  bool LoadFromMemory(std::vector<std::uint8_t> bytes, std::string& problem);
  void Play();
  // Stops at once; what plays on is the fade to silence, which a tune loaded
  // and played meanwhile does not cut.
  void Stop();
  // Drops the loaded file (stopping it first).
  void Release();
  void SetLoop(int count);
  bool IsPlaying() const;

  void MixInto(float* out, int frames) override;

 private:
  struct Decoder;
  // Decodes the next block, going round to the start while repeats remain.
  bool DecodeBlock();
  // Opens the file again from its start for the next pass, if one is left.
  bool Rewind();
  // The decoded frames become the block, after the last frame of the one
  // before, so the voice interpolates from one block into the next.
  void KeepLastFrameBefore(float** pcm, long frames, int channels);
  // Adds the next frames of the tune while it plays.
  void MixTune(float* out, int frames);
  // Takes the tune's next frames, faded to silence, into the tail and stops it.
  void FadeOut();
  void MixTail(float* out, int frames);

  mutable std::mutex m_mutex;
  std::unique_ptr<Decoder> m_decoder;
  PcmSamples m_block;
  Resampler m_voice;
  bool m_playing = false;
  int m_loops = 0;
  std::vector<float> m_tail;  // interleaved frames of a stopped tune's fade still to mix
  std::size_t m_tailAt = 0;
};

std::unique_ptr<VoxObject> CreateVox();

}  // namespace platform::audio
