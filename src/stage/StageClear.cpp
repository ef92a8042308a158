/*
 * Runs the stage-clear sequence from the moment a stage is cleared until the next scene is chosen.
 * StageClear runs once: it adds the stage's totals to the record, grants extra lives with a paused
 * notice for each, and works out a ranking place for each genre into m_RankPos and m_RankValue.
 * StateClear then runs every frame. It draws the banner and status panel and takes the pause,
 * replay and F3 keys. Once the banner counter m_nCaption1 reaches 200 and button 1 is pressed, or
 * the stage proceeds on its own, ProceedAfterClear picks the next scene by play mode and the
 * fade-out begins. RegisterRanking inserts the values, saves them and runs the ranking modal loop,
 * whose body is RankingThreadProc.
 */
#include "stage/StageClear.h"

#include <algorithm>
#include <climits>

#include "gamedata/OptionData.h"
#include "gamedata/PathTable.h"
#include "gamedata/Ranking.h"
#include "gamedata/SaveData.h"
#include "gamedata/SaveSlots.h"
#include "gamedata/SystemData.h"
#include "gamedata/WorldMap.h"
#include "gamedata/panels/Panels.h"
#include "library/draw/Draw.h"
#include "library/input/KeyInput.h"
#include "library/input/MenuCursor.h"
#include "library/util/FileFailure.h"
#include "library/util/FrameTiming.h"
#include "library/util/Log.h"
#include "library/util/Path.h"
#include "library/util/Text.h"
#include "platform/Clock.h"
#include "platform/input/VirtualKeys.h"
#include "records/RecordIo.h"
#include "records/StageLoader.h"
#include "stage/PauseLoop.h"
#include "stage/Replay.h"
#include "stage/StageDraw.h"
#include "stage/StageResources.h"

namespace {

constexpr int kMaxLives = 99;
constexpr int kNoticeFrames = 30;
constexpr int kPauseKindExtraLife = 4;
constexpr int kClearCounterEnd = 200;
constexpr int kBannerSlide = 96;
constexpr int kRankingHintText = 27;  // "F3キーでランキングへ登録"
constexpr int kRankingX = 184, kRankingY = 64;
constexpr int kStatusPanelX = 336, kStatusPanelY = 224;
constexpr WORD kButton1 = 1, kButton4 = 8;

// Adds in 64 bits and clamps to the int range, so a total of INT_MAX - 5 plus 10 gives INT_MAX
// instead of wrapping.
int AddToTotal(int total, long long value) {
  return static_cast<int>(std::clamp<long long>(total + value, INT_MIN, INT_MAX));
}

// One extra-life notice: its sign over the hero while the stage stands still
// for 30 frames on the pause loop. False when the window was asked to close meanwhile.
bool ShowExtraLifeNotice(cStagePlayScene& scene) {
  // The sign is added only when there is a hero, and the pointer is kept so that the sign can be
  // removed once the pause ends.
  cMessage* sign = scene.HasHero() ? &scene.AddMessage(ExtraLifeSign(scene.Hero())) : nullptr;
  // Pause kind 4, with no wait for a button, lasting 30 frames.
  scene.SetPauseRequest(kPauseKindExtraLife, 0, kNoticeFrames, 0);
  RunPauseLoop(scene);
  if (sign) sign->Remove();
  // A close requested during the pause is passed on to the shell, and false stops any further
  // lives from being granted.
  if (scene.m_bQuit) {
    if (scene.m_pShell) scene.m_pShell->PostClose();
    return false;
  }
  // While the application is inactive, frame pacing is paused and the thread sleeps 1 ms at a time
  // until it is active again.
  if (scene.m_pShell)
    while (!scene.m_pShell->AppActive()) {
      PauseFramePacing();
      Sleep(1);
    }
  return true;
}

void GrantExtraLives(cStagePlayScene& scene, int scoreBefore) {
  cSaveData& record = scene.Record();
  const cSystemData& system = CurrentSystemData();
  const int step = system.m_nExtraLifeStep;
  // Unlimited lives, disabled extra lives and a step of 0 grant nothing; the step check also
  // prevents the division below by zero.
  if (record.nLife == UNLIMITED_LIVES || !system.m_bExtraLife || step == 0) return;
  // Counts the step thresholds the score crossed. With a step of 10000, a score before of 19500
  // and a score after of 31000, this gives 3 - 1 = 2 lives, capped at kMaxExtraLifeNotices.
  const int lives = std::min(record.nScore / step - scoreBefore / step, kMaxExtraLifeNotices);
  for (int i = 0; i < lives; ++i) {
    // Lives are capped at 99, but the sound and the notice still follow for each life counted.
    record.nLife = std::min(record.nLife + 1, kMaxLives);
    scene.Hooks().RequestSe(15);
    if (!ShowExtraLifeNotice(scene)) return;
  }
}

bool GenreEnabled(int gameMode, int genre) {
  const cSystemData& system = CurrentSystemData();
  // A game mode outside the mode list has no enabled genres.
  if (gameMode < 0 || gameMode >= static_cast<int>(system.m_ModeRankings.size())) return false;
  const auto& genres = system.m_ModeRankings.VecAt(gameMode).m_Genres;
  // A genre past the list's end, or one set to 0, is off.
  return genre < static_cast<int>(genres.size()) && genres.VecAt(genre) != 0;
}

// The switches come from the current stage data, so every genre is off when no stage is loaded.
bool CounterSwitchOn(int genre) {
  return StageData && genre < static_cast<int>(StageData->m_CounterSwitches.size()) &&
         StageData->m_CounterSwitches.VecAt(genre) != 0;
}

// The next stage of the series the stage-clear command chose, loaded into the
// stage in play: the series' stage number moves on and both replays start over.
bool LoadNextStage(cStagePlayScene& scene) {
  cSaveData& record = scene.Record();
  // Only series play with a next stage number set can move on.
  if (!record.bSeriesStart || scene.m_nNextStage == 0) return false;
  // The series number is set before the load is tried; the callers that fall back afterwards
  // restore the number they saved.
  record.nSeriesNo = scene.m_nNextStage;
  std::string name;
  if (!MakeNextStageName(scene, name, scene.m_nNextStage) ||
      !LoadStageForPlay(name, 1, StageDataOrg, scene.Hooks().LoadContext()))
    return false;
  // Both the current replay buffer and the previous one are reset, whichever of them exist.
  for (cReplayData* replay : {ReplayData, ReplayDataPrev})
    if (replay) ResetReplayData(*replay);
  return true;
}

void StoreCarriedStatus(cStagePlayScene& scene) {
  // Status is stored only when the stage asks for it and a hero exists.
  if (!StageData || !StageData->m_bStoreStatus || !scene.HasHero()) return;
  const cPlayer& hero = scene.Hero();
  const cSaveData& record = scene.Record();
  CarryLiveValues live;
  live.nHp = hero.m_nHp;
  live.nSp = hero.m_nSp;
  // The effect fields are narrowed to the widths of CarryLiveValues.
  live.nCharaEffect = static_cast<std::int16_t>(hero.m_CharaEffect.nIndex);
  live.nCharaEffectMode = static_cast<std::int8_t>(hero.m_CharaEffect.nMode);
  live.nCharaEffectParam = static_cast<std::int8_t>(hero.m_CharaEffect.nRepeat);
  live.nTimeLeft = scene.m_nTimeLeft;
  live.nLives = record.nLife;
  live.nBgm = record.nBgmNo;
  scene.Record().StoreHeroStatus(0, hero.m_Def, live);
}

// Story: the world map, or the title or a new lap when the map's entry says so.
int ProceedInStory(cStagePlayScene& scene, cStageShell& shell, int seriesNo) {
  cSaveData& record = scene.Record();
  // Marks the stage's switch only when the stage number falls inside the switch list.
  if (record.nStageNo >= 0 && record.nStageNo < static_cast<int>(record.Switch.size()))
    record.Switch.VecAt(record.nStageNo) = 1;
  record.UpdateStageScore(record.StageName, record.nScore);
  record.nSeriesNo = seriesNo;
  // A story loaded from a save has no current map entry until the map picks one.
  const int onClear = record.lpWorldStage ? record.lpWorldStage->nOnClear : 0;
  // An nOnClear of 1 advances the round and still goes to the world map; 2 returns to the title;
  // any other value goes to the map.
  if (onClear == 1) record.EnterNextRound();
  if (onClear != 2) return kSceneWorldMap;
  // Puts the menu cursor row on the play mode so that the title opens on that row.
  MenuCursor.Current().nY = shell.PlayMode();
  return kSceneTitle;
}

// Challenge: the stage's record and the stages it opens, saved; then the select.
int ProceedInChallenge(cStagePlayScene& scene, int seriesNo) {
  cSaveData& record = scene.Record();
  // Challenge stage numbers start at 1, so stage 1 uses ClearList[0].
  const int index = record.nStageNo - 1;
  // A stage number outside the challenge list leaves the records alone.
  if (index >= 0 && index < static_cast<int>(record.ClearList.size())) {
    cClearRecord& clear = record.ClearList.VecAt(index);
    clear.bCleared = 1;
    if (record.nScore > clear.nBest) {
      // The best total rises only by the improvement: a best of 500 beaten with 800 adds 300.
      record.nBestTotal = AddToTotal(record.nBestTotal, static_cast<long long>(record.nScore) - clear.nBest);
      clear.nBest = record.nScore;
    }
    if (record.nStageNo >= record.nChallengeOpen)
      record.nChallengeOpen = std::min(record.nStageNo + 1, CurrentSystemData().m_nChallengeCount);
  }
  // Progress that cannot be saved stays for this run; the player is told.
  WriteFailure failure;
  if (!record.SaveChallenge(scene.Hooks().LoadContext(), &failure))
    ShowSaveFailure(PathTable[PATH_CHALLENGE_SAVE], failure);
  record.nSeriesNo = seriesNo;
  return kSceneChallengeSelect;
}

void DrawClearBanner(cStagePlayScene& scene) {
  if (!StageData || !StageData->m_bClearCaption) {
    // With no caption, the counter jumps straight to its end so the screen can be left at once.
    scene.m_nCaption1 = kClearCounterEnd;
    return;
  }
  const int c = scene.m_nCaption1;
  // The counter rises by 4 each frame and reaches 200 after 50 frames.
  scene.m_nCaption1 = std::min(c + 4, kClearCounterEnd);
  // The banner slides together in 4-dot bands over its first 24 frames.
  const int offset = c < kBannerSlide ? kBannerSlide - c : 0;
  DDDrawSplit(&BackBuffer, 256, 192, 128, 32, 4, offset, StageSurface(kWordSlot), 0, 64, 1, 0);
}

bool AnyPlace(const cStagePlayScene& scene) {
  // True when at least one genre earned a place, since -1 marks no place.
  return std::any_of(scene.m_RankPos.begin(), scene.m_RankPos.end(), [](int place) { return place != -1; });
}

// A ranking that cannot be written stays in memory for this run; the report
// says so and the player is told. Replays have no ranking folder: theirs is
// only ever kept in memory, which needs no box.
void SaveRegisteredRanking(int gameMode, const std::string& stageName) {
  if (SaveRanking(*RankingData, gameMode, stageName)) return;
  ReportLogEc("ranking of %s cannot be saved; it is kept until the program ends", stageName.c_str());
  std::string path;
  // With no ranking path, no box is shown.
  if (!GetRankingPath(path, gameMode, stageName)) return;
  ShowWriteFailure("ランキング", path, LastWriteFailure());
}

}  // namespace

void AddTotals(cStagePlayScene& scene) {
  cSaveData& record = scene.Record();
  // The score before this stage's points are added is what the extra-life thresholds are measured
  // from.
  const int scoreBefore = record.nScore;
  // AddScore clamps the score to the range 0 to 999999.
  scene.AddScore(record.nStageScore);
  // Time left counts toward the total only when the stage has a time limit.
  if (!scene.m_bNoTimeLimit) record.nTimeLeftTotal = AddToTotal(record.nTimeLeftTotal, scene.m_nTimeLeft);
  record.nClearTimeTotal = AddToTotal(record.nClearTimeTotal, scene.m_nClearTime);
  if (scene.HasHero()) {
    record.nHpLeftTotal = AddToTotal(record.nHpLeftTotal, scene.Hero().m_nHp);
    record.nSpLeftTotal = AddToTotal(record.nSpLeftTotal, scene.Hero().m_nSp);
  }
  GrantExtraLives(scene, scoreBefore);
}

void StageClear(cStagePlayScene& scene) {
  scene.Hooks().RequestSe(14);
  AddTotals(scene);
  // Flags and places are reset before any early return, so a clear that gets no ranking shows no
  // places.
  scene.m_bRegistered = scene.m_bRanked = 0;
  scene.m_RankPos.fill(-1);
  cStageShell* shell = scene.m_pShell;
  // Without a shell, only the totals are added.
  if (!shell) return;
  const bool directStart = shell->DirectStart();
  // Ranking values are taken only for a direct start, or when rankings are on and this is the
  // series' last stage.
  if (!directStart && !(shell->RankingOn() && HasNoNextStage(scene, scene.m_nNextStage))) return;
  const cSaveData& record = scene.Record();
  // The values are in genre order: score, time left, clear time, HP left and SP left. The genre
  // index picks its value from this list.
  scene.m_RankValue = {record.nScore, record.nTimeLeftTotal, record.nClearTimeTotal, record.nHpLeftTotal,
                       record.nSpLeftTotal};
  // For a test play, or when there is no ranking data, the values are set but no places are looked
  // up.
  if (shell->TestPlay() || !RankingData) return;
  for (int genre = 0; genre < RANKING_GENRE_COUNT; ++genre) {
    if (!GenreEnabled(shell->GameMode(), genre) || !CounterSwitchOn(genre)) continue;
    if (genre >= static_cast<int>(RankingData->Tables.size())) continue;
    const auto at = static_cast<size_t>(genre);
    // FindRankPosition gives -1 when the value earns no place.
    scene.m_RankPos[at] = FindRankPosition(RankingData->Tables.VecAt(genre), scene.m_RankValue[at]);
    if (scene.m_RankPos[at] != -1) scene.m_bRanked = 1;
  }
}

// Returns 1 with the found file name in out, or 0 with out empty.
int MakeNextStageName(cStagePlayScene& scene, std::string& out, int n) {
  out.clear();
  const cSaveData& record = scene.Record();
  if (!record.bSeriesStart || scene.m_nNextStage == 0 || record.StageName.empty()) return 0;
  // Drops the stage name's last character: the name "s1" with n = 2 gives "s-2.stg4".
  const std::string base = record.StageName.substr(0, record.StageName.size() - 1);
  std::string name;
  StrFormat(name, "%s-%d.%s", base.c_str(), n, "stg4");
  if (FindLatestVersionFileStr(out, name, "stg4")) return 1;
  out.clear();
  return 0;
}

// Builds the name only to test it, returning 1 when no next stage file is found.
int HasNoNextStage(cStagePlayScene& scene, int n) {
  std::string name;
  return MakeNextStageName(scene, name, n) ? 0 : 1;
}

int ProceedAfterClear(cStagePlayScene& scene, cStageShell& shell) {
  // Carried status is stored before any branch, whichever scene comes next.
  StoreCarriedStatus(scene);
  cSaveData& record = scene.Record();
  // The series number is saved before LoadNextStage changes it, so that the fallbacks can restore
  // it.
  const int seriesNo = record.nSeriesNo;
  switch (shell.PlayMode()) {
    case 0:
    case 1:
      return LoadNextStage(scene) ? kSceneStagePlay : ProceedInStory(scene, shell, seriesNo);
    case 2:
      return LoadNextStage(scene) ? kSceneStagePlay : ProceedInChallenge(scene, seriesNo);
    case kPlayModeFree:
      // Free play outside a series, or after a direct start, replays the same stage from its start
      // because bStartPos is cleared.
      if (!record.bSeriesStart || shell.DirectStart()) {
        record.bStartPos = 0;
        return kSceneStagePlay;
      }
      if (LoadNextStage(scene)) return kSceneStagePlay;
      record.nSeriesNo = seriesNo;
      return kSceneTitle;
    case kPlayModeReplay:
      // Replay mode restores the stage's starting state and plays the stage again.
      record.RestoreStageStartState(1, shell.GameMode(), shell.DirectStart());
      return kSceneStagePlay;
    default:
      return kSceneChallengeSelect;
  }
}

// Modes 0 and 1 offer F3 registration during the clear; modes 2 and 3 register on leaving. Modes 1
// and 3 take the name from the options, while 0 and 2 ask for it.
int RankingRegistrationMode() { return OptionData ? std::clamp(OptionData->m_nRankingMode, 0, 3) : 0; }

void StateClear(cStagePlayScene& scene, cStageShell& shell) {
  // A quick clear skips keys, registration and the status panel, and leaves as soon as the counter
  // ends.
  const bool autoProceed = StageData && StageData->m_bQuickClear;
  const int mode = RankingRegistrationMode();
  if (!autoProceed) {
    // The pause key resets the sub-step and switches the state to pause for this frame.
    if (CheckPauseKey(scene, shell)) {
      scene.m_nStep = 0;
      scene.m_nState = PLAYSTATE_PAUSE;
      return;
    }
    CheckReplaySaveKeys(scene, shell);
    if (mode <= 1 && shell.KeyDown(VK_F3)) RegisterRanking(scene, shell);
  }
  // Step 0 marks the state's first frame, which restarts the banner counter.
  if (scene.m_nStep == 0) {
    scene.m_nCaption1 = 0;
    scene.m_nStep = 1;
  }
  const WORD button = MenuInput().m_wButton;
  // Leaving needs the banner counter at 200, plus button 1 unless the stage proceeds on its own.
  const bool leave = scene.m_nCaption1 >= kClearCounterEnd && (autoProceed || (button & kButton1));
  if (leave) {
    if (!autoProceed) {
      // In modes 2 and 3, a clear with places registers on leaving instead of playing sound 1.
      if (scene.m_bRanked && mode >= 2)
        RegisterRanking(scene, shell);
      else
        scene.Hooks().RequestSe(1);
    }
    shell.SetNextScene(ProceedAfterClear(scene, shell));
    // The counter and step are reset after the next scene is chosen, so the next entry starts
    // fresh.
    scene.m_nCaption1 = 0;
    scene.m_nStep = 0;
    scene.m_nState = PLAYSTATE_FADEOUT;
    return;
  }
  // The hint is shown only while an F3 registration is still possible.
  const bool offerRegistration = !autoProceed && !scene.m_bRegistered && AnyPlace(scene) && mode <= 1;
  // The stage's own footer is turned off while the hint takes its place.
  shell.DrawStage(0, 1, 0, offerRegistration ? 0 : 1);
  if (offerRegistration) DrawFooterText(&BackBuffer, kRankingHintText);
  DrawClearBanner(scene);
  // The status panel appears only after the banner has finished, when rankings are on and the
  // stage is not a quick clear.
  if (scene.m_nCaption1 >= kClearCounterEnd && shell.RankingOn() && !autoProceed) {
    StatusPanelInputs inputs;
    for (int genre = 0; genre < RANKING_GENRE_COUNT; ++genre)
      inputs.counterSwitches[static_cast<size_t>(genre)] = CounterSwitchOn(genre) ? 1 : 0;
    inputs.bFreeStageStart = shell.DirectStart() ? 1 : 0;
    inputs.nGameMode = shell.GameMode();
    DrawStatusPanel(&BackBuffer, kStatusPanelX, kStatusPanelY, scene.m_RankPos, scene.Record(), inputs);
  }
}

void RegisterRanking(cStagePlayScene& scene, cStageShell& shell) {
  // m_bRegistered makes registration happen once per clear, whether through F3 or on leaving.
  if (!shell.RankingOn() || !scene.m_bRanked || scene.m_bRegistered || !RankingData) return;
  cSaveData& record = scene.Record();
  const int mode = RankingRegistrationMode();
  if (mode == 1 || mode == 3) {
    scene.m_strRankName = OptionData ? OptionData->m_RankingName : std::string();
  } else {
    scene.m_strRankName = record.RankName;
    // The entry dialog starts from the record's previous name, and the result is stored back into
    // the record.
    shell.EnterRankingName(scene.m_strRankName);
    record.RankName = scene.m_strRankName;
  }
  scene.Hooks().RequestSe(16);
  // Genres are limited to the number of tables present.
  for (int genre = 0; genre < RANKING_GENRE_COUNT && genre < static_cast<int>(RankingData->Tables.size()); ++genre) {
    const auto at = static_cast<size_t>(genre);
    if (scene.m_RankPos[at] != -1)
      InsertRanking(RankingData->Tables.VecAt(genre), scene.m_strRankName, scene.m_RankValue[at]);
  }
  SaveRegisteredRanking(shell.GameMode(), record.StageName);
  scene.m_bRegistered = 1;
  shell.RunModalLoop(ModalLoop::Ranking);
}

// Body of the ranking modal loop: it returns 1 on button 1 or once a quit message is taken.
int RankingThreadProc(cStagePlayScene& scene, cStageShell& shell) {
  cSaveData& record = scene.Record();
  const int gameMode = shell.GameMode();
  // Selects the first genre with 0, and later steps to the next genre with 1.
  record.SelectRankingGenre(gameMode, 0);
  while (!shell.TakeQuitMessage()) {
    if (!shell.AppActive()) {
      PauseFramePacing();
      Sleep(1);
      continue;
    }
    shell.WaitNextFrame();
    // When lost surfaces cannot be restored, a close is posted, but the loop keeps running until
    // the quit message arrives.
    if (!shell.RestoreLostSurfaces()) shell.PostClose();
    shell.ReadInput(KeyInputList);
    // The genre key is latched as well: a held key moves one genre, not one a frame.
    const WORD button = MenuInput(kButton1 | kButton4).m_wButton;
    if (button & kButton1) {
      scene.Hooks().RequestSe(1);
      return 1;
    }
    // Button 4 switches genre only when the mode has more than one genre.
    if ((button & kButton4) && CurrentSystemData().CountRankingGenres(gameMode) > 1) {
      scene.Hooks().RequestSe(6);
      record.SelectRankingGenre(gameMode, 1);
    }
    shell.DrawStage(0, 1, 0, 1);
    // The genre is clamped so that it can index m_RankPos.
    const int genre = std::clamp(record.nRankGenre, 0, RANKING_GENRE_COUNT - 1);
    if (RankingData)
      DrawRanking(*RankingData, &BackBuffer, kRankingX, kRankingY, genre, scene.m_RankPos[static_cast<size_t>(genre)],
                  gameMode, shell.English() ? 1 : 0);
    shell.PresentFrame();
  }
  return 1;
}
