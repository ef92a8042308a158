/*
 * Records each frame's direction and button words as two run-length streams, plays them back
 * through cursors, and moves replays to and from files together with the stage and the play
 * record. RecordReplayFrame extends or opens a run in each stream. PlayReplayFrame walks the
 * streams with index and position cursors that RewindReplay sets back to the start. A load parses
 * everything into a heap-held ReplayParts through ReadReplay and copies into the caller's objects
 * only after the loader reports success, so a failed load leaves them untouched. DefaultReplayName
 * proposes a free file name for the save dialog, shortening the stage part of the name when
 * needed.
 */
#include "stage/Replay.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "gamedata/SaveData.h"
#include "library/util/Path.h"
#include "library/util/Sjis.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"
#include "platform/TextCodec.h"
#include "records/StageData.h"

// Both start null, and CheckReplaySaveKeys refuses a save from a null replay just as it does from
// an empty one.
cReplayData* ReplayData = nullptr;
cReplayData* ReplayDataPrev = nullptr;

namespace {

// Replay files from this version on carry the play record of the attempt's
// start, and their stage ends with its end mark.
constexpr int kRecordSinceVersion = 173;

template <typename T>
void ReadList(cRecordReader& in, cCheckedVector<T>& list, const char* what) {
  // The list is sized from the count and filled by one raw byte copy, so T must be a plain type
  // whose memory layout is its file layout.
  const std::uint32_t count = in.ReadCount(sizeof(T), what);
  // assign drops any earlier content, so a reused record keeps no stale entries.
  list.assign(count, T{});
  if (count) in.ReadBytes(list.data(), count * sizeof(T));
}

template <typename T>
void WriteList(cRecordWriter& out, const cCheckedVector<T>& list) {
  // Mirrors ReadList: the count, then the raw bytes, with only the count written for an empty
  // list.
  out.WriteCount(list.size());
  if (!list.empty()) out.WriteBytes(list.data(), list.size() * sizeof(T));
}

void CheckRuns(cRecordReader& in, const cCheckedVector<std::uint32_t>& runs, std::size_t words, const char* what) {
  // Each word needs exactly one run length: three direction words with two runs fail, and so does
  // any run of 0, which AppendRun never produces because every run starts at 1.
  if (runs.size() != words) in.FailF("%zu %s run lengths for %zu words", runs.size(), what, words);
  for (std::uint32_t run : runs)
    if (run == 0) in.FailF("a %s run of no frames", what);
}

// One stream: the word of every run and how many frames each run lasts.
void AppendRun(cCheckedVector<WORD>& words, cCheckedVector<std::uint32_t>& runs, WORD word) {
  // Repeating words lengthen the last run, so A, A, B gives words [A, B] and runs [2, 1]; a run
  // already at UINT32_MAX starts a new run with the same word instead of wrapping.
  if (!words.empty() && words.back() == word && runs.back() < UINT32_MAX) {
    ++runs.back();
    return;
  }
  words.push_back(word);
  runs.push_back(1);
}

WORD NextWord(const cCheckedVector<WORD>& words, const cCheckedVector<std::uint32_t>& runs, int& index,
              std::uint32_t& position) {
  const WORD word = words.VecAt(index);
  // position counts the frames already played from the current run; with runs [2, 1] the calls
  // return A (position 1), A (index 1, position 0), then B (index 2). The caller checks index
  // against the word count before calling.
  if (++position >= runs.VecAt(index)) {
    position = 0;
    ++index;
  }
  return word;
}

// The whole file's content, read apart from what the program plays.
struct ReplayParts {
  cStageData stage;
  cReplayData replay;
  cSaveData record;
  // The file ended right after a whole stage: a stage file, not a replay.
  bool stageOnly = false;
};

void ReadReplay(cRecordReader& in, ReplayParts& parts, const cLoadContext& ctx) {
  parts.stage.Load(in, ctx);
  if (in.Version() >= kRecordSinceVersion) {
    std::uint32_t mark = 0;
    // The end mark is read back as the last four bytes the stage load consumed, and memcpy copes
    // with any alignment of the buffer.
    std::memcpy(&mark, in.Data() + in.Offset() - sizeof mark, sizeof mark);
    if (mark != STAGE_END_MARK) in.FailF("the stage ends with %u instead of its end mark", mark);
  }
  if (in.Remaining() == 0) {
    // The flag is set before Fail, so the caller can report a stage file however Fail ends the
    // read.
    parts.stageOnly = true;
    in.Fail("a stage and no replay after it");
  }
  if (!parts.stage.HasHero()) in.Fail("the stage has no hero");
  parts.replay.Load(in, ctx);
  // Older files carry no play record, so parts.record keeps the caller's copy made before the
  // read.
  if (in.Version() >= kRecordSinceVersion) parts.record.Load(in, ctx);
}

int LoadReplayWith(const std::function<bool(const std::function<void(cRecordReader&)>&)>& load, cReplayData& replay,
                   cStageData& stage, cStageData& stageOrg, cSaveData& record, const cLoadContext& ctx,
                   bool* stageOnly = nullptr) {
  auto parts = std::make_unique<ReplayParts>();
  parts->record = record;  // an old file without a record leaves the play record as it is
  bool withRecord = false;
  // load runs the callback over an opened reader and returns whether the whole read succeeded;
  // withRecord is taken inside because the reader exists only there.
  if (!load([&](cRecordReader& in) {
        withRecord = in.Version() >= kRecordSinceVersion;
        ReadReplay(in, *parts, ctx);
      })) {
    if (stageOnly) *stageOnly = parts->stageOnly;
    return 0;
  }
  // Commit: the stage is moved in, stageOrg keeps only its settings, the replay is copied with its
  // cursors rewound, and the record is replaced only when the file carries one.
  stage = std::move(parts->stage);
  stageOrg.CopySettings(stage);
  stageOrg.ClearDefinitions();
  replay = parts->replay;
  replay.m_bStartRecord = withRecord;
  RewindReplay(replay);
  if (withRecord) record = parts->record;
  return 1;
}

}  // namespace

cReplayData::cReplayData() { ResetFields(); }

// Only the seed is a registered field; Load and Save handle the four streams by hand after the
// record body.
void cReplayData::RegisterFields(int nVersion) {
  ClearFields(nVersion);
  AddField4(m_nSeed);
}

void cReplayData::Load(cRecordReader& in, const cLoadContext& ctx) {
  cDataRecord::Load(in, ctx);
  // Same order as Save writes them; both run checks wait until all four lists are read.
  ReadList(in, m_DirWords, "direction word");
  ReadList(in, m_ButtonWords, "button word");
  ReadList(in, m_DirRuns, "direction run");
  ReadList(in, m_ButtonRuns, "button run");
  CheckRuns(in, m_DirRuns, m_DirWords.size(), "direction");
  CheckRuns(in, m_ButtonRuns, m_ButtonWords.size(), "button");
}

void cReplayData::Save(cRecordWriter& out, const cLoadContext& ctx) {
  cDataRecord::Save(out, ctx);
  WriteList(out, m_DirWords);
  WriteList(out, m_ButtonWords);
  WriteList(out, m_DirRuns);
  WriteList(out, m_ButtonRuns);
}

// Resets only the cursors; the streams and the seed stay, so the same replay can play again from
// its first frame.
void RewindReplay(cReplayData& replay) {
  replay.m_nDirIndex = replay.m_nButtonIndex = 0;
  replay.m_nDirRunPos = replay.m_nButtonRunPos = 0;
}

void ResetReplayData(cReplayData& replay) {
  replay.ResetFields();
  replay.m_DirWords.clear();
  replay.m_ButtonWords.clear();
  replay.m_DirRuns.clear();
  replay.m_ButtonRuns.clear();
  replay.m_bStartRecord = false;
  RewindReplay(replay);
}

void CopyReplay(cReplayData& destination, const cReplayData& source) {
  destination.m_DirWords = source.m_DirWords;
  destination.m_ButtonWords = source.m_ButtonWords;
  destination.m_DirRuns = source.m_DirRuns;
  destination.m_ButtonRuns = source.m_ButtonRuns;
  destination.m_nSeed = source.m_nSeed;
}

void RecordReplayFrame(cReplayData& replay, WORD dir, WORD button) {
  AppendRun(replay.m_DirWords, replay.m_DirRuns, dir);
  AppendRun(replay.m_ButtonWords, replay.m_ButtonRuns, button);
}

int PlayReplayFrame(cReplayData& replay, WORD& dir, WORD& button) {
  // Playback stops as soon as either stream runs out, so a file whose streams cover different
  // frame counts plays only as long as the shorter one.
  if (replay.m_nDirIndex >= static_cast<int>(replay.m_DirWords.size()) ||
      replay.m_nButtonIndex >= static_cast<int>(replay.m_ButtonWords.size()))
    return 1;
  dir = NextWord(replay.m_DirWords, replay.m_DirRuns, replay.m_nDirIndex, replay.m_nDirRunPos);
  button = NextWord(replay.m_ButtonWords, replay.m_ButtonRuns, replay.m_nButtonIndex, replay.m_nButtonRunPos);
  return 0;
}

void WriteReplay(cRecordWriter& out, cReplayData& replay, cStageData& stage, const cStageData& stageOrg,
                 cSaveData& record, const cLoadContext& ctx) {
  // The same order ReadReplay expects: stage snapshot, replay, play record.
  stage.SaveStageSnapshot(out, stageOrg, ctx);
  replay.Save(out, ctx);
  record.Save(out, ctx);
}

int SaveReplayFile(std::string_view path, cReplayData& replay, cStageData& stage, const cStageData& stageOrg,
                   cSaveData& record, const cLoadContext& ctx) {
  return SaveDataFile(path, [&](cRecordWriter& out) { WriteReplay(out, replay, stage, stageOrg, record, ctx); }) ? 1
                                                                                                                 : 0;
}

int LoadReplayFile(std::string_view path, cReplayData& replay, cStageData& stage, cStageData& stageOrg,
                   cSaveData& record, const cLoadContext& ctx, cReplayLoadFailure* failure) {
  platform::ReadFailure unread;
  // On failure Open fills unread, which is handed on as the kUnreadable reason.
  std::optional<cRecordReader> in = cRecordReader::Open(path, &unread);
  if (!in) {
    if (failure) *failure = {.kind = cReplayLoadFailure::kUnreadable, .unread = unread};
    return 0;
  }
  bool stageOnly = false;
  if (LoadReplayWith([&](const auto& read) { return LoadDataFrom(*in, read); }, replay, stage, stageOrg, record, ctx,
                     &stageOnly))
    return 1;
  // A stage file wins over the other kinds; a file that opened but has zero size is kEmpty, and
  // any other parse failure is kDamaged.
  if (failure)
    *failure = {.kind = stageOnly         ? cReplayLoadFailure::kStageOnly
                        : in->Size() == 0 ? cReplayLoadFailure::kEmpty
                                          : cReplayLoadFailure::kDamaged,
                .unread = {}};
  return 0;
}

int LoadReplayBytes(std::vector<std::uint8_t> bytes, cReplayData& replay, cStageData& stage, cStageData& stageOrg,
                    cSaveData& record, const cLoadContext& ctx) {
  return LoadReplayWith([&](const auto& read) { return LoadDataBytes(std::move(bytes), "replay", read); }, replay,
                        stage, stageOrg, record, ctx);
}

std::string ReplayExtension() {
  std::string extension;
  // The extension carries nCurVersion, so each data version writes replay names with its own
  // extension.
  StrFormat(extension, "rpl4_%d", nCurVersion);
  return extension;
}

namespace {

// Whether a replay name ("stage.rpl4_696"), once numbered ("_00"), fits where
// it goes: the save dialog hands it back in its 260-byte buffer as
// ".\user_data\rpl4\NAME" with a NUL, and a host file name holds at most
// NAME_MAX bytes of UTF-8.
bool NumberedReplayNameFits(std::string_view name) {
  constexpr size_t kNumberBytes = 3;
  constexpr std::string_view kHandedBack = ".\\user_data\\rpl4\\";
  // The first test is strict so that the NUL still fits in MAX_PATH; the second converts the CP932
  // name to UTF-8, whose byte count the host limit applies to.
  return kHandedBack.size() + name.size() + kNumberBytes < MAX_PATH &&
         platform::Cp932ToUtf8(name).size() + kNumberBytes <= NAME_MAX;
}

// The stage's part of a replay name cut, between characters, until it fits.
std::string FittingReplayName(const std::string& name) {
  // The extension is everything from the last dot on; a name without a dot, or one that already
  // fits, is returned unchanged.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || NumberedReplayNameFits(name)) return name;
  const std::string stage = name.substr(0, dot), extension = name.substr(dot);
  // Whole Shift JIS characters come off the end one at a time, so a two-byte character is never
  // split, and the longest head that fits wins.
  for (int chars = CountSjisChars(stage.c_str()); chars > 0; --chars) {
    std::string cut = stage.substr(0, SjisHeadBytes(stage, chars)) + extension;
    if (NumberedReplayNameFits(cut)) return cut;
  }
  // Even a single character does not fit: the uncut name is used.
  return name;
}

}  // namespace

std::string DefaultReplayName(std::string_view stageName) {
  if (stageName.empty()) return {};
  std::string name;
  ChangeExtensionStr(name, stageName, ReplayExtension().c_str());
  StripDirectoryStr(name);
  const std::string path = "user_data\\rpl4\\" + FittingReplayName(name);
  std::string candidate;
  // The 81 pairs (n, m) are tried in order, and the first candidate not on disk is proposed.
  for (int n = 0; n <= 8; ++n) {
    for (int m = 0; m <= 8; ++m) {
      InsertNumberBeforeExtStr(candidate, path, n, m);
      std::error_code error;
      // With the error_code overload a failed check counts as not existing, so that name is
      // proposed.
      if (!std::filesystem::exists(platform::ToHostPath(candidate), error)) {
        StripDirectoryStr(candidate);
        return candidate;
      }
    }
  }
  // Every candidate exists: the last one tried, with n and m both 8, is returned.
  StripDirectoryStr(candidate);
  return candidate;
}
