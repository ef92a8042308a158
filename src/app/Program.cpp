#include "app/Program.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ChallengeScene.h"
#include "app/GlobalObjects.h"
#include "app/MainWindow.h"
#include "app/OptionScene.h"
#include "app/Scene.h"
#include "app/Shell.h"
#include "app/StageScene.h"
#include "app/StartUp.h"
#include "app/StorySaveScene.h"
#include "app/TitleScene.h"
#include "app/WorldMapScene.h"
#include "library/util/FrameTiming.h"
#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "library/util/MesBox.h"
#include "library/util/Path.h"
#include "library/util/SystemReport.h"
#include "platform/Clock.h"
#include "platform/Descriptors.h"
#include "platform/Diagnostics.h"
#include "platform/Harness.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/Thread.h"
#include "platform/display/FrameHandOver.h"
#include "platform/input/Input.h"
#include "platform/overlay/Overlay.h"
#include "platform/process/CloseSignals.h"
#include "platform/process/CopyGuard.h"
#include "platform/window/WindowSession.h"
#include "records/RecordIo.h"

std::atomic<int> bTestPlay{0};
std::atomic<int> bInitDone{0};
std::atomic<int> bAppActive{0};
std::atomic<int> bWindowed{0};
std::atomic<int> bFreeStageStart{0};
std::atomic<int> bBlitPresent{0};
std::atomic<int> bNameEntryDone{0};
std::atomic<int> bFileDlgDone{0};
std::atomic<int> bFileDlgResult{0};
INISETTINGS IniSettings;
cThread thGame;
cThread thPause;
cThread thRanking;
cThread thLoadStage;

const std::string& ShellText(const char* utf8) {
  static std::mutex mutex;
  static std::map<const char*, std::string> texts;
  std::lock_guard lock(mutex);
  auto [entry, added] = texts.try_emplace(utf8);
  if (added) entry->second = Sjis(utf8);
  return entry->second;
}

namespace {

// A start the person ended (a No, a Cancel) is no failure; one that could not start is.
constexpr int kExitAbandoned = 0;
constexpr int kExitFailed = 1;

std::unique_ptr<cScene> MakeScene(int index) {
  switch (index) {
    case SCENE_TITLE:
      return std::make_unique<cTitleScene>();
    case SCENE_WORLDMAP:
      return std::make_unique<cWorldMapScene>();
    case SCENE_STORY_SAVE:
      return std::make_unique<cStorySaveScene>();
    case SCENE_CHALLENGE_SELECT:
      return std::make_unique<cChallengeSelectScene>();
    case SCENE_STAGE_PLAY:
      return std::make_unique<cStageScene>();
    case SCENE_OPTION:
      return std::make_unique<cOptionScene>();
    default:
      return nullptr;
  }
}

// The report log is the first file the player writes in the project folder.
// When it cannot be made (a read-only folder, say) nothing can be saved either,
// so the player tells why on stderr and in a box before it ends, not silently.
void TellReportRefused(const std::string& report, int error) {
  const char* why = std::strerror(error);
  // Out of descriptors, the folder is not what failed.
  std::fprintf(stderr, "zandrel: %s cannot be created (%s)%s\n", platform::Cp932ToUtf8(report).c_str(),
               platform::OpenFailureText(error).c_str(),
               platform::OutOfDescriptors(error) ? "" : ": the player needs a project folder it can write to");
  ErrMesBoxf(ShellText("「%s」の作成に失敗しました！（%s）\nフォルダに書き込みできるか確認して下さい。").c_str(),
             report.c_str(), why);
}

// The report's own name is made full before the report exists: what the
// platform has to say meanwhile (a folder name CP932 cannot hold, which does
// not stop the play) is kept for the report, not put on the terminal.
std::vector<std::string> MakeReportPathFull(std::string& report) {
  std::vector<std::string> said;
  platform::SetDiagnosticSink([&said](std::string_view line) { said.emplace_back(line); });
  MakeFullPathStr(report);
  platform::SetDiagnosticSink(nullptr);
  return said;
}

enum class SecondStart { Goes, Abandoned, Failed };

// The running copy closes in order as from its window's close (saving what it
// saves then); one that has not let go by then is ended outright. It is
// given a second more than the bound within which a close by signal ends it,
// so that a copy that cannot close in order still ends itself first.
// A process killed may take a while to let its files go (a large one's
// memory is taken apart first).
constexpr platform::CopyEndingWaits kRunningCopyWaits{.closeMs = platform::kCloseBySignalBoundMs + 1000,
                                                      .killMs = 2000};

bool CloseAsked() { return MainWindow.CloseAsked(); }

// The running copy is left as it is, and this start ends as the person's No does.
SecondStart FailedToEndTheRunningCopy() {
  MesBox(ShellText("プログラムの終了に失敗しました。"), ShellText("二重起動"), MB_OK);
  return SecondStart::Abandoned;
}

// The double-start question: Goes for a Yes. A close before or during it
// ends the start as a No would; a question no one could see (no display)
// leaves the running copy alone, and this start fails.
SecondStart AskWhetherToEndTheRunningCopy() {
  platform::BoxAnswer answer;
  const bool asked = StartStep("the double-start question", [&answer] {
    const unsigned quits = platform::overlay::QuitsHeard();
    answer = platform::AskMessageBox(
        ShellText("既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nRunning this "
                  "program now. Restart?"),
        ShellText("二重起動"), MB_YESNO);
    // The question's own window closed by the desktop is the close of this start.
    if (platform::overlay::QuitsHeard() == quits) return true;
    EndStartAtClose();
    return false;
  });
  if (!asked) return SecondStart::Abandoned;
  if (answer.unseen) return SecondStart::Failed;
  return answer.id == IDYES ? SecondStart::Goes : SecondStart::Abandoned;
}

// The guard claimed on a thread of its own, so that a close ends a start
// whose walk is held in a file system that does not answer: nothing when a
// close came first. The claim is then left running with the guard, and the
// process ends as after any thread left running.
std::optional<platform::CopyGuard::Claim> ClaimUnlessClosed(platform::CopyGuard& guard, std::string& why) {
  struct Claiming {
    platform::CopyGuard::Claim claim{};
    std::string why;
  };
  const auto claiming = std::make_shared<Claiming>();
  const platform::Thread thread([&guard, claiming] { claiming->claim = guard.TryHold(&claiming->why); });
  // A close that stops the wait is told by the step, which then ends the start.
  const bool claimed = StartStep("the walk to the single-instance guard", [&thread] {
    const auto ended = [&thread] { return thread.Ended(); };
    platform::WaitUntil(ended, std::numeric_limits<int>::max(), &CloseAsked);
    return true;
  });
  if (!claimed) return std::nullopt;
  why = claiming->why;
  return claiming->claim;
}

// Claims the guard: Goes when this start holds it, or when nothing can guard
// it (said in the log); nothing when a running copy holds it.
std::optional<SecondStart> HoldOrGoUnguarded(platform::CopyGuard& guard) {
  std::string why;
  const auto claim = ClaimUnlessClosed(guard, why);
  if (!claim) return SecondStart::Abandoned;
  switch (*claim) {
    case platform::CopyGuard::Claim::Held:
      return SecondStart::Goes;
    case platform::CopyGuard::Claim::Failed:
      ReportLogEc("the single-instance guard cannot be had (%s): this start is not guarded", why.c_str());
      return SecondStart::Goes;
    case platform::CopyGuard::Claim::OutOfDescriptors:
      // A start that cannot go on for want of descriptors ends, as at any step, rather than play unguarded.
      platform::DiagnosticOnTerminalToo("the single-instance guard cannot be had (" + why + "): the start ends");
      return SecondStart::Failed;
    case platform::CopyGuard::Claim::ByCopy:
      break;
  }
  return std::nullopt;
}

// How the ask went, for the log: sent, or why it could not be.
std::string HowAsked(const platform::CopyGuard& guard) {
  return guard.Asked() ? "was asked to close" : "could not be asked to close (" + guard.AskRefusal() + ")";
}

// Says what was done to the running copy, and whether this start may go on to take the guard.
bool TellHowTheRunningCopyEnded(const platform::CopyGuard& guard, platform::CopyEnding ending) {
  const std::string asked = HowAsked(guard);
  const int closeSeconds = kRunningCopyWaits.closeMs / 1000;
  switch (ending) {
    case platform::CopyEnding::Closed:
      if (guard.Asked())
        ReportLog("the running copy was asked to close and has closed");
      else
        ReportLogEc("the running copy %s and has ended all the same", asked.c_str());
      return true;
    case platform::CopyEnding::EndedOutright:
      ReportLogEc("the running copy %s and did not close within %d s: it was ended outright (SIGKILL), saving nothing",
                  asked.c_str(), closeSeconds);
      return true;
    case platform::CopyEnding::Refused:
      ReportLogEc(
          "the running copy %s and did not close within %d s; its process is unknown here (in another PID "
          "namespace, on another machine, or a lock held through an open file): it is not ended",
          asked.c_str(), closeSeconds);
      return false;
    case platform::CopyEnding::KilledStillHolding:
      ReportLogEc(
          "the running copy %s and did not close within %d s; it was sent SIGKILL and still held the "
          "single-instance guard %d ms later: this start does not go on",
          asked.c_str(), closeSeconds, kRunningCopyWaits.killMs);
      return false;
    case platform::CopyEnding::Stopped:  // the close that stopped the wait has ended the step
      return false;
  }
  return false;
}

// The copy holding the guard now (perhaps another than the one asked about)
// is asked to close through it, and waited for; a close during the wait
// ends the start at once. Start-up goes on only with the guard its own.
SecondStart EndTheRunningCopy(platform::CopyGuard& guard) {
  if (const auto start = HoldOrGoUnguarded(guard)) return *start;
  platform::CopyEnding ending{};
  if (!StartStep("the wait for the running copy", [&] {
        ending = guard.EndRunningCopy(kRunningCopyWaits, &CloseAsked);
        return true;
      }))
    return SecondStart::Abandoned;
  if (ending == platform::CopyEnding::Stopped) return SecondStart::Abandoned;
  if (!TellHowTheRunningCopyEnded(guard, ending)) return FailedToEndTheRunningCopy();
  if (const auto start = HoldOrGoUnguarded(guard)) return *start;
  ReportLogEc("the single-instance guard was taken by process %d, another copy: it is not ended",
              static_cast<int>(guard.RunningCopy().pid));
  return FailedToEndTheRunningCopy();
}

// Second start: ask whether to end the running copy, the holder of the
// guard's lock as the kernel names it.
SecondStart TakeSingleInstance(platform::CopyGuard& guard) {
  if (const auto start = HoldOrGoUnguarded(guard)) return *start;
  const SecondStart answer = AskWhetherToEndTheRunningCopy();
  if (answer != SecondStart::Goes) return answer;
  return EndTheRunningCopy(guard);
}

// The window's key message for a scripted Escape (the live keyboard's keys
// reach the window as they are pressed). The key is read from the script once
// per frame, right after the frame's input read, by whichever thread runs the
// frame (the game thread, or a pause or ranking loop while the game thread
// waits for it). An Escape still held when a box or dialog has ended since the
// last look was pressed for it (cancelling a file dialog must not end the
// program).
class EscapeForwarder {
 public:
  void Look() {
    if (!platform::KeyboardScripted()) return;
    const bool down = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
    const unsigned dialogsEnded = platform::overlay::DialogsEnded();
    if (dialogsEnded != m_dialogsEnded) m_wasDown = down;
    m_dialogsEnded = dialogsEnded;
    if (down && !m_wasDown) PostMessage(hMainWnd.load(), WM_KEYDOWN, VK_ESCAPE, 0);
    m_wasDown = down;
  }

 private:
  bool m_wasDown = false;
  unsigned m_dialogsEnded = platform::overlay::DialogsEnded();
};

int PumpMessages() {
  for (;;) {
    platform::ServiceTurn();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      DispatchMessage(&msg);
    }
    // While the game stands still nothing is due before the next message.
    if (!bAppActive.load()) WaitMessage();
    Sleep(1);
  }
}

// A thread that did not end at the close may still use all that an orderly
// end releases: the process ends as it stands, its report written.
[[noreturn]] void EndLeavingThreadsRunning(int code) {
  ReportLog("a thread is left running: the player ends without releasing what it may still use");
  platform::EndProcessNow(code);
}

int RunStarted(std::string_view commandLine, int showCommand) {
  MainWindow.Create();
  hMainWnd = MainWindow.Handle();
  SetSaveCloseCheck([] { return MainWindow.CloseAsked(); });
  EcLog("G");
  if (bTestPlay.load()) MainWindow.NotifyEditorStart();
  EcLog("H");
  if (!InitGame(commandLine, showCommand)) {
    // A close asked for or served meanwhile (at a box, while the stage named
    // to start loads) ends the start as asked.
    const int code = StartAbandoned() || MainWindow.CloseAsked() || MainWindow.Closed() ? kExitAbandoned : kExitFailed;
    // A thread left running (a load stuck in a read) may still use what start-up made.
    if (!platform::ThreadsAbandoned()) UnInitGame();
    if (bTestPlay.load()) MainWindow.NotifyEditorExit(0);
    if (platform::ThreadsAbandoned()) EndLeavingThreadsRunning(code);
    MainWindow.Destroy();
    MainWindow.Release();
    return code;
  }
  bInitDone = 1;
  EcLog("I");
  thGame.Start(&GameLoop, nullptr);
  thGame.PostStart();
  EcLog("J");
  const int code = PumpMessages();
  // The music's end may leave a thread running too (its synthesizer's loader).
  if (!platform::ThreadsAbandoned()) UnInitGame();
  if (platform::ThreadsAbandoned()) EndLeavingThreadsRunning(code);
  MainWindow.Release();
  EcLog(ShellText("UnInitGame後"));
  return code;
}

// Once the person has asked for the close, no box or dialog holds it.
class BoxRefusalOnClose {
 public:
  BoxRefusalOnClose() {
    platform::SetBoxRefusal([] { return MainWindow.CloseAsked(); });
  }
  ~BoxRefusalOnClose() { platform::SetBoxRefusal(nullptr); }
  BoxRefusalOnClose(const BoxRefusalOnClose&) = delete;
  BoxRefusalOnClose& operator=(const BoxRefusalOnClose&) = delete;
};

}  // namespace

// One forwarder for every frame loop: they run one at a time, each started
// and awaited by the one before it.
void LookForEscape() {
  static EscapeForwarder escape;
  escape.Look();
}

unsigned GameLoop(void*) {
  try {
    for (;;) {
      MSG msg;
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          EcLog("GameLoop WM_QUIT!");
          return 1;
        }
        continue;
      }
      if (!bAppActive.load()) {
        PauseFramePacing();
        Sleep(1);
        continue;
      }
      if (SceneManager.RunFrame() == 0) {
        PostMessage(hMainWnd.load(), WM_CLOSE, 0, 0);
        return 1;
      }
      LookForEscape();
    }
  } catch (const platform::ThreadCancelled&) {
    throw;
  } catch (const std::exception& e) {
    ReportLogEc("GameLoop: %s", e.what());
  } catch (...) {
    ReportLogEc("GameLoop: an unknown exception ended the game thread");
  }
  PostCloseToMainWindow();
  return 1;
}

int RunPlayer(std::string_view commandLine, int showCommand) {
  EcLogInit(0, "EC_Game.txt");
  // Boxes asked for by any thread are shown by this one, from the first on.
  platform::overlay::InstallOverlay();
  const BoxRefusalOnClose boxRefusal;
  std::string report = "Report_Game.txt";
  const std::vector<std::string> said = MakeReportPathFull(report);
  if (!ReportInit(report)) {
    TellReportRefused(report, errno);
    return kExitFailed;
  }
  ReportLog("App : ver %s", "696");
  for (const std::string& line : said) platform::Diagnostic(line);
  ReportSystemInfo();
  bTestPlay = showCommand == SW_TESTPLAY ? 1 : 0;

  // Another start's Yes closes this copy as the desktop's close does: by the
  // signal, whose way every close by signal goes (saves, place, bounded end).
  platform::CopyGuard guard(platform::CopyGuard::BaseFor(getuid(), platform::Harness().guardApart), [] {
    ReportLog("another start of the player asked this copy to close: the user answered Yes to its question");
    kill(getpid(), SIGTERM);
  });
  if (const SecondStart start = TakeSingleInstance(guard); start != SecondStart::Goes) {
    const int code = start == SecondStart::Abandoned ? kExitAbandoned : kExitFailed;
    // A claim left held in a file system still uses the guard.
    if (platform::ThreadsAbandoned()) platform::EndProcess(code);
    return code;
  }

  CreateGlobalObjects();
  SceneManager.SetSceneFactory(&MakeScene);
  platform::display::FrameHandOver::Instance().SetSceneNameHook(
      [] { return std::string(SceneName(SceneManager.m_nScene)); });
  int code = kExitFailed;
  {
    platform::WindowSession window;
    // No turn of the main thread is served around the window's opening, as
    // around the steps after it: the window's first events wait for the
    // program's window to take them.
    if (!window.Open()) {
      // A close that came while the start waited for the display ends the
      // start there, as at any step: no failure to tell.
      if (platform::CloseHasCome()) {
        EndStartAtClose("the wait for the display's X server");
        code = kExitAbandoned;
      } else {
        ErrMesBox(ShellText("ウインドウが生成出来ません！"));
      }
    } else {
      code = RunStarted(commandLine, showCommand);
    }
  }
  platform::display::FrameHandOver::Instance().SetSceneNameHook(nullptr);
  SceneManager.SetSceneFactory(nullptr);
  DestroyGlobalObjects();
  guard.Release();
  EcLog(ShellText("ReleaseMutex後"));
  if (platform::ThreadsAbandoned()) platform::EndProcess(code);
  return code;
}
