#include "app/MainWindow.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/GlobalObjects.h"
#include "app/NameEntryDialog.h"
#include "app/Scene.h"
#include "app/Shell.h"
#include "app/TitleScene.h"
#include "gamedata/Database.h"
#include "gamedata/OptionData.h"
#include "gamedata/PathTable.h"
#include "gamedata/SaveData.h"
#include "gamedata/SystemData.h"
#include "library/draw/Draw.h"
#include "library/sound/Bgm.h"
#include "library/sound/Sound.h"
#include "library/util/FileFailure.h"
#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "library/util/MesBox.h"
#include "library/util/Path.h"
#include "library/util/Text.h"
#include "library/window/FileDialog.h"
#include "platform/HostPath.h"
#include "platform/input/VirtualKeys.h"
#include "platform/overlay/Overlay.h"
#include "platform/process/EditorLink.h"
#include "platform/window/GameWindow.h"
#include "records/RecordIo.h"
#include "records/StageData.h"
#include "records/StageLoader.h"
#include "stage/Replay.h"
#include "stage/StagePlayScene.h"

cMainWindow MainWindow;

using namespace std::string_view_literals;
const std::string_view kStageFileFilter = "StageFile ( *.stg4_*;*.rpl4_* )\0*.stg4_*;*.rpl4_*\0\0"sv;
const std::string_view kReplayFileFilter = "ReplayFile ( *.rpl4_* )\0*.rpl4_*\0\0"sv;

void cMainWindow::Create() {
  m_bCloseAsked = false;
  m_window = std::make_unique<platform::Window>(GetCurrentThreadId(),
                                                [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
                                                  return MsgProc(window, message, wParam, lParam);
                                                });
  platform::BindGameWindow(m_window.get());
}

void cMainWindow::Destroy() {
  if (!m_window || m_bDestroyed) return;
  m_bDestroyed = true;
  MsgProc(m_window.get(), WM_DESTROY, 0, 0);
}

void cMainWindow::Release() {
  if (m_window) platform::BindGameWindow(nullptr);
  m_window.reset();
  m_bDestroyed = false;
}

void SuspendGameThreads() {
  for (cThread* thread : {&thGame, &thPause, &thRanking, &thLoadStage}) thread->Suspend();
}

void ResumeGameThreads() {
  for (cThread* thread : {&thGame, &thPause, &thRanking, &thLoadStage}) thread->Resume();
}

void cMainWindow::NotifyEditorStart() { platform::SendEditorNotice(1, 1); }
void cMainWindow::NotifyEditorExit(int value) { platform::SendEditorNotice(0, value); }

// The place and size the user left the window at, not one a window manager
// shows in passing. A window that may not change size has no size or
// maximised state of the user's to keep, whatever a window manager made of
// it: it keeps its own.
void cMainWindow::SavePlacement() {
  if (IniSettings.WindowMode == 0 || !m_bPlaced || !WindowPlacement) return;
  const HWND window = Handle();
  if (IsIconic(window)) return;
  WINDOWPLACEMENT placement;
  placement.rcNormalPosition = RECT{0, 0, 640, 480};
  GetWindowPlacement(window, &placement);
  const RECT& rect = placement.rcNormalPosition;
  const bool sizeable = IsWindowSizeable(window);
  const SIZE client = sizeable ? SIZE{rect.Width(), rect.Height()} : SIZE{640, 480};
  const bool maximised = sizeable && placement.showCmd == SW_SHOWMAXIMIZED;
  WindowPlacement->Set(rect.left, rect.top, client.cx, client.cy, maximised ? 1 : 0);
  WindowPlacement->SaveToFile(PathTable[PATH_WINDOW], PlayerContext());
}

// The pause loop is told to end; once it has, the play frame that waited for
// it asks for the close again (true). A loop that does not end in time, stuck
// where no quit reaches it, is ended with the rest. Only the pause loop goes
// so: after the ranking display the stage goes on to the next scene, where no
// play frame would ask again, and it ends with the game thread that waits for it.
bool cMainWindow::EndPauseLoop() {
  if (!thPause.m_hThread.load()) return false;
  EcLog("WM_CLOSE thPause.m_hThread");
  if (CurrentPlayScene) CurrentPlayScene->m_bQuit = 1;
  PostThreadMessage(thPause.m_dwThreadId, WM_QUIT, 0, 0);
  return thPause.ReleasedWithin(cThread::kLastPoll);
}

void cMainWindow::Close() {
  // A close served within another thread's request (a stage load serves the
  // window's messages while it runs) cannot end that thread, which waits for
  // the request: the load is given up, and the close goes on once the request is done.
  if (m_nServing > 0) {
    m_bCloseDeferred = true;
    GiveUpStageLoad();
    return;
  }
  SavePlacement();
  if (EndPauseLoop()) return;
  EcLog(ShellText("WM_CLOSE 成功！"));
  BgmPlayer.StopBgm();
  thLoadStage.Exit();
  // The game thread starts the modal loops' threads: it ends first, so that
  // nothing starts or releases them while they are ended here. A game thread
  // left running may still be waiting for one: the loops are left with it.
  const bool gameEnded = thGame.Exit();
  EcLog("thGame.Exit()");
  if (gameEnded) {
    thPause.Exit();
    thRanking.Exit();
  }
  EcLog("thPause.Exit()");
  Destroy();
}

LRESULT cMainWindow::PlayBgm(WPARAM category, LPARAM tune) {
  if (category > BGMCAT_STAGE) return 0;
  const int entry = static_cast<int>(category);
  if (category == BGMCAT_STAGE) {
    if (PlayData) PlayData->nBgmNo = static_cast<int>(tune);
    BgmPlayer.SetBgmFile(entry, Database->Bgm.VecAt(static_cast<int>(tune)).m_File);
    if (tune == 0) {
      BgmPlayer.StopBgm();
      return 0;
    }
    BgmPlayer.PlayBgm(0, entry, PlayData ? PlayData->nBgmParam : 1, 1);
    return 0;
  }
  const cSystemData& system = CurrentSystemData();
  const int number = system.m_FrontBgm.VecAt(entry);
  if (number == 0) {
    BgmPlayer.StopBgm();
    return 0;
  }
  BgmPlayer.SetBgmFile(entry, Database->Bgm.VecAt(number).m_File);
  BgmPlayer.PlayBgm(0, entry, system.m_FrontBgmLoop.VecAt(entry), 1);
  return 0;
}

std::string ChooseFile(const char* initialFolder, const char* title, std::string_view filter) {
  char buffer[260] = {};
  DDSetDialogMode(1);
  const int chosen = OpenFileDialog(MainWindow.Handle(), buffer, sizeof buffer, initialFolder, title,
                                    std::string(filter).c_str(), nullptr, false, nullptr);
  DDSetDialogMode(0);
  return chosen ? std::string(buffer) : std::string();
}

// The ranking name is edited in place: the options' name while the options
// screen is open, else the play record's.
void cMainWindow::EnterRankingName() {
  DDSetDialogMode(1);
  SuspendGameThreads();
  std::string* name = SceneManager.PlayMode == PLAYMODE_OPTION ? (OptionData ? &OptionData->m_RankingName : nullptr)
                                                               : (PlayData ? &PlayData->RankName : nullptr);
  {
    cNameEntryDialog dialog(IDD_NAMEENTRY, nullptr, 0, nullptr, name, !bWindowed.load(), IniSettings.English != 0);
    dialog.DoModal(0);
  }
  DDSetDialogMode(0);
  ResumeGameThreads();
  // A close at the dialog leaves the sender waiting, for the close to end it
  // there: nobody confirmed the name, so nothing after the dialog may run.
  if (!CloseAsked()) bNameEntryDone = 1;
}

void cMainWindow::LoadStageFile() {
  const std::string path = ChooseFile(
      "data\\stg4\\", IniSettings.English ? "Load stage file" : ShellText("ステージファイルの読み込み").c_str(),
      kStageFileFilter);
  // A stage that fails to load is reported to the sender as a failure (the
  // title stays), and the program closes in order; one refused unread (no
  // plain file: a FIFO, a device) changed nothing, and the game goes on.
  const bool loaded = !path.empty() && StartStageFromFile(path, 0);
  if (!path.empty() && !loaded && platform::IsRegularFile(path)) PostMessage(Handle(), WM_CLOSE, 0, 0);
  bFileDlgResult = loaded ? 1 : 0;
  bFileDlgDone = 1;
}

namespace {

std::string ReplayLoadFailureReason(const cReplayLoadFailure& failure) {
  switch (failure.kind) {
    case cReplayLoadFailure::kUnreadable:
      return ReadFailureReason(failure.unread);
    case cReplayLoadFailure::kEmpty:
      return ShellText("ファイルが空です");
    case cReplayLoadFailure::kStageOnly:
      return ShellText("ステージだけでリプレイのデータがありません");
    case cReplayLoadFailure::kDamaged:
      break;
  }
  return ShellText("ファイルが壊れているか、途中で切れています");
}

void ShowReplayLoadFailure(const std::string& path, const cReplayLoadFailure& failure) {
  ErrMesBoxf(ShellText("リプレイファイル %s が読み込めません！\n%s").c_str(), path.c_str(),
             ReplayLoadFailureReason(failure).c_str());
}

}  // namespace

// The replay is played from the path kept in the stage data: each loop of
// the playback reads it again. A file that does not load is reported to the
// user and to the sender as a cancel, so the title stays.
void cMainWindow::LoadReplayFile() {
  std::string path = ChooseFile(
      "user_data\\rpl4", IniSettings.English ? "Load replay file" : ShellText("リプレイファイルの読み込み").c_str(),
      kReplayFileFilter);
  cReplayLoadFailure failure;
  const bool loaded =
      !path.empty() && ReplayData && StageData && StageDataOrg && PlayData &&
      ::LoadReplayFile(path, *ReplayData, *StageData, *StageDataOrg, *PlayData, PlayerContext(), &failure);
  if (loaded) {
    MakeRelativePathStr(path);
    StageData->m_strPath = path;
  }
  if (!path.empty() && !loaded) ShowReplayLoadFailure(path, failure);
  bFileDlgResult = loaded ? 1 : 0;
  bFileDlgDone = 1;
}

std::string ReplaySaveDialog(const std::string& stageName) {
  const std::string extension = ReplayExtension();
  char buffer[260] = {};
  const std::string proposed = DefaultReplayName(stageName);
  std::snprintf(buffer, sizeof buffer, "%s", proposed.c_str());
  // Display text and pattern, each ended by a NUL, and an empty string.
  std::string filter = "ReplayFile ( *." + extension + " )";
  filter += '\0';
  filter += "*." + extension;
  filter.append(2, '\0');
  DDSetDialogMode(1);
  const int chosen =
      SaveFileDialog(MainWindow.Handle(), buffer, "user_data\\rpl4\\",
                     IniSettings.English ? "Save replay file" : ShellText("リプレイファイルの保存").c_str(),
                     filter.c_str(), extension.c_str(), true);
  DDSetDialogMode(0);
  return chosen ? std::string(buffer) : std::string();
}

// Slot 0 is this attempt, slot 1 the attempt before, each with the play
// record it started from.
void cMainWindow::SaveReplayFile(int slot) {
  const std::string path = ReplaySaveDialog(PlayData ? PlayData->StageName : std::string());
  cReplayData* replay = slot == 0 ? ReplayData : ReplayDataPrev;
  cSaveData* start = slot == 0 ? PlayDataAtStart : PlayDataAtStartPrev;
  // A replay that cannot be written is told to the user and the attempt plays
  // on as after a cancel: closing would throw away the play since the last save.
  bool saved = false;
  if (!path.empty() && replay && start && StageData && StageDataOrg) {
    saved = ::SaveReplayFile(path, *replay, *StageData, *StageDataOrg, *start, PlayerContext());
    if (!saved) ShowWriteFailure("リプレイ", path, LastWriteFailure());
  }
  bFileDlgResult = saved ? 1 : 0;
  bFileDlgDone = 1;
}

// The person's close (Escape, the desktop's close) goes as a close of the
// program's own does, and from then on refuses dialogs.
void cMainWindow::AskForClose() {
  m_bCloseAsked = true;
  PostMessage(Handle(), WM_CLOSE, 0, 0);
}

// A request of another thread, which waits for it; a close asked for meanwhile
// goes on after it.
void cMainWindow::ServeRequest(UINT message, WPARAM wParam, platform::PressNumber asking) {
  ++m_nServing;
  ServeDialogRequest(message, wParam, asking);
  if (--m_nServing == 0 && std::exchange(m_bCloseDeferred, false)) PostMessage(Handle(), WM_CLOSE, 0, 0);
}

// Once the person has asked for the close, a dialog asked for is not shown:
// a file dialog is answered as cancelled, and the close it waits behind goes on
// in order; the name's sender is left waiting for the close to end it.
// A dialog shown takes the keys typed after the press that asked for it.
void cMainWindow::ServeDialogRequest(UINT message, WPARAM wParam, platform::PressNumber asking) {
  if (m_bCloseAsked) {
    if (message != WM_NAMEENTRY) {
      bFileDlgResult = 0;
      bFileDlgDone = 1;
    }
    return;
  }
  platform::overlay::TypeAheadAfter(asking);
  switch (message) {
    case WM_NAMEENTRY:
      EnterRankingName();
      break;
    case WM_LOADSTAGEFILE:
      LoadStageFile();
      break;
    case WM_LOADREPLAYFILE:
      LoadReplayFile();
      break;
    default:
      SaveReplayFile(static_cast<int>(wParam));
      break;
  }
  platform::overlay::TypeAheadAfter(0);
}

LRESULT cMainWindow::MsgProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages still queued for the window after it was destroyed go nowhere.
  if (m_bDestroyed && message != WM_DESTROY) return 0;
  switch (message) {
    case WM_DESTROY:
      EcLog("WM_DESTROY");
      hMainWnd = nullptr;
      // A start that failed has sent its own end notice.
      if (bTestPlay.load() && bInitDone.load()) NotifyEditorExit(1);
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) AskForClose();
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_CLOSE) AskForClose();
      return 0;
    case WM_ACTIVATEAPP:
      bAppActive = static_cast<int>(wParam);
      return 0;
    case WM_NAMEENTRY:
    case WM_LOADSTAGEFILE:
    case WM_LOADREPLAYFILE:
    case WM_SAVEREPLAYFILE:
      ServeRequest(message, wParam, static_cast<platform::PressNumber>(lParam));
      return 0;
    case WM_PLAYSE:
      DS_Play(SoundList.VecAt(static_cast<int>(wParam)), 0);
      return 0;
    case WM_PLAYBGM:
      return PlayBgm(wParam, lParam);
    case WM_RESTOREDEVICE:
      DDRestoreSurface();
      return 0;
    case WM_SHOWWINDOW:
      ShowWindow(Handle(), SW_RESTORE);
      return 0;
    default:
      return 0;
  }
}
