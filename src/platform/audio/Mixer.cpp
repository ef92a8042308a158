/*
 * Mixes every attached source into one stereo float buffer and turns it into 16-bit frames.
 * Attach, Detach and Render all hold the same mutex, so once Detach returns, the render thread
 * never mixes that source again. A source detached with a last stretch leaves it queued as a
 * play-out, which Render adds after the live sources until the stretch is used up. The file also
 * holds the helpers that sources share: a linear fade, a decibel-to-gain conversion and a 32.32
 * fixed-point resampler.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

void Mixer::Attach(MixSource* source) {
  std::lock_guard lock(m_mutex);
  m_sources.push_back(source);
}

void Mixer::Detach(MixSource* source) {
  std::lock_guard lock(m_mutex);
  std::erase(m_sources, source);
}

void Mixer::Detach(MixSource* source, const std::function<std::vector<float>()>& lastFrames) {
  std::lock_guard lock(m_mutex);
  std::erase(m_sources, source);
  if (std::vector<float> samples = lastFrames(); !samples.empty()) m_playOuts.push_back({std::move(samples)});
}

void Mixer::Render(std::span<std::int16_t> interleaved) {
  std::lock_guard lock(m_mutex);
  const int frames = static_cast<int>(interleaved.size() / kMixChannels);
  m_scratch.assign(interleaved.size(), 0.0f);
  for (MixSource* source : m_sources) source->MixInto(m_scratch.data(), frames);
  for (PlayOut& playOut : m_playOuts) {
    // A play-out longer than one render goes on from `at` in the next call, so a 5 ms stretch
    // spans several short renders.
    const std::size_t count = std::min(playOut.samples.size() - playOut.at, m_scratch.size());
    for (std::size_t i = 0; i < count; ++i) m_scratch[i] += playOut.samples[playOut.at + i];
    playOut.at += count;
  }
  std::erase_if(m_playOuts, [](const PlayOut& playOut) { return playOut.at == playOut.samples.size(); });
  for (size_t i = 0; i < interleaved.size(); ++i) {
    // Full scale 1.0 gives 32768, which the clamp cuts to 32767; mixed sources that sum past full
    // scale clip rather than wrap.
    float scaled = std::nearbyint(m_scratch[i] * 32768.0f);
    interleaved[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
  }
}

bool Mixer::PlayingOut() {
  std::lock_guard lock(m_mutex);
  return !m_playOuts.empty();
}

Mixer& TheMixer() {
  // Never destroyed: sounds held by other statics detach from it at exit.
  static Mixer& mixer = *new Mixer;
  return mixer;
}

void FadeOut(std::span<float> interleaved) {
  const std::size_t frames = interleaved.size() / kMixChannels;
  for (std::size_t i = 0; i < frames; ++i) {
    // Over 4 frames the gains are 3/4, 1/2, 1/4 and 0, so the last frame is always silent.
    const float gain = static_cast<float>(frames - 1 - i) / static_cast<float>(frames);
    for (int c = 0; c < kMixChannels; ++c) interleaved[i * kMixChannels + c] *= gain;
  }
}

float VolumeToGain(LONG hundredthsOfDb) {
  // At -2000 the gain is 10^-1, or 0.1; the floor returns exactly 0 rather than 10^-5.
  if (hundredthsOfDb <= -10000) return 0.0f;
  if (hundredthsOfDb >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

void Resampler::SetRate(int sourceRate) {
  // A 22050 Hz source gives a step of 0.5 << 32, so each output frame moves half a source frame.
  m_step = (static_cast<std::uint64_t>(sourceRate) << 32) / static_cast<std::uint64_t>(kMixRate);
}

int Resampler::MixInto(const PcmSamples& pcm, float* out, int frames, float gain, AtEnd atEnd) {
  const std::int64_t total = pcm.Frames();
  if (total == 0) return 0;
  const int channels = pcm.channels;
  const float scale = gain / 32768.0f;
  for (int i = 0; i < frames; ++i) {
    std::int64_t frame = Frame();
    // This stops one frame short, so `next` always exists once later samples are appended.
    if (atEnd == AtEnd::kAwaitMore && frame + 1 >= total) return i;
    if (frame >= total) {
      if (atEnd != AtEnd::kWrap) return i;
      frame %= total;
      // Only the whole-frame part wraps; the fraction is kept, so a looping voice does not jump in
      // phase.
      m_position = (static_cast<std::uint64_t>(frame) << 32) | (m_position & 0xFFFFFFFFu);
    }
    // At the last frame, a wrapping voice interpolates towards frame 0; otherwise it repeats the
    // last frame.
    std::int64_t next = frame + 1 < total ? frame + 1 : (atEnd == AtEnd::kWrap ? 0 : frame);
    float fraction = static_cast<float>(m_position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    for (int c = 0; c < kMixChannels; ++c) {
      // A mono source feeds both output channels.
      int channel = std::min(c, channels - 1);
      float a = pcm.samples[static_cast<size_t>(frame * channels + channel)];
      float b = pcm.samples[static_cast<size_t>(next * channels + channel)];
      out[i * kMixChannels + c] += (a + (b - a) * fraction) * scale;
    }
    m_position += m_step;
  }
  return frames;
}

}  // namespace platform::audio
