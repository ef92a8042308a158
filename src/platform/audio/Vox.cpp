#include "platform/audio/Vox.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/FileRead.h"

namespace platform::audio {

namespace {

// No tune of a game comes near this; it bounds what a damaged file can make us hold.
constexpr std::size_t kMaxOggFileBytes = 64u << 20;
constexpr int kBlockFrames = 4096;
// Gaps in a damaged stream are skipped, but not without end.
constexpr int kMaxHoles = 64;

bool PlayableRate(long rate) { return rate >= 1000 && rate <= 192000; }

}  // namespace

// An open vorbisfile stream over the file's bytes in memory, read from the
// start without seeking: a cut or damaged file plays as far as it can be
// decoded, and a loop opens the bytes again rather than seek back.
struct VoxObject::Decoder {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::size_t at = 0;
  OggVorbis_File file{};
  bool open = false;

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  explicit Decoder(std::shared_ptr<const std::vector<std::uint8_t>> data) : bytes(std::move(data)) {
    const ov_callbacks callbacks{Read, nullptr, nullptr, nullptr};
    open = ov_open_callbacks(this, &file, nullptr, 0, callbacks) == 0;
  }
  ~Decoder() {
    if (open) ov_clear(&file);
  }

  static size_t Read(void* out, size_t size, size_t count, void* source) {
    auto* self = static_cast<Decoder*>(source);
    const std::size_t wanted = size * count, left = self->bytes->size() - self->at;
    const std::size_t taken = std::min(wanted, left);
    if (taken != 0) std::memcpy(out, self->bytes->data() + self->at, taken);
    self->at += taken;
    return size ? taken / size : 0;
  }
};

namespace {

// Walks the file's Ogg pages by their checksums: what is wrong with a file
// that opens (damaged pages, or an end cut off), empty when nothing is.
// Bytes after the page that ends the stream are not looked at.
std::string PageProblem(const std::vector<std::uint8_t>& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  std::size_t at = 0, pagesEnd = 0;
  std::optional<std::size_t> damagedAt;
  bool ended = false;
  ogg_page page;
  for (long step; (step = ogg_sync_pageseek(&sync, &page)) != 0;) {
    if (step < 0) {
      if (!damagedAt) damagedAt = at;
      at += static_cast<std::size_t>(-step);
      continue;
    }
    at += static_cast<std::size_t>(step);
    pagesEnd = at;
    ended = ogg_page_eos(&page) != 0;
  }
  ogg_sync_clear(&sync);
  if (damagedAt && *damagedAt < pagesEnd) return "damaged at byte " + std::to_string(*damagedAt);
  if (!ended) return "cut short after byte " + std::to_string(pagesEnd);
  return {};
}

}  // namespace

VoxObject::VoxObject() { TheMixer().Attach(this); }

VoxObject::~VoxObject() {
  // Deleted while it plays (music switched off), the tune fades out as a stopped one does.
  TheMixer().Detach(this, [this] {
    std::lock_guard lock(m_mutex);
    FadeOut();
    return std::vector<float>(m_tail.begin() + static_cast<std::ptrdiff_t>(m_tailAt), m_tail.end());
  });
}

bool VoxObject::Load(std::string_view storedPath, std::string& problem) {
  ReadFailure failure;
  auto bytes = ReadWholeFile(storedPath, kMaxOggFileBytes, failure);
  if (!bytes) {
    problem = ReaderTells(failure) ? ReadFailureText(failure) : "";
    return false;
  }
  return LoadFromMemory(std::move(*bytes), problem);
}

bool VoxObject::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string& problem) {
  Release();
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  auto decoder = std::make_unique<Decoder>(shared);
  if (!decoder->open) {
    problem = "not an Ogg Vorbis file";
    return false;
  }
  const vorbis_info* info = ov_info(&decoder->file, -1);
  if (!info || info->channels < 1 || !PlayableRate(info->rate)) {
    problem = "unsupported channel count or rate";
    return false;
  }
  problem = PageProblem(*shared);
  if (!problem.empty()) problem += "; it plays as far as it can be decoded";
  std::lock_guard lock(m_mutex);
  m_block = {std::min(info->channels, 2), static_cast<int>(info->rate), 0, {}};
  m_voice.SetRate(m_block.rate);
  m_voice.Seek(0);
  m_decoder = std::move(decoder);
  return true;
}

void VoxObject::Play() {
  std::lock_guard lock(m_mutex);
  m_playing = m_decoder != nullptr;
}

void VoxObject::Stop() {
  std::lock_guard lock(m_mutex);
  FadeOut();
}

void VoxObject::Release() {
  std::lock_guard lock(m_mutex);
  FadeOut();
  m_decoder.reset();
  m_block.samples.clear();
  m_voice.Seek(0);
}

void VoxObject::SetLoop(int count) {
  std::lock_guard lock(m_mutex);
  m_loops = std::max(count, 0);
}

bool VoxObject::IsPlaying() const {
  std::lock_guard lock(m_mutex);
  return m_playing;
}

bool VoxObject::Rewind() {
  if (m_loops == 0) return false;
  m_decoder = std::make_unique<Decoder>(m_decoder->bytes);
  if (!m_decoder->open) return false;
  if (m_loops != kEndless) --m_loops;
  return true;
}

bool VoxObject::DecodeBlock() {
  bool rewound = false;
  for (int holes = 0; holes < kMaxHoles;) {
    float** pcm = nullptr;
    int section = 0;
    const long frames = ov_read_float(&m_decoder->file, &pcm, kBlockFrames, &section);
    if (frames == OV_HOLE) {
      ++holes;
      continue;
    }
    if (frames < 0) return false;
    if (frames == 0) {
      // The end: round again while repeats remain, unless a pass holds nothing.
      if (rewound || !Rewind()) return false;
      rewound = true;
      continue;
    }
    // A change of layout in a chained file is played in the first link's
    // layout, but each link at its own rate.
    const vorbis_info* link = ov_info(&m_decoder->file, -1);
    if (link->rate != m_block.rate && PlayableRate(link->rate)) {
      m_block.rate = static_cast<int>(link->rate);
      m_voice.SetRate(m_block.rate);
    }
    KeepLastFrameBefore(pcm, frames, std::min(link->channels, m_block.channels));
    return true;
  }
  return false;
}

void VoxObject::KeepLastFrameBefore(float** pcm, long frames, int channels) {
  const std::int64_t held = std::min<std::int64_t>(m_block.Frames(), 1);
  m_voice.Rebase(m_block.Frames() - held);
  m_block.samples.erase(m_block.samples.begin(), m_block.samples.end() - held * m_block.channels);
  for (long i = 0; i < frames; ++i) {
    for (int c = 0; c < m_block.channels; ++c) {
      float sample = std::clamp(pcm[std::min(c, channels - 1)][i], -1.0f, 1.0f);
      m_block.samples.push_back(static_cast<std::int16_t>(std::lrint(sample * 32767.0f)));
    }
  }
}

void VoxObject::MixTune(float* out, int frames) {
  using AtEnd = Resampler::AtEnd;
  int done = 0;
  while (m_playing && done < frames) {
    done += m_voice.MixInto(m_block, out + done * kMixChannels, frames - done, 1.0f, AtEnd::kAwaitMore);
    if (done == frames || DecodeBlock()) continue;
    done += m_voice.MixInto(m_block, out + done * kMixChannels, frames - done, 1.0f, AtEnd::kStop);
    m_playing = false;
  }
}

void VoxObject::FadeOut() {
  if (!m_playing) return;
  std::vector<float> fade(kStopRampFrames * kMixChannels, 0.0f);
  MixTune(fade.data(), kStopRampFrames);
  m_playing = false;
  // A fade still going on goes on under this one.
  m_tail.erase(m_tail.begin(), m_tail.begin() + static_cast<std::ptrdiff_t>(m_tailAt));
  m_tailAt = 0;
  m_tail.resize(std::max(m_tail.size(), fade.size()), 0.0f);
  platform::audio::FadeOut(fade);
  for (std::size_t i = 0; i < fade.size(); ++i) m_tail[i] += fade[i];
}

void VoxObject::MixTail(float* out, int frames) {
  const std::size_t count = std::min(m_tail.size() - m_tailAt, static_cast<std::size_t>(frames) * kMixChannels);
  for (std::size_t i = 0; i < count; ++i) out[i] += m_tail[m_tailAt + i];
  m_tailAt += count;
  if (m_tailAt == m_tail.size()) {
    m_tail.clear();
    m_tailAt = 0;
  }
}

void VoxObject::MixInto(float* out, int frames) {
  std::lock_guard lock(m_mutex);
  MixTail(out, frames);
  MixTune(out, frames);
}

std::unique_ptr<VoxObject> CreateVox() { return std::make_unique<VoxObject>(); }

}  // namespace platform::audio
