/*
 * Runs the game one frame per RunFrame call: wait for the frame time, restore lost surfaces, read
 * input, make sure the current scene exists, run that scene's current state, then draw the FPS
 * counter and present. Only the scene at m_nScene is kept alive, and SwitchScene drops every other
 * one on each frame. A scene changes scenes by setting m_nNextScene and calling CommonFadeOut,
 * which copies it into m_nScene when the fade ends. The next frame then builds the new scene
 * through the factory. Sound and music requests go to the main window by SendMessage.
 */
#include "app/Scene.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "app/Shell.h"
#include "gamedata/SystemData.h"
#include "library/draw/Draw.h"
#include "library/draw/SurfaceTables.h"
#include "library/input/KeyInput.h"
#include "library/input/MenuCursor.h"
#include "library/sound/Sound.h"
#include "library/text/Font.h"
#include "library/util/FrameTiming.h"
#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "platform/overlay/Overlay.h"
#include "stage/StagePlayScene.h"

cSceneManager SceneManager;

namespace {

// Indexed by the scene constants; SceneName returns "-" for any index outside them.
constexpr std::array<std::string_view, kSceneCount> kSceneNames{"title",     "worldmap", "storysave",
                                                                "challenge", "stage",    "option"};

// Runs a step that may throw a text; the text is logged and the window asked
// to close, as for any fatal fault. Thread cancellation passes through.
template <typename Fn>
void CatchThrownText(Fn fn) {
  try {
    fn();
  } catch (const char* text) {
    EcLogFatal(hMainWnd.load(), "%s", text);
  } catch (const std::string& text) {
    EcLogFatal(hMainWnd.load(), "%s", text.c_str());
  } catch (const std::exception& e) {
    EcLogFatal(hMainWnd.load(), "%s", e.what());
  }
}

// True when there is nothing to restore or the surface lives in system memory. A video-memory
// surface is flagged lost and reloaded from its bitmap, unless it has no file name or the name
// "E". False only when that reload fails.
bool RestoreOne(DDSURFACEDATA& sd) {
  if (!sd.lpDDS || !sd.lpDDS->lpSurface || sd.lpDDS->lpSurface->IsLost() != DDERR_SURFACELOST) return true;
  sd.lpDDS->lpSurface->Restore();
  if (sd.bSystemMemory) return true;
  sd.bLost = 1;
  if (sd.szFileName.empty() || sd.szFileName == "E") return true;
  return DDReloadBitmap(&sd, nBpp);
}

template <typename List>
bool RestoreSurfaces(List& surfaces) {
  // Stops at the first failure, leaving the later surfaces unrestored.
  for (DDSURFACEDATA& sd : surfaces)
    if (!RestoreOne(sd)) return false;
  return true;
}

}  // namespace

std::string_view SceneName(int index) {
  return index >= 0 && index < kSceneCount ? kSceneNames[static_cast<size_t>(index)] : "-";
}

// ---- cScene ----

void cScene::SetStates(std::vector<std::function<void()>> ownStates) {
  // State 0 is always FadeIn and the last state is always Leave. With two own states they sit at 1
  // and 2 and Leave at 3.
  m_StateFunc.clear();
  m_StateFunc.push_back([this] { FadeIn(); });
  for (auto& state : ownStates) m_StateFunc.push_back(std::move(state));
  m_StateFunc.push_back([this] { Leave(); });
}

void cScene::Run() {
  cKeyInput& input = KeyInputList.VecAt(0);
  input.ApplyKeyRepeat();
  // The frames stood still while a box or dialog had the keys.
  static unsigned boxesEnded = platform::overlay::DialogsEnded();
  const unsigned ended = platform::overlay::DialogsEnded();
  if (std::exchange(boxesEnded, ended) != ended) input.ReleaseLatchAfterBox(m_wButtonMask);
  input.LatchButtons(m_wButtonMask);
  // Enter runs once per scene object; the state still becomes 0 when Enter throws.
  if (m_nState == -1) {
    CatchThrownText([this] { Enter(); });
    m_nState = 0;
  }
  // A state outside the list runs nothing, so the scene stands still.
  if (m_nState >= 0 && static_cast<size_t>(m_nState) < m_StateFunc.size()) m_StateFunc[static_cast<size_t>(m_nState)]();
}

void cScene::CommonFadeIn(const std::function<void()>& draw) {
  draw();
  // Once the fade reports done, the scene moves to state 1, its first own state, or Leave if it
  // has none.
  if (DDFadeIn(DispColorPalette, 0, 255, 0, 0, 0, SceneManager.m_nFadeSpeed, ColorPalette, false)) m_nState = 1;
}

bool cScene::CommonFadeOut(int ownIndex, bool resetCursor) {
  // Returns false while the fade is still going, so callers repeat it each frame. On completion
  // the next frame's SwitchScene deletes this scene.
  if (!DDFadeOut(DispColorPalette, 0, 255, 0, 0, 0, SceneManager.m_nFadeSpeed, ColorPalette, false)) return false;
  DDFillSurface(&BackBuffer, 16);
  if (resetCursor) MenuCursor.ResetCursor();
  SceneManager.m_nPrevScene = ownIndex;
  SceneManager.m_nScene = SceneManager.m_nNextScene;
  return true;
}

// ---- cSceneManager ----

cSceneManager::cSceneManager() = default;
cSceneManager::~cSceneManager() { DeleteAllScenes(); }

void cSceneManager::SetSceneFactory(SceneFactory factory) { m_factory = std::move(factory); }

cScene* cSceneManager::Scene(int index) const {
  return index >= 0 && index < kSceneCount ? m_pScenes[static_cast<size_t>(index)].get() : nullptr;
}

void cSceneManager::DeleteAllScenes() {
  for (int index :
       {SCENE_TITLE, SCENE_WORLDMAP, SCENE_STORY_SAVE, SCENE_CHALLENGE_SELECT, SCENE_OPTION, SCENE_STAGE_PLAY})
    m_pScenes[static_cast<size_t>(index)].reset();
  CurrentPlayScene = nullptr;
}

void cSceneManager::SwitchScene(int index) {
  // An out-of-range index clears every slot. A scene already made is kept, so it persists across
  // frames.
  for (int other :
       {SCENE_TITLE, SCENE_STORY_SAVE, SCENE_WORLDMAP, SCENE_CHALLENGE_SELECT, SCENE_STAGE_PLAY, SCENE_OPTION})
    if (other != index) m_pScenes[static_cast<size_t>(other)].reset();
  // Nothing may reach a stage-play scene that is gone.
  if (!m_pScenes[SCENE_STAGE_PLAY]) CurrentPlayScene = nullptr;
  if (index < 0 || index >= kSceneCount) return;
  auto& slot = m_pScenes[static_cast<size_t>(index)];
  if (slot) return;
  // Logs "scene <from> <to>" only on a change; before the first trace, "from" is m_nPrevScene.
  if (platform::TraceOn() && m_nTraceScene != index)
    platform::TraceLine("scene " + std::to_string(m_nTraceScene < 0 ? m_nPrevScene : m_nTraceScene) + " " +
                        std::to_string(index));
  m_nTraceScene = index;
  // With no factory, or a factory that returns nothing, the slot stays empty. The failure is then
  // logged and retried every frame while RunFrame runs no scene.
  slot = m_factory ? m_factory(index) : nullptr;
  if (!slot) ReportLogEc("scene %d (%s) cannot be made", index, std::string(SceneName(index)).c_str());
}

void cSceneManager::WaitNextFrame() {
  // With lpDTCon set, no wait is done here; presenting goes through DDPresent instead.
  if (!lpDTCon) WaitFrameTime(static_cast<DWORD>(m_nFrameRate));
}

void cSceneManager::PresentFrame() {
  if (lpDTCon) {
    // A failed present makes the main window restore the device before this thread goes on.
    if (!DDPresent(m_nFrameRate, 0, nullptr)) SendMessage(hMainWnd.load(), WM_RESTOREDEVICE, 0, 0);
    return;
  }
  DDPresentBackBuffer(m_nFrameRate);
}

bool cSceneManager::RestoreLostSurfaces() {
  if (lpDTCon) return true;
  // Work is done only when the primary surface is lost. A false return makes RunFrame return 0.
  if (!PrimarySurface.lpDDS || PrimarySurface.lpDDS->lpSurface->IsLost() != DDERR_SURFACELOST) return true;
  if (!DDRestore()) return false;
  if (!RestoreSurfaces(SpecialBmpSD) || !RestoreSurfaces(EffectSD) || !RestoreSurfaces(SwordSD) ||
      !RestoreSurfaces(PictureSD) || !RestoreSurfaces(MenuSD) || !RestoreSurfaces(Off_Msg))
    return false;
  for (int i = 0; i < FONT_COUNT; ++i) {
    DDSURFACEDATA& sheet = DigitSD[i];
    if (!sheet.lpDDS || !sheet.lpDDS->lpSurface || sheet.lpDDS->lpSurface->IsLost() != DDERR_SURFACELOST) continue;
    sheet.lpDDS->lpSurface->Restore();
    // Digit sheets are redrawn from their fonts rather than reloaded from a file.
    if (!sheet.bSystemMemory) RenderDigitSheet(&sheet, &Fonts[i]);
  }
  if (!Off_Msg.empty()) EcLogf("if ( !RestoreSurface(Off_Msg) ) Off_Msg[0].bLost = %d", Off_Msg.front().bLost);
  return true;
}

void cSceneManager::DrawFps(DWORD fps, DWORD ms) {
  // A ring of 16 frame times, averaged once it wraps as sum >> 4. For example, sixteen 17 ms
  // frames sum to 272, giving an average of 17; the value is held until the next wrap.
  m_FrameTimes[static_cast<size_t>(m_nFrameTimeIndex)] = ms;
  if (++m_nFrameTimeIndex == 16) {
    m_nFrameTimeIndex = 0;
    DWORD sum = 0;
    for (DWORD t : m_FrameTimes) sum += t;
    m_nFrameTimeAverage = sum >> 4;
  }
  // ShowFps 2 prints with Fonts[0]; any other nonzero setting prints with Fonts[1] in a window.
  if (IniSettings.ShowFps == 2)
    Fonts[0].Printf(&BackBuffer, 549, 469, "FPS%2d(%2d)", static_cast<int>(fps), static_cast<int>(m_nFrameTimeAverage));
  else
    Fonts[1].PrintfInWindow(&BackBuffer, 495, 463, 0, 0, "FPS%2d(%2d)", static_cast<int>(fps),
                            static_cast<int>(m_nFrameTimeAverage));
}

int cSceneManager::RunFrame() {
  WaitNextFrame();
  StartStopwatch();
  // Returning 0 tells the caller the frame loop must end.
  if (!lpDTCon && !RestoreLostSurfaces()) return 0;
  ReadInputDevices(KeyInputList);
  CatchThrownText([this] { SwitchScene(m_nScene); });
  if (cScene* scene = Scene(m_nScene)) scene->Run();
  const DWORD fps = CountFps(true);
  const DWORD ms = GetStopwatch(true);
  if (CurrentPlayScene) CurrentPlayScene->m_nFps = static_cast<int>(fps);
  if (IniSettings.ShowFps != 0 && Fonts[0].Created()) DrawFps(fps, ms);
  PresentFrame();
  return 1;
}

void cSceneManager::RequestSceneBgm(int category) {
  const cSystemData& system = CurrentSystemData();
  // An out-of-range category counts as tune 0. A repeated nonzero tune sends nothing, so the music
  // keeps playing, while tune 0 is always sent.
  const int tune =
      category >= 0 && category < static_cast<int>(system.m_FrontBgm.size()) ? system.m_FrontBgm.VecAt(category) : 0;
  if (tune != 0 && tune == m_nTune) return;
  m_nTune = tune;
  SendMessage(hMainWnd.load(), WM_PLAYBGM, static_cast<WPARAM>(category), 0);
}

void RequestSe(int sound) { SendMessage(hMainWnd.load(), WM_PLAYSE, static_cast<WPARAM>(sound), 0); }

void RequestDbSe(int sound) {
  // Only the low 16 bits count, and 0 plays nothing. For example, 0x10003 becomes entry 3, which
  // plays kDatabaseSoundBase + 3.
  const auto entry = static_cast<std::uint16_t>(sound);
  if (entry != 0) RequestSe(kDatabaseSoundBase + entry);
}
