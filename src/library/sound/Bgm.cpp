/*
 * Plays background music one tune at a time: cVox holds one ogg player per channel,
 * cMidiChannelSet holds one MIDI player per channel, and cBgmPlayer maps numbered entries to file
 * names in caller-owned tables. Init must come first; it sets `on`, starts the ogg side and sizes
 * both channel sets and the entry types. SetBgmFile records each entry's file kind, and PlayBgm
 * uses that kind to pick ogg, MIDI or ogg then MIDI. Played or the failure path then stops the
 * other kind, because each side's Play stops only its own players.
 */
#include "library/sound/Bgm.h"

#include <algorithm>
#include <utility>

#include "library/util/Log.h"
#include "library/util/MesBox.h"
#include "library/util/Path.h"
#include "library/util/Text.h"
#include "platform/Harness.h"
#include "platform/Trace.h"

cBgmPlayer BgmPlayer;
std::array<std::string, 5> DefaultBgmOgg = {"bgm\\Title.ogg", "bgm\\WorldMap.ogg", "bgm\\Challenge.ogg",
                                            "bgm\\Option.ogg", "bgm\\Stage.ogg"};
std::array<std::string, 5> DefaultBgmMid = {"bgm\\Title.mid", "bgm\\WorldMap.mid", "bgm\\Challenge.mid",
                                            "bgm\\Option.mid", "bgm\\Stage.mid"};

int cVox::Init() {
  // The ogg player is part of the program; only an injected failure stops it.
  if (platform::FailureInjected("music")) {
    static const std::string message = Sjis("oggの初期化に失敗！");
    ErrMesBoxf("%s", message.c_str());
    return 0;
  }
  m_started = true;
  return 1;
}

// The old players are dropped, so m_playing is reset because its index would point into the
// discarded set; a negative n leaves no players.
int cVox::SetChannels(int n) {
  m_objects.clear();
  m_channels = std::max(n, 0);
  for (int i = 0; i < m_channels; ++i) m_objects.push_back(platform::audio::CreateVox());
  m_playing = -1;
  return 1;
}

// Stopping the playing channel first keeps at most one ogg playing; an empty path returns 0 before
// that, so the current tune keeps going.
int cVox::Play(int channel, const std::string& path, int loop) {
  if (path.empty()) return 0;
  Stop();
  platform::audio::VoxObject* vox = m_objects.VecAt(channel).get();
  if (!vox) return 0;
  vox->Release();
  std::string problem;
  const bool loaded = vox->Load(path, problem);
  // A damaged tune is played every time a scene asks for it, but told of once.
  if (!problem.empty() && m_reported.insert(path + '\n' + problem).second)
    ReportLog("Ogg %s: %s", path.c_str(), problem.c_str());
  if (!loaded) {
    m_playing = -1;
    return 0;
  }
  vox->SetLoop(loop ? platform::audio::VoxObject::kEndless : 0);
  vox->Play();
  m_playing = channel;
  return 1;
}

void cVox::Stop() {
  if (m_playing < 0) return;
  if (auto& vox = m_objects.VecAt(m_playing)) vox->Stop();
  m_playing = -1;
}

// Returns 1 only on the first call after a successful Init, since the exchange clears the flag.
int cVox::UnInit() {
  m_objects.clear();
  m_playing = -1;
  return std::exchange(m_started, false) ? 1 : 0;
}

void cMidiChannelSet::StopAll(int pause) {
  for (auto& player : m_players)
    if (player) player->Stop(pause);
}

void cMidiChannelSet::DeleteAll() {
  for (auto& player : m_players) player.reset();
}

// Players are paused, then destroyed, before the new one is made; only a lowercase "mid" extension
// passes the check.
int cMidiChannelSet::Play(int channel, const std::string& path, int loop) {
  StopAll(1);
  DeleteAll();
  std::string extension;
  if (!GetExtensionStr(extension, path) || extension != "mid") return 0;
  auto& slot = m_players.VecAt(channel);
  slot = std::make_unique<cMidiPlayer>(path);
  // An empty image means the file failed to load or check; the player stays in its slot unplayed.
  if (slot->Image().empty()) return 0;
  slot->Play(loop);
  return 1;
}

int cBgmPlayer::Init(int channels, std::span<std::string> oggNames, std::span<std::string> midiNames, int entries) {
  on = 1;
  m_midi.Clear();
  if (!m_Vox.Init()) {
    static const std::string message = Sjis("m_Vox.Init失敗！");
    EcLogStr(message);
    on = 0;
    return 0;
  }
  SetChannels(channels);
  // Tables shorter than the entry count are only used as far as they go.
  const size_t count = std::min({static_cast<size_t>(std::max(entries, 0)), oggNames.size(), midiNames.size()});
  m_oggNames = oggNames.first(count);
  m_midiNames = midiNames.first(count);
  m_entryTypes.assign(count, BGMTYPE_NONE);
  return 1;
}

int cBgmPlayer::SetChannels(int n) {
  m_midi.Clear();
  m_midi.Resize(n);
  m_channelTypes.assign(static_cast<size_t>(std::max(n, 0)), 0);
  m_Vox.SetChannels(n);
  return 1;
}

bool cBgmPlayer::ValidEntry(int entry) const {
  m_entryTypes.VecAt(entry);
  return entry >= 0 && entry < static_cast<int>(m_entryTypes.size());
}

int cBgmPlayer::SetBgmFile(int entry, const std::string& path) {
  // While off, the request is accepted without recording anything.
  if (!on) return 1;
  if (!ValidEntry(entry)) return 0;
  std::string& ogg = m_oggNames[static_cast<size_t>(entry)];
  std::string& midi = m_midiNames[static_cast<size_t>(entry)];
  int& type = m_entryTypes.VecAt(entry);
  std::string extension;
  // With no extension the entry keeps no names, so PlayBgm finds nothing to play for it.
  if (!GetExtensionStr(extension, path)) {
    ogg.clear();
    midi.clear();
    type = BGMTYPE_NONE;
    return 0;
  }
  // The MIDI name is rewritten with a lowercase "mid" extension so that cMidiChannelSet::Play
  // accepts it; the ogg name is left, but type MID keeps PlayBgm from trying it.
  if (extension == "mid" || extension == "MID") {
    ChangeExtensionStr(midi, path, "mid");
    type = BGMTYPE_MID;
    return 1;
  }
  if (extension == "ogg" || extension == "OGG") {
    ogg = path;
    type = BGMTYPE_OGG;
    return 1;
  }
  // Both names get the path and the type stays NONE, so PlayBgm tries it as ogg first; the result
  // is still 0.
  ogg = path;
  midi = path;
  type = BGMTYPE_NONE;
  return 0;
}

int cBgmPlayer::Played(int channel, int type, const std::string& path, int entry, int loop) {
  m_channelTypes.VecAt(channel) = type;
  if (type == BGMTYPE_OGG) m_midi.StopAll(0);
  if (type == BGMTYPE_MID) m_Vox.Stop();
  if (platform::TraceOn()) {
    std::string line;
    StrFormat(line, "music play %d loop %d %s %s", entry, loop, type == BGMTYPE_OGG ? "ogg" : "mid", path.c_str());
    platform::TraceLine(line);
  }
  return 1;
}

int cBgmPlayer::PlayBgm(int channel, int entry, int loop, int force) {
  // Asking again for the current entry without force returns 1 and leaves the tune running.
  if (!on || (entry == m_current && !force)) return 1;
  m_current = entry;
  if (ValidEntry(entry)) {
    const int type = m_entryTypes.VecAt(entry);
    const std::string& ogg = m_oggNames[static_cast<size_t>(entry)];
    const std::string& midi = m_midiNames[static_cast<size_t>(entry)];
    // Type NONE tries ogg and then MIDI; OGG tries only ogg; MID tries only MIDI.
    if (type != BGMTYPE_MID && m_Vox.Play(channel, ogg, loop)) return Played(channel, BGMTYPE_OGG, ogg, entry, loop);
    if (type != BGMTYPE_OGG && m_midi.Play(channel, midi, loop)) return Played(channel, BGMTYPE_MID, midi, entry, loop);
  }
  m_channelTypes.VecAt(channel) = 0;
  // Clearing the current entry lets the same request try again instead of being skipped.
  m_current = -1;
  m_Vox.Stop();
  m_midi.StopAll(0);
  if (platform::TraceOn()) {
    std::string line;
    StrFormat(line, "music play %d loop %d none", entry, loop);
    platform::TraceLine(line);
  }
  return 0;
}

// m_current is kept, so restarting the same entry after a stop needs force.
void cBgmPlayer::StopBgm() {
  if (!on) return;
  m_midi.StopAll(0);
  m_Vox.Stop();
  platform::TraceLine("music stop");
}

// The destructor calls this; the `on` guard makes a second call do nothing. The name tables and
// entry types are kept.
void cBgmPlayer::UnInit() {
  if (!on) return;
  m_Vox.UnInit();
  m_midi.Clear();
  on = 0;
}
