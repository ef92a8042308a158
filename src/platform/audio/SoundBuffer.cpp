/*
 * Decodes 8- or 16-bit PCM once into shared 16-bit samples that every duplicate reads. Each buffer
 * attaches itself to the mixer for its whole life and detaches in its destructor. Play, Stop,
 * seeking and volume changes take the mixer's lock, so they never change state while MixInto runs.
 * MixInto runs with that lock already held.
 */
#include "platform/audio/SoundBuffer.h"

namespace platform::audio {
namespace {

bool Playable(const WAVEFORMATEX& f) {
  // The block alignment must match the format exactly, for example 4 bytes for 16-bit stereo.
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 200000 &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

std::shared_ptr<const PcmSamples> Decode(const WAVEFORMATEX& f, std::span<const std::uint8_t> bytes) {
  auto pcm = std::make_shared<PcmSamples>();
  pcm->channels = f.nChannels;
  pcm->rate = static_cast<int>(f.nSamplesPerSec);
  pcm->bytesPerFrame = f.nBlockAlign;
  const size_t frames = bytes.size() / f.nBlockAlign;
  const size_t count = frames * f.nChannels;
  pcm->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Unsigned 8-bit samples are centred on 128, so 0 becomes -32768 and 255 becomes 32512. 16-bit
    // samples are read little-endian.
    pcm->samples[i] = f.wBitsPerSample == 8 ? static_cast<std::int16_t>((bytes[i] - 128) * 256)
                                            : static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return pcm;
}

}  // namespace

std::unique_ptr<SoundBuffer> SoundBuffer::Create(const WAVEFORMATEX& format, std::span<const std::uint8_t> bytes,
                                                 Mixer& mixer) {
  // Fewer bytes than one frame, or an unplayable format, yields null.
  if (!Playable(format) || bytes.size() < format.nBlockAlign) return nullptr;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(mixer, Decode(format, bytes)));
}

SoundBuffer::SoundBuffer(Mixer& mixer, std::shared_ptr<const PcmSamples> pcm) : m_mixer(mixer), m_pcm(std::move(pcm)) {
  m_voice.SetRate(m_pcm->rate);
  m_mixer.Attach(this);
}

SoundBuffer::~SoundBuffer() { m_mixer.Detach(this); }

std::unique_ptr<SoundBuffer> SoundBuffer::Duplicate() const {
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(m_mixer, m_pcm));
}

void SoundBuffer::Play(DWORD flags) {
  auto lock = m_mixer.Lock();
  m_playing = true;
  m_looping = (flags & DSBPLAY_LOOPING) != 0;
}

void SoundBuffer::Stop() {
  auto lock = m_mixer.Lock();
  m_playing = false;
}

void SoundBuffer::SetCurrentPosition(DWORD byteOffset) {
  auto lock = m_mixer.Lock();
  // With 4 bytes per frame, an offset of 1000 seeks to frame 250. Seeking past the end clamps to
  // the end, so the next mix stops at once.
  m_voice.Seek(std::min<std::int64_t>(byteOffset / m_pcm->bytesPerFrame, m_pcm->Frames()));
}

bool SoundBuffer::SetVolume(LONG volume) {
  // An out-of-range volume is refused and leaves the current volume unchanged.
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return false;
  float gain = VolumeToGain(volume);
  auto lock = m_mixer.Lock();
  m_volume = volume;
  m_gain = gain;
  return true;
}

LONG SoundBuffer::GetVolume() const {
  auto lock = m_mixer.Lock();
  return m_volume;
}

bool SoundBuffer::IsPlaying() const {
  auto lock = m_mixer.Lock();
  return m_playing;
}

void SoundBuffer::MixInto(float* out, int frames) {
  // No lock is taken here because the mixer already holds its own.
  if (!m_playing) return;
  const auto atEnd = m_looping ? Resampler::AtEnd::kWrap : Resampler::AtEnd::kStop;
  // A short count means a non-looping voice reached its end.
  if (m_voice.MixInto(*m_pcm, out, frames, m_gain, atEnd) < frames) m_playing = false;
}

}  // namespace platform::audio
