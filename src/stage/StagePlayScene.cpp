/*
 * Keeps the stage-play scene's shared state and bookkeeping: scroll limits, collision step
 * settings, the record, score clamping, the empty map grid, and the lookup and removal of scene
 * objects. Removal happens in two phases. EraseShot and EraseChara mark an object removed and
 * unlink its cross references (targets, shot lists, faction lists), EraseItem only marks it, and
 * CollectRemoved later frees marked entries from the lists. Shots are found through a map from
 * number to object that is kept in step with the shot list. Messages are given serials from an
 * increasing counter, and messages and pictures are looked up by serial.
 */
#include "stage/StagePlayScene.h"

#include <algorithm>
#include <bit>

#include "gamedata/SaveData.h"
#include "library/draw/Draw.h"
#include "library/draw/SurfaceTables.h"
#include "library/util/CheckedVector.h"
#include "records/LoadContext.h"

cStagePlayScene* CurrentPlayScene = nullptr;

// Keeps dPos between nLower and nUpper - nView, letting the lower limit win when the range is
// smaller than the view. With 0, 1000 and a view of 640, a dPos of 400 becomes 360; exactly 360
// also counts as the edge.
void SCROLLDATA::ClampScroll() {
  if (dPos < nLower) {
    dPos = nLower;
    bAtEdge = 1;
  } else if (dPos + nView >= nUpper) {
    dPos = nUpper - nView;
    if (dPos < nLower) dPos = nLower;
    bAtEdge = 1;
  } else {
    bAtEdge = 0;
  }
}

void SCROLLDATA::StepAutoScroll() {
  dPos += dAutoSpeed;
  ClampScroll();
}

void SCROLLDATA::SetAutoScroll(int bOn, int n, int steps) {
  if (bOn) {
    bAutoScroll = 1;
    // For example, n = 20 with 2 steps gives 1.0 per StepAutoScroll call.
    dAutoSpeed = n * 0.1 / steps;
  } else {
    dAutoSpeed = 0.0;
    bAutoScroll = 0;
  }
}

void SCROLLDATA::SetScrollLimits(int startCell, int endCell, int bStart, int bEnd) {
  // Cells are 32 pixels, offset by the margin. With a margin of 320 and an end cell of 10, the
  // upper limit is 672, and it is never below the lower limit.
  nLower = bStart ? nMarginPx + startCell * 32 : nMarginPx;
  nUpper = bEnd ? std::max(nMarginPx + endCell * 32 + 32, nLower) : nFullUpper;
}

void cStageRules::SetCollisionLevel(int level, double gravity) {
  // Levels 11 to 19 use 1 to 9 steps with a fixed bound of 60, while other levels use the level as
  // the step count. Level 15 gives 5 steps at 12 per step; level 4 gives 4 steps at 6 per step.
  nSteps = level <= 10 || level >= 20 ? level : level - 10;
  if (nSteps < 1) nSteps = 1;  // a step count below one would stop time and divide by zero
  dSteps = nSteps;
  dSteps2 = dSteps * dSteps;
  double bound = level >= 11 && level <= 19 ? 60.0 : 6.0 * nSteps;
  dMaxSpeedPerStep = bound / dSteps;
  dGravity = gravity;
  // Gravity per step is divided by the square of the step count.
  dGravityPerStep = gravity / dSteps2;
}

namespace {
constexpr long long kMaxScore = 999999;
// Sums in 64 bits and clamps the result to the range 0 to 999999.
int AddHeld(int value, long long points) { return static_cast<int>(std::clamp(value + points, 0LL, kMaxScore)); }
}  // namespace

const cLoadContext& cStagePlayHooks::LoadContext() const {
  // One shared default load context, built on first use.
  static const cLoadContext standalone;
  return standalone;
}

cStagePlayScene::cStagePlayScene() = default;
cStagePlayScene::~cStagePlayScene() = default;

cSaveData& cStagePlayScene::Record() {
  // The global play record is used when it is set; otherwise the scene owns a record created on
  // first use.
  if (PlayData) return *PlayData;
  if (!m_pOwnRecord) m_pOwnRecord = std::make_unique<cSaveData>();
  return *m_pOwnRecord;
}

void cStagePlayScene::AddScore(long long points) { Record().nScore = AddHeld(Record().nScore, points); }
void cStagePlayScene::AddStageScore(long long points) { Record().nStageScore = AddHeld(Record().nStageScore, points); }

void cStagePlayScene::BuildEmptyMap() {
  int w = m_Rules.nMapWidth, h = m_Rules.nMapHeight;
  m_ScrollX.nAxis = 0;
  m_ScrollX.nView = 640;
  m_ScrollX.nCells = w + 20;
  // The X stride is the next power of two above the padded width. A width of 100 gives 119, a
  // shift of 7 and a stride of 128, which covers 120 cells.
  m_ScrollX.nShift = std::bit_width(static_cast<unsigned>(std::max(w + 19, 0)));
  m_ScrollX.nStride = 1 << m_ScrollX.nShift;
  m_ScrollX.nFullUpper = std::max((w + 10) * 32, 0);
  m_ScrollY.nAxis = 1;
  m_ScrollY.nView = 480;
  // Rows are not padded to a power of two, so the Y shift stays 0.
  m_ScrollY.nCells = m_ScrollY.nStride = h + 20;
  m_ScrollY.nShift = 0;
  m_ScrollY.nFullUpper = std::max((h + 10) * 32, 0);
  // The grid holds nCells rows of nStride cells, in pixels (w + 10) * 32 wide.
  MapCellList.assign(static_cast<size_t>(m_ScrollY.nCells) * m_ScrollX.nStride, MAPCELL{});
  for (MAPCELL& cell : MapCellList) {
    cell.block.m_nChip = 0;
    cell.block.m_nHitKind = 0;
    cell.block.m_bProtected = 0;
  }
}

cChara* cStagePlayScene::FindCharaById(int no) {
  // Heroes are searched first and never skipped; NPCs are skipped once removed.
  for (cPlayer& hero : Player)
    if (hero.m_nNo == no) return &hero;
  for (cNpc& c : CharaList)
    if (!c.m_bRemoved && c.m_nNo == no) return &c;
  return nullptr;
}

cItem* cStagePlayScene::FindItemByNo(int no) {
  for (cItem& item : ItemList)
    if (!item.m_bRemoved && item.m_nNo == no) return &item;
  return nullptr;
}

cShot* cStagePlayScene::FindShotByNo(int no) {
  auto it = m_ShotIndex.find(no);
  // A removed shot gives null even while it is still indexed, until CollectRemoved drops its
  // entry.
  return it == m_ShotIndex.end() || it->second->m_bRemoved ? nullptr : it->second;
}

void cStagePlayScene::PushShot(cShot& shot) {
  const int g = shot.m_Settings.m_nFaction;
  // A faction outside 0 to kFactions - 1 is reported through ReportBadIndex.
  if (g < 0 || g >= kFactions) ReportBadIndex('V', g, kFactions, static_cast<int>(sizeof(m_ShotByFaction[0])));
  m_ShotByFaction[static_cast<size_t>(shot.FactionList())].push_back(shot.m_nNo);
  // Registers the shot so that FindShotByNo can find it.
  m_ShotIndex[shot.m_nNo] = &shot;
  if (shot.IsShot()) shot.Trace("fired");  // a sword is traced once its first step has placed it
}

void cStagePlayScene::EraseShot(cShot& shot) {
  // Erasing a shot a second time does nothing.
  if (shot.m_bRemoved) return;
  std::erase(m_ShotByFaction[static_cast<size_t>(shot.FactionList())], shot.m_nNo);
  // The shot is also taken off its target's shot list.
  if (cChara* target = FindCharaById(shot.m_nTargetNo)) std::erase(target->m_vShots, shot.m_nNo);
  shot.m_bRemoved = true;
  shot.Trace("gone");
}

void cStagePlayScene::ReleaseShotTargets(cChara& chara) {
  // Only shots still aimed at this character lose their target.
  for (int no : chara.m_vShots)
    if (cShot* shot = FindShotByNo(no); shot && shot->m_nTargetNo == chara.m_nNo) shot->m_nTargetNo = kNoTarget;
  chara.m_vShots.clear();
}

void cStagePlayScene::ClearShots() {
  for (auto& faction : m_ShotByFaction) faction.clear();
  m_ShotIndex.clear();
  m_ShotList.clear();
}

void cStagePlayScene::AddToFactionList(const cChara& chara) {
  // The faction is masked to 0 to 7 to index the lists.
  m_CharaByFaction[static_cast<size_t>(chara.m_nFaction & 7)].push_back(chara.m_nNo);
}

void cStagePlayScene::EraseChara(cNpc& c) {
  if (c.m_bRemoved) return;
  // Characters aiming at c lose their target, c's shots are released, and c is taken off its own
  // target's list and its faction list.
  for (int no : c.m_vTargetedBy)
    if (cChara* other = FindCharaById(no); other && other->m_nTargetNo == c.m_nNo) other->m_nTargetNo = kNoTarget;
  c.m_vTargetedBy.clear();
  ReleaseShotTargets(c);
  if (cChara* target = FindCharaById(c.m_nTargetNo)) std::erase(target->m_vTargetedBy, c.m_nNo);
  auto& faction = m_CharaByFaction[static_cast<size_t>(c.m_nFaction & 7)];
  if (auto it = std::find(faction.begin(), faction.end(), c.m_nNo); it != faction.end()) faction.erase(it);
  c.m_bRemoved = true;
}

void cStagePlayScene::EraseItem(cItem& item) { item.m_bRemoved = true; }

void cStagePlayScene::CollectRemoved() {
  // Nothing may run on a removed object's storage now: no flow is being
  // stepped and no pass is walking the lists.
  if (m_pActChara && m_pActChara->m_bRemoved) return;
  CharaList.remove_if([](const cNpc& c) { return c.m_bRemoved; });
  ItemList.remove_if([](const cItem& i) { return i.m_bRemoved; });
  for (auto it = m_ShotList.begin(); it != m_ShotList.end();) {
    if (!it->m_bRemoved) {
      ++it;
      continue;
    }
    // The index entry is dropped together with the shot, so the index never points at a freed
    // shot.
    m_ShotIndex.erase(it->m_nNo);
    it = m_ShotList.erase(it);
  }
  m_MessageList.remove_if([](const cMessage& m) { return m.Removed(); });
  m_EffectList.remove_if([](const cEffect& e) { return e.m_bRemoved != 0; });
  m_PictureList.remove_if([](const cPicture& p) { return p.Removed(); });
}

namespace {

template <typename List>
auto FindLive(List& list, int serial) -> decltype(&list.front()) {
  // Returns the first live entry with the serial, or null.
  for (auto& entry : list)
    if (!entry.Removed() && entry.Serial() == serial) return &entry;
  return nullptr;
}

template <typename Surfaces, typename Descs>
void EmptySurfaceLists(Surfaces& surfaces, Descs& descs) {
  // The surfaces are released before their lists are emptied.
  DDReleaseSurfaceList(surfaces);
  surfaces.clear();
  descs.clear();
}

}  // namespace

void cStagePlayScene::SetPauseRequest(int kind, int bWaitButton, int frames, int extra) {
  m_PauseReq.nKind = kind;
  m_PauseReq.bWaitButton = bWaitButton;
  m_PauseReq.nFrames = frames;
  m_PauseReq.nSpare = 0;
  // A 10-frame delay applies only to kind 1 with a button wait and extra set to 0.
  m_PauseReq.nDelay = bWaitButton && kind == 1 && extra == 0 ? 10 : 0;
}

cMessage& cStagePlayScene::AddMessage(const MessageSettings& settings) {
  return AddMessage(settings, m_MessageList.end());
}

cMessage& cStagePlayScene::AddMessage(const MessageSettings& settings, std::list<cMessage>::iterator before) {
  // The message is inserted before the given position; serials start at 1 and increase with each
  // message added.
  cMessage& message = *m_MessageList.emplace(before, settings);
  message.SetSerial(++m_nNextDisplaySerial);
  return message;
}

cMessage* cStagePlayScene::FindMessage(int serial) { return FindLive(m_MessageList, serial); }
cPicture* cStagePlayScene::FindPicture(int serial) { return FindLive(m_PictureList, serial); }

void cStagePlayScene::ReleasePictures() {
  // The pictures release their own surfaces first, so no record is left
  // pointing into the emptied lists.
  m_PictureList.clear();
  EmptySurfaceLists(PictureSD, PictureDesc);
}

void cStagePlayScene::ReleaseMessageSurfaces() {
  m_MessageList.clear();
  // The messages are cleared before their surfaces, in the same order as the pictures.
  EmptySurfaceLists(Off_Msg, MsgDesc);
}
