/*
 * Runs stage play as a cScene whose play scene reaches the window, input, sound and scene manager
 * only through the overrides listed here. Run calls Enter while the state is -1 and then fades in.
 * Run hands every other state except the fade-out to RunStageState, and the fade-out goes to
 * Leave, which sets the state back to -1.
 */
#pragma once
// Scene 4, stage play, as the scene manager drives it: the shell's scene object
// owns the attempt's run-time state and runs stage play's states on it.
#include <memory>

#include "app/Scene.h"
#include "stage/StagePlayScene.h"
#include "stage/StageScene.h"

// Both bases are private, so only the owned play scene, which is given this object as its hooks
// and its shell, calls these overrides.
class cStageScene final : public cScene, private cStageShell, private cStagePlayHooks {
 public:
  cStageScene();
  ~cStageScene() override;
  void Run() override;
  void Enter() override;
  void FadeIn() override;
  void Leave() override;

 private:
  // cStageShell
  bool PauseKeyDown() override;
  void DrawStage(int bPlaying, int bFrozen, int bTimeWarn, int bFooter) override;
  int FrameRate() const override;
  bool DirectStart() const override;
  bool TestPlay() const override;
  int PlayMode() const override;
  int GameMode() const override;
  void SetNextScene(int scene) override;
  void PlayCursorSe(WORD dir) override;
  void CyclePalette() override;
  void PostClose() override;
  KeyRead ReadKey(int virtualKey) override;
  // Blocks the game thread, polling, until the window thread's dialog reports that it is done.
  void SaveReplay(int slot) override;
  // Runs the pause or ranking loop on its own thread and waits for it. It returns the loop's
  // result, or 0 when the thread cannot start.
  int RunModalLoop(ModalLoop loop) override;
  void WaitNextFrame() override;
  bool RestoreLostSurfaces() override;
  void PresentFrame() override;
  void ReadInput(cCheckedVector<cKeyInput>& input) override;
  bool AppActive() const override;
  bool TakeQuitMessage() override;
  void PostQuitToSelf() override;
  bool RankingOn() const override;
  void EnterRankingName(std::string& name) override;
  DWORD RealTimeMs() const override;
  bool English() const override;
  // cStagePlayHooks
  void RequestSe(int sound) override;
  void RequestDbSe(int sound) override;
  void PlayStageBgm(int tune) override;
  bool FlashColor(int kind, DWORD& color, int& colorOp) override;
  const cLoadContext& LoadContext() const override;

  // Made in the constructor. The destructor clears CurrentPlayScene when it still points here.
  std::unique_ptr<cStagePlayScene> m_pPlay;
};
