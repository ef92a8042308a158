/*
 * Loads wave files into sound buffers and plays them, each sound holding one or more copies of its
 * buffer. DS_Init opens the audio output and sets the running flag. Until then, and after
 * DS_UnInit clears the state, play and volume calls do nothing and the loading calls return true
 * without loading. DS_LoadSounds remembers the sound and definition tables and hands each sound
 * not yet loaded to DS_CreateSound. That reads the file once into copy 0 and duplicates it for the
 * other copies, which DS_Play then uses in turn. DS_UnInit frees whatever the remembered table
 * holds before it closes the output.
 */
#include "library/sound/Sound.h"

#include <algorithm>
#include <functional>

#include "library/util/Log.h"
#include "library/util/Text.h"
#include "platform/FileRead.h"
#include "platform/Harness.h"
#include "platform/Trace.h"
#include "platform/audio/AudioOutput.h"

using platform::audio::SoundBuffer;

// The global sound table; DS_PlayCursorSe plays from it by index.
cCheckedVector<SOUNDDATA> SoundList;
cCheckedVector<SOUNDDEFDATA> SoundDefList;

namespace {

// No sound file of a game comes near this; it bounds what a damaged file can make us allocate.
constexpr std::size_t kMaxWaveFileBytes = 64u << 20;

// Holds the running flag that every call checks, and the tables last given to DS_LoadSounds;
// DS_UnInit frees their sounds, and tracing uses them to name a sound by its index.
struct DirectSoundState {
  bool running = false;
  HWND window = nullptr;
  cCheckedVector<SOUNDDATA>* sounds = nullptr;
  cCheckedVector<SOUNDDEFDATA>* definitions = nullptr;
} ds;

// The format must hold one %s; the file name fills it, and the line goes to the second log.
void EcLogFile(const std::string& format, const std::string& file) {
  std::string text;
  StrFormat(text, format.c_str(), file.c_str());
  EcLogStr(text);
}

// Gives null when sound is not running or the copy number is outside the loaded buffers; an
// unloaded sound has no buffers, so every copy number gives null for it.
SoundBuffer* CopyOf(SOUNDDATA& sound, int copy) {
  if (!ds.running || copy < 0 || copy >= static_cast<int>(sound.buffers.size())) return nullptr;
  return sound.buffers[static_cast<size_t>(copy)].get();
}

// The sound's index in the remembered sound table, -1 when it is not in it.
long IndexInTable(const SOUNDDATA& sound) {
  if (!ds.sounds) return -1;
  const SOUNDDATA* first = ds.sounds->data();
  const SOUNDDATA* end = first + ds.sounds->size();
  // The library's comparison functors give a total order for any two pointers, while the built-in
  // comparison of pointers that are not into the same array is unspecified.
  const bool inside = std::greater_equal<>{}(&sound, first) && std::less<>{}(&sound, end);
  return inside ? &sound - first : -1;
}

}  // namespace

cCheckedVector<SOUNDDEFDATA> MakeSoundDefList(std::span<const std::string> systemSoundFiles,
                                              std::span<const std::string> databaseSoundFiles) {
  // Entry 0 of the database list is skipped: 4 names give 3 definitions, stored at
  // kDatabaseSoundBase + 1 to kDatabaseSoundBase + 3.
  const size_t databaseCount = databaseSoundFiles.empty() ? 0 : databaseSoundFiles.size() - 1;
  cCheckedVector<SOUNDDEFDATA> definitions(kSystemSoundCount + databaseCount);
  for (size_t i = 0; i < kSystemSoundCount && i < systemSoundFiles.size(); ++i)
    definitions[i].file = systemSoundFiles[i];
  for (size_t k = 1; k <= databaseCount; ++k) definitions[kDatabaseSoundBase + k].file = databaseSoundFiles[k];
  return definitions;
}

bool DS_Init(HWND window, int, int, int) {
  if (platform::FailureInjected("sound")) {
    EcLogStr("DIRECTSOUNDCREATE_ERR!");
    return false;
  }
  // The output always mixes at its own rate in 16-bit stereo, as current
  // systems do whatever format the primary buffer asks for.
  platform::audio::OutputState output = platform::audio::OpenOutput();
  // A missing device still lets sound start running; only a headless harness keeps this line out
  // of the report.
  if (!output.device && !platform::Harness().headless)
    ReportLog("No audio device (%s): sound effects and music play silently", output.reason.c_str());
  ds.running = true;
  ds.window = window;
  ds.sounds = nullptr;
  ds.definitions = nullptr;
  return true;
}

void DS_UnInit() {
  if (ds.sounds) {
    for (SOUNDDATA& sound : *ds.sounds) DS_FreeSound(sound);
  }
  platform::audio::CloseOutput();
  ds = {};
}

int DS_LoadSounds(cCheckedVector<SOUNDDATA>& sounds, cCheckedVector<SOUNDDEFDATA>& definitions, int masterVolume) {
  ds.sounds = &sounds;
  ds.definitions = &definitions;
  for (int i = 0; i < static_cast<int>(sounds.size()); ++i) {
    SOUNDDATA& sound = sounds.VecAt(i);
    // A sound that already has buffers is kept, so a second call loads only the sounds still
    // missing.
    if (!sound.buffers.empty()) continue;
    const SOUNDDEFDATA& definition = definitions.VecAt(i);
    // A nonzero master volume replaces each definition's own volume; a sound that fails to load
    // stays unloaded, and the result is 1 all the same.
    DS_CreateSound(sound, definition.file, definition.copies, masterVolume != 0 ? masterVolume : definition.volume);
  }
  return 1;
}

bool DS_CreateSound(SOUNDDATA& sound, const std::string& file, int copies, int volume) {
  if (!ds.running) return true;
  // Any earlier buffers are released and every field reset, so next starts again at copy 0.
  DS_FreeSound(sound);
  sound = SOUNDDATA{};
  // A definition asking for no copy still gets the one buffer the file makes.
  copies = std::max(copies, 1);
  sound.buffers.resize(static_cast<size_t>(copies));
  bool made = DS_LoadWaveBuffer(sound.buffers[0], file);
  // Each further copy is duplicated from copy 0, and the loop stops at the first failure.
  for (int i = 1; made && i < copies; ++i) {
    made = DS_DuplicateBuffer(sound.buffers[static_cast<size_t>(i)], *sound.buffers[0]);
    if (!made) {
      static const std::string message = Sjis("%sのメモリ共用バッファの生成失敗！");
      EcLogFile(message, file);
    }
  }
  if (!made) {
    // Nothing half made stays behind: the sound is simply not loaded.
    sound.buffers.clear();
    return false;
  }
  // count is at least 1 here, which the modulo in DS_Play relies on.
  sound.count = copies;
  sound.name = file;
  // Volume 0 leaves the buffers at their created volume; any other value is set, not added, on
  // every copy.
  if (volume != 0) {
    for (int j = 0; j < copies; ++j) DS_SetVolume(sound, j, volume, 0);
  }
  return true;
}

void DS_FreeSound(SOUNDDATA& sound) {
  if (!ds.running || sound.buffers.empty()) return;
  // The duplicates are released last first, and copy 0, which they were made from, after them.
  for (size_t i = sound.buffers.size(); i-- > 1;) sound.buffers[i].reset();
  sound.buffers[0].reset();
  sound.buffers.clear();
}

bool DS_LoadWaveBuffer(std::unique_ptr<SoundBuffer>& slot, const std::string& file) {
  if (!ds.running) return true;
  WAVEFILEDATA wave;
  if (!LoadWaveFile(file, wave)) {
    static const std::string message = Sjis("%s読み込み失敗！");
    EcLogFile(message, file);
    return false;
  }
  slot = SoundBuffer::Create(wave.format, wave.data);
  // The wave data is released as soon as the buffer has been made from it, whether or not that
  // worked.
  FreeWaveFile(wave);
  if (!slot) {
    static const std::string message = Sjis("%s生成失敗！");
    EcLogFile(message, file);
    return false;
  }
  return true;
}

bool DS_DuplicateBuffer(std::unique_ptr<SoundBuffer>& slot, const SoundBuffer& source) {
  if (!ds.running) return true;
  slot = source.Duplicate();
  return slot != nullptr;
}

void DS_Play(SOUNDDATA& sound, DWORD flags) {
  if (platform::TraceOn()) platform::TraceLine("sound " + std::to_string(IndexInTable(sound)));
  // next picks the copy in turn: with 3 copies, successive plays use 0, 1, 2, 0.
  SoundBuffer* copy = CopyOf(sound, sound.next);
  if (!copy) return;
  // Stopping and rewinding restarts the copy from its beginning even when it is still sounding.
  copy->Stop();
  copy->SetCurrentPosition(0);
  copy->Play(flags);
  sound.next = (sound.next + 1) % sound.count;
}

int DS_SetVolume(SOUNDDATA& sound, int copy, int volume, int relative) {
  SoundBuffer* buffer = CopyOf(sound, copy);
  if (!buffer) return 0;
  // Relative 1 adds to the copy's current volume; any other value sets it outright. The clamped
  // value is returned, and 0 is also returned when there is no buffer.
  if (relative == 1) volume += buffer->GetVolume();
  volume = std::clamp(volume, platform::audio::DSBVOLUME_MIN, platform::audio::DSBVOLUME_MAX);
  buffer->SetVolume(volume);
  return volume;
}

int DS_GetVolume(SOUNDDATA& sound, int copy) {
  SoundBuffer* buffer = CopyOf(sound, copy);
  return buffer ? buffer->GetVolume() : 0;
}

void DS_PlayCursorSe(int input, int which, int soundIndex) {
  // Bits 0 and 1 of input sound when which has bit 0, and bits 2 and 3 when which has bit 1; input
  // 5 with which 3 plays the sound twice.
  if ((which & 1) && (input & 3)) DS_Play(SoundList.VecAt(soundIndex), 0);
  if ((which & 2) && (input & 12)) DS_Play(SoundList.VecAt(soundIndex), 0);
}

bool ParseWaveFile(std::span<const std::uint8_t> bytes, const std::string& name, WAVEFILEDATA& wave) {
  platform::audio::WaveImage image;
  platform::audio::FileError error;
  if (!platform::audio::ReadWave(bytes, image, error)) {
    ReportLog("WAVE %s: offset %zu: %s", name.c_str(), error.offset, error.reason.c_str());
    return false;
  }
  wave.format = image.format;
  wave.data.assign(image.samples.begin(), image.samples.end());
  return true;
}

bool LoadWaveFile(const std::string& file, WAVEFILEDATA& wave) {
  platform::ReadFailure failure;
  // A file over kMaxWaveFileBytes reads as a failure, and only failures that ReaderTells accepts
  // are written to the report.
  auto bytes = platform::ReadWholeFile(file, kMaxWaveFileBytes, failure);
  if (!bytes) {
    if (platform::ReaderTells(failure))
      ReportLog("WAVE %s: %s", file.c_str(), platform::ReadFailureText(failure).c_str());
    return false;
  }
  return ParseWaveFile(*bytes, file, wave);
}

// Assigning an empty vector releases the samples.
void FreeWaveFile(WAVEFILEDATA& wave) { wave.data = {}; }
