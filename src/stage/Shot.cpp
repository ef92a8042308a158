/*
 * Builds and steps the shots and swords of a running stage. SetupShot turns a command's settings
 * and fire record into the hit box, position, own velocity, acceleration, lifetime and range. On
 * each logic step UpdateShot, or UpdateSword for a sword, sets that step's velocity and reports
 * when the object must go; MoveShotX and MoveShotY apply the velocity, and ClampShotX keeps X
 * inside the world while refreshing the hit rectangle and cell columns. A shot's velocity comes in
 * two parts: m_dOwnVx and m_dOwnVy persist, while m_dVx and, for flying shots, m_dVy are rebuilt
 * every step from the scroll before the own part is added.
 */
#include "stage/Shot.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gamedata/Database.h"
#include "library/util/Convert.h"
#include "library/util/Text.h"
#include "platform/Trace.h"
#include "stage/StagePlayScene.h"

namespace {

// Computed in long long and clamped, so a huge count saturates at INT_MAX instead of wrapping; for
// example 15 tenths with nSteps 2 give 180.
int StepsOf(long long tenths) {
  const long long steps = tenths * Scene().m_Rules.nSteps * 6;
  return static_cast<int>(std::clamp<long long>(steps, INT_MIN, INT_MAX));
}

// Position and size scale alike, so the box keeps its place relative to the scaled body.
BoxI ScaledBox(const BoxI& box, int scale) { return {box.nX * scale, box.nY * scale, box.nW * scale, box.nH * scale}; }

}  // namespace

const AnimeTable& ShotAnimeTable() {
  static const AnimeTable table = {AnimeSequence{{0, 7, 0}, {1, 7, 0}, {2, 7, 0}, {ANIME_END, 0, 0}},
                                   AnimeSequence{{0, 8, 0}, {1, 8, 0}, {ANIME_LOOP, 0, 0}}};
  return table;
}

const cDbSwordPart& SwordPart(int type, int part) {
  static const cDbSwordType none;
  const cDbSwordType& sword = Database ? Database->SwordType.VecAt(type) : none;
  return sword.m_Parts.VecAt(part);
}

int SwordPartCount(int type) { return Database ? static_cast<int>(Database->SwordType.VecAt(type).m_Parts.size()) : 0; }

int cShot::FactionList() const {
  // A faction outside 0 to kFactions-1 is filed in list 0.
  const int g = m_Settings.m_nFaction;
  return g >= 0 && g < kFactions ? g : 0;
}

void cShot::ScaleBoxes(int scale) { m_boxHit = ScaledBox(m_boxHitBase, scale); }

void cShot::AdjustForScale(int newScale, int oldScale) {
  if (newScale == oldScale) return;
  // Moves the shot up by half its base height for each step of scale, so base height 16 growing
  // from scale 1 to 3 lifts it by 16 dots before ClampY keeps it in range.
  m_dY -= (newScale - oldScale) * (m_nBaseHeight >> 1);
  ClampY(2);
}

void cShot::UpdateRectX() {
  // Right and bottom edges are inclusive: a box at nX 4 and nW 8 on a shot at X 10 covers 14 to
  // 21.
  m_rcHit.dLeft = DoubleToInt(m_dX) + m_boxHit.nX;
  m_rcHit.dRight = m_rcHit.dLeft + m_boxHit.nW - 1;
}

void cShot::UpdateRectY() {
  m_rcHit.dTop = DoubleToInt(m_dY) + m_boxHit.nY;
  m_rcHit.dBottom = m_rcHit.dTop + m_boxHit.nH - 1;
}

void cShot::SetupShot(int serial, const cChara& shooter, int commandType, cEdShot& settings, const SHOTFIREDATA& fire) {
  const cStageRules& rules = Scene().m_Rules;
  const double n = rules.dSteps;
  if (settings.m_nScale < 1) settings.m_nScale = 1;  // a negative size would turn every box inside out
  m_Settings = settings;
  const bool sword = commandType == kSwordCommand;
  // Shots start from a 16 by 16 body; a sword takes the size of part 0 of its type.
  int bodyW = 16, bodyH = 16;
  if (sword) {
    const cDbSwordPart& part = SwordPart(settings.m_nTrajectory, 0);
    bodyW = part.m_nWidth, bodyH = part.m_nHeight;
  }
  // Facing follows the horizontal velocity and falls back to the shooter's facing when it is 0.
  const int right = fire.dVx > 0 ? 1 : fire.dVx < 0 ? 0 : shooter.m_bRight;
  m_nShooterNo = shooter.m_nNo;
  m_bIsShot = sword ? 0 : 1;
  SetupObject(serial, shooter.m_nController, shooter.m_nPlayerNo, settings.m_nFaction, settings.m_nShotGraphic,
              &ShotAnimeTable(), sword ? 0 : 1, 0, 0, bodyW, bodyH, 16, 16, right, 1, fire.nRepeat);
  // The shooter's faction replaces the one SetupObject was given, both in the copied settings and
  // on the object.
  if (settings.m_bUserFaction) {
    m_Settings.m_nFaction = static_cast<std::int8_t>(shooter.m_nFaction);
    m_nFaction = shooter.m_nFaction;
  }
  if (sword) {
    m_boxHit = {0, 0, bodyW, bodyH};
  } else {
    const SizeRule& box = rules.ShotBox[shooter.m_nController == 0 ? 0 : 1];
    // The box is centred in the 16 by 16 body: width 6 gives nX 5; controller 0 uses the first
    // size rule and every other controller the second.
    m_boxHit = {8 - (box.nWidth >> 1), 8 - (box.nHeight >> 1), box.nWidth, box.nHeight};
  }
  // The unscaled box is kept so that ScaleBoxes always scales from it and never compounds an
  // earlier scale.
  m_boxHitBase = m_boxHit;
  SetScale(m_Settings.m_nScale, 1);
  m_dX = fire.nX;
  ClampShotX();
  m_dY = fire.nY;
  ClampY(2);
  // Fire velocities are per frame; dividing by the step count gives dots per logic step.
  m_dOwnVx = fire.dVx / n;
  m_dOwnVy = fire.dVy / n;
  if (m_Settings.m_bAccel) {
    m_bAccel = 1;
    // For example nAccel 20, nAccelStep 5, repeat 2 and 4 steps give (20 + 10) * 0.1 / 4 = 0.75.
    // m_dAccel must be set before DirToVelocity, which reads it.
    m_dAccel = (m_Settings.m_nAccel + m_Settings.m_nAccelStep * fire.nRepeat) * 0.1 / n;
    DirToVelocity(m_dMoveVx, m_dMoveVy, fire.dVx, fire.dVy);
  } else {
    m_bAccel = 0;
    m_dAccel = m_dMoveVx = m_dMoveVy = 0;
  }
  m_dVx = m_dVy = 0;
  m_bScrollCarried = m_Settings.m_bScrollCarry;
  // The lifetime in tenths of a second becomes a count of logic steps.
  if (m_Settings.m_bLifetime) m_nLifeCounter = StepsOf(fire.nLifetime);
  if (m_Settings.m_bRange) SetupRange(fire);
  m_nStepCount = m_nSwordPart = m_nTrajStart = m_nTrajEnd = m_bTrajDone = 0;
  m_nTargetNo = shooter.m_nTargetNo;
}

// The flight distance in steps. A distance that a step would overshoot is
// flown in N steps at the speed that covers it exactly.
void cShot::SetupRange(const SHOTFIREDATA& fire) {
  const int steps = Scene().m_Rules.nSteps;
  const double n = steps;
  // With distance 1, width 12, speed 8 and 4 steps: a is 4 and v is 2, so two steps would
  // overshoot; the own velocity is spread to cover 4 dots in the full 4 steps, 1 dot per step.
  const double a = std::max(fire.nDistance * 16.0 - m_nWidth, 0.0);
  const double v = std::fabs(fire.dSpeed / n);
  if (a > 0 && v > 0) {
    m_nRangeSteps = DoubleToInt(a / v);
  } else {
    m_nRangeSteps = steps;
    // Without a distance or a speed, a shot whose one-frame travel exceeds its width gets width /
    // v steps.
    if (DoubleToInt(n * v) > m_nWidth) m_nRangeSteps = DoubleToInt(m_nWidth / v);
  }
  if (m_nRangeSteps >= steps) return;
  const double s = a / n;
  const double sum = std::fabs(fire.dVx) + std::fabs(fire.dVy);
  // Without a direction there is nothing to spread the distance over: the shot stands.
  m_dOwnVx = sum == 0 ? 0 : s * fire.dVx / sum;
  m_dOwnVy = sum == 0 ? 0 : s * fire.dVy / sum;
  m_nRangeSteps = steps;
}

void cShot::DirToVelocity(double& outX, double& outY, double dx, double dy) const {
  const double m = m_dAccel;
  // A zero direction gets no acceleration; a direction along one axis skips the square root, and
  // any other is normalised to unit length first.
  if (dx == 0 && dy == 0) {
    outX = outY = 0;
  } else if (dx == 0) {
    outX = 0;
    outY = dy < 0 ? -PerSecondToPerFrame(m) : PerSecondToPerFrame(m);
  } else if (dy == 0) {
    outY = 0;
    outX = dx < 0 ? -PerSecondToPerFrame(m) : PerSecondToPerFrame(m);
  } else {
    const double d = std::sqrt(dx * dx + dy * dy);
    outX = PerSecondToPerFrame(dx / d * m);
    outY = PerSecondToPerFrame(dy / d * m);
  }
}

int cShot::ClampShotX() {
  const int world = Scene().m_ScrollX.nActiveRange;
  int result = 0;
  if (m_dX < 0) {
    m_dX = 0;
    result = 3;
  } else if (m_dX + m_nWidth - 1 >= world) {
    m_dX = world - m_nWidth;
    result = 3;
  }
  m_dRight = m_nWidth + m_dX - 1.0;
  UpdateRectX();
  // Cells are 32 dots wide, so X 70 lies in column 2.
  m_nCellLeft = DoubleToInt(m_dX) >> 5;
  m_nCellRight = DoubleToInt(m_dRight) >> 5;
  return result;
}

int cShot::MoveShotX() {
  if (m_dMoveVx != 0) m_dVx += m_dMoveVx;
  if (m_dVx == 0) return 0;
  const double max = Scene().m_Rules.dMaxSpeedPerStep;
  // The speed is capped both ways at the rule's maximum per step; the result is always 0.
  m_dVx = std::clamp(m_dVx, -max, max);
  m_dX += m_dVx;
  ClampShotX();
  return 0;
}

int cShot::MoveShotY() {
  if (m_dMoveVy != 0) m_dVy += m_dMoveVy;
  if (m_dVy != 0) {
    ApplySpeedY(2);
    ClampY(2);
  }
  return 0;
}

// The velocity the automatic scroll gives a carried shot: none while an axis rests on its limit.
void cShot::CarryWithScroll() {
  const cStagePlayScene& scene = Scene();
  // Without scroll carry the horizontal velocity starts each step at 0, while a shot that is not
  // flying keeps its vertical velocity from step to step.
  if (scene.m_Rules.bScrollRelativeMove || !m_bScrollCarried) {
    m_dVx = 0;
    if (m_bFlying) m_dVy = 0;
    return;
  }
  m_dVx = scene.m_ScrollX.EffectiveAutoSpeed();
  if (m_bFlying) m_dVy = scene.m_ScrollY.EffectiveAutoSpeed();
}

int cShot::UpdateShot() {
  if (!IsShot()) return UpdateSword();
  CarryWithScroll();
  RunTrajectory(*this);
  // A shot that is not flying takes its vertical acceleration straight into m_dVy, which
  // CarryWithScroll leaves alone for it, so it builds up across steps.
  if (m_bAccel) {
    m_dOwnVx += m_dMoveVx;
    if (m_bFlying)
      m_dOwnVy += m_dMoveVy;
    else
      m_dVy += m_dMoveVy;
  }
  m_dVx += m_dOwnVx;
  if (m_bFlying) m_dVy += m_dOwnVy;
  if (m_Settings.m_bLifetime) {
    // With the counter at 3 the shot survives three more steps and goes on the fourth.
    if (m_nLifeCounter <= 0) return 1;
    --m_nLifeCounter;
  }
  if (m_dVx != 0) m_bRight = m_dVx > 0;
  if (m_Settings.m_bRange) {
    // Once the count reaches 0 it stays there, so a shot that stops at its range runs StopAtRange
    // again on every later step.
    if (m_nRangeSteps > 0) --m_nRangeSteps;
    if (m_nRangeSteps <= 0) {
      if (!m_Settings.m_bStopAtRange) return 1;
      StopAtRange();
    }
  }
  return 0;
}

// The distance is used up: the shot stands where it is and moves only with the scroll.
void cShot::StopAtRange() {
  const cStagePlayScene& scene = Scene();
  m_dOwnVx = m_dOwnVy = 0;
  m_Settings.m_nTrajectory = 0;
  if (!m_bScrollCarried) {
    m_dVx = m_dVy = 0;
    return;
  }
  // An axis resting on its scroll edge keeps whatever velocity it had.
  if (!scene.m_ScrollX.bAtEdge) m_dVx = scene.m_ScrollX.dAutoSpeed;
  if (m_bFlying && !scene.m_ScrollY.bAtEdge) m_dVy = scene.m_ScrollY.dAutoSpeed;
}

void cShot::Trace(const char* event) const {
  // With tracing off nothing is formatted.
  if (!platform::TraceOn()) return;
  std::string line;
  StrFormat(line, "Shot %d %s %d,%d", m_nNo, event, DoubleToInt(m_dX), DoubleToInt(m_dY));
  platform::TraceLine(line);
}

int cShot::UpdateSword() {
  cStagePlayScene& scene = Scene();
  cChara* wielder = scene.FindCharaById(m_nShooterNo);
  // A sword whose wielder is no longer in the scene is removed.
  if (!wielder) return 1;
  // The wielder's screen rectangle must be current before AttachToWielder reads it.
  wielder->UpdateScreenRect();
  m_bRight = wielder->m_bRight;
  const int type = m_Settings.m_nTrajectory;
  const cDbSwordPart& part = SwordPart(type, m_nSwordPart);
  const int scale = m_Settings.m_nScale;
  // On the first step of each part the body and both boxes take that part's size, scaled by the
  // settings size.
  if (m_nStepCount == 0) {
    m_nBaseWidth = m_rcGfxBase.nW = m_boxHitBase.nW = part.m_nWidth;
    m_nBaseHeight = m_rcGfxBase.nH = m_boxHitBase.nH = part.m_nHeight;
    m_nWidth = m_rcGfx.nW = m_boxHit.nW = part.m_nWidth * scale;
    m_nHeight = m_rcGfx.nH = m_boxHit.nH = part.m_nHeight * scale;
  }
  AttachToWielder(*wielder, part);
  ClampShotX();
  ClampY(2);
  if (m_nSwordPart == 0 && m_nStepCount == 0) Trace("swung");
  // A part lasts StepsOf(duration) + 1 steps: with 6 it moves on at the seventh call, and the
  // sword goes after its last part.
  if (++m_nStepCount <= StepsOf(part.m_nDuration)) return 0;
  m_nStepCount = 0;
  return ++m_nSwordPart >= SwordPartCount(type) ? 1 : 0;
}

void cShot::AttachToWielder(const cChara& wielder, const cDbSwordPart& part) {
  const cStagePlayScene& scene = Scene();
  const RectI& rc = wielder.m_rcScreen;
  // Screen positions plus the scroll position give world positions.
  const double sx = scene.m_ScrollX.dPos, sy = scene.m_ScrollY.dPos;
  const int w = m_rcGfx.nW, h = m_rcGfx.nH;
  const double besideY = rc.nTop + sy + (wielder.m_rcGfx.nH >> 1) - (h >> 1);
  const double centredX = rc.nLeft + sx + (wielder.m_rcGfx.nW >> 1) - (w >> 1);
  const double before = wielder.m_bRight ? rc.nRight + sx + 1 : rc.nLeft + sx - w;
  const double behind = wielder.m_bRight ? rc.nLeft + sx - w : rc.nRight + sx + 1;
  // 0 puts the sword in front at mid height, 1 behind with its facing turned, 2 above and 3 below
  // centred; any other value keeps the previous position.
  switch (part.m_nPlacement) {
    case 0:
      m_dX = before, m_dY = besideY;
      break;
    case 1:
      m_bRight = !m_bRight;
      m_dX = behind, m_dY = besideY;
      break;
    case 2:
      m_dX = centredX, m_dY = rc.nTop + sy - h;
      break;
    case 3:
      m_dX = centredX, m_dY = rc.nBottom + sy + 1;
      break;
    default:
      break;
  }
  const int scale = m_Settings.m_nScale;
  // Offsets scale with the settings size and flip sign only when the wielder faces right and the
  // part asks for mirroring on that axis.
  const bool flipX = wielder.m_bRight && part.m_bMirrorX;
  const bool flipY = wielder.m_bRight && part.m_bMirrorY;
  m_dX += flipX ? -scale * part.m_nOffsetX : scale * part.m_nOffsetX;
  m_dY += flipY ? -scale * part.m_nOffsetY : scale * part.m_nOffsetY;
}

int cShot::ShotHitsBlock() const {
  // Block pass 1 means map blocks never stop the shot.
  if (m_Settings.m_nBlockPass == 1) return 0;
  cStagePlayScene& scene = Scene();
  auto blocks = [&](int column, int row) {
    return GetBlockHit(scene.CellAt(scene.CellIndex(column, row)), m_nFaction) != 0;
  };
  if (m_nWidth <= 32) {
    // A body up to 32 dots wide is tested at its four corner cells only.
    for (auto [cx, cy] : {std::pair{m_nCellLeft, m_nCellTop},
                          {m_nCellLeft, m_nCellBottom},
                          {m_nCellRight, m_nCellTop},
                          {m_nCellRight, m_nCellBottom}})
      if (blocks(cx, cy)) return 1;
    return 0;
  }
  // Every cell under the body: runs in 32-dot steps that end exactly on the far edge.
  auto run = [](double from, double to, auto&& visit) {
    // From 10 to 75 this visits columns 0 (10), 1 (42), 2 (74), then 2 again for the far edge at
    // 75, and stops early at the first blocking cell.
    const int last = DoubleToInt(to);
    for (int p = DoubleToInt(from);; p += 32) {
      if (p >= last) return visit(last >> 5);
      if (visit(p >> 5)) return true;
    }
  };
  return run(m_dY, m_dBottom,
             [&](int row) { return run(m_dX, m_dRight, [&](int column) { return blocks(column, row); }); });
}
