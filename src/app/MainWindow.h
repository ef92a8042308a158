#pragma once
// The program's one window on the main thread: its own life (activation,
// Escape, the orderly close) and the requests the other threads send it.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Messages.h"
#include "platform/input/Input.h"
#include "platform/process/CloseSignals.h"

class cMainWindow {
 public:
  // Makes the window, owned by the calling (main) thread; it is the game
  // window's handle from then on (GameWindow.h).
  void Create();
  // Closes the window for good: later messages to it are dropped.
  void Destroy();
  // Frees the window object once no message can reach it any more.
  void Release();
  HWND Handle() const { return m_window.get(); }
  LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Start-up has placed and shown the window: a close saves its place from then on.
  void MarkPlaced() { m_bPlaced = true; }
  // A close was served: the window is gone for good.
  bool Closed() const { return m_bDestroyed; }
  // The person has asked for the close (Escape, the desktop's close, SIGTERM).
  // A close signal counts from its arrival, before the window's next turn
  // turns it into the close, so a step it cut short is not told as failed.
  bool CloseAsked() const { return m_bCloseAsked.load() || platform::CloseSignalsCaught() != 0; }
  // The editor notices of a test play.
  void NotifyEditorStart();
  void NotifyEditorExit(int value);

 private:
  void Close();
  void AskForClose();
  bool EndPauseLoop();
  void SavePlacement();
  LRESULT PlayBgm(WPARAM category, LPARAM tune);
  void ServeDialogRequest(UINT message, WPARAM wParam, platform::PressNumber asking);
  void ServeRequest(UINT message, WPARAM wParam, platform::PressNumber asking);
  void EnterRankingName();
  void LoadStageFile();
  void LoadReplayFile();
  void SaveReplayFile(int slot);

  std::unique_ptr<platform::Window> m_window;
  bool m_bDestroyed = false;
  bool m_bPlaced = false;
  std::atomic<bool> m_bCloseAsked{false};  // the person has asked for the close (Escape, the desktop)
  int m_nServing = 0;                      // requests of other threads being served, one within another
  bool m_bCloseDeferred = false;           // a close came while serving: it goes on once they are done
};

extern cMainWindow MainWindow;

// The open dialogs' filters: display text and pattern pairs, ended by an
// empty string. A pattern names the extension, as its display text shows it.
extern const std::string_view kStageFileFilter;
extern const std::string_view kReplayFileFilter;

// The open-file dialog of the window thread: the chosen path, or "" when cancelled.
std::string ChooseFile(const char* initialFolder, const char* title, std::string_view filter);

// The replay save dialog with its proposed name for the stage: the chosen path, or "".
std::string ReplaySaveDialog(const std::string& stageName);

// Around the modal name entry: the worker threads wait in their own waits, so
// these leave them as they are.
void SuspendGameThreads();
void ResumeGameThreads();
