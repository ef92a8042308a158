#include "records/StageLoader.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "library/util/Log.h"
#include "library/util/MainWindow.h"
#include "library/util/MesBox.h"
#include "library/util/Path.h"
#include "library/util/Thread.h"
#include "platform/Harness.h"
#include "platform/HostPath.h"
#include "platform/Thread.h"

namespace {

// One load on the loader thread. Shared with the thread, so that it lives as
// long as the thread may touch it, whoever ends first.
struct StageLoadJob {
  std::string path;
  cLoadContext ctx;
  cStageData stage;
  DWORD starter = 0;
  // Tells this load's end from that of an earlier load given up on WM_QUIT.
  WPARAM ticket = 0;
  // The file is in memory: what is left of the load is work on its bytes.
  std::atomic<bool> read{false};
  bool loadDone = false;
};

std::atomic<WPARAM> lastTicket{0};

void LoadStageThread(StageLoadJob& job) {
  std::optional<cRecordReader> in = cRecordReader::Open(job.path);
  job.read = true;
  job.loadDone = in && LoadDataFrom(*in, [&job](cRecordReader& reader) { job.stage.Load(reader, job.ctx); });
  PostThreadMessage(job.starter, WM_STAGELOADED, job.ticket, 0);
}

// The stage loads waited for on this thread, and whether the innermost was
// given up from a message served meanwhile.
thread_local int loadsWaiting = 0;
thread_local bool loadGivenUp = false;

// The loader thread, never killed: its owner waits for it to end, which it
// does by itself once the file is read. A load past its read works on bytes
// in memory and is waited for; one stuck in its open or read, which may never
// return (a network file whose server has gone), is logged and left running
// with its job, which it shares.
class cLoaderThread {
 public:
  // Well inside the time a close gives the game thread (cThread::kLastPollTime,
  // or kLastPoll polls of at least 1 ms), so that a stuck load leaves its starter free to end.
  static constexpr std::chrono::milliseconds kEndLimit{500};

  explicit cLoaderThread(const std::shared_ptr<StageLoadJob>& job)
      : m_job(job), m_thread([job] {
          platform::BlockIfLoadBlocked(static_cast<long>(job->ticket));
          LoadStageThread(*job);
        }) {}
  ~cLoaderThread() {
    // Not a safe point: this may run while its starter unwinds.
    while (!m_thread.EndWithin(kEndLimit)) {
      if (m_job->read) continue;
      LeaveThreadRunning(m_thread);
      return;
    }
  }
  cLoaderThread(const cLoaderThread&) = delete;
  cLoaderThread& operator=(const cLoaderThread&) = delete;

 private:
  std::shared_ptr<StageLoadJob> m_job;
  platform::Thread m_thread;
};

// Serves the calling thread's messages until the loader reports its end
// (true), WM_QUIT arrives (false; the quit is posted again, so that the
// caller's own loop ends too) or a message served gives the load up (false).
bool ServeMessagesUntilLoaded(WPARAM ticket) {
  struct Waiting {
    Waiting() { ++loadsWaiting; }
    ~Waiting() {
      --loadsWaiting;
      loadGivenUp = false;
    }
  } waiting;
  MSG msg;
  while (true) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      EcLog("msg.message == WM_QUIT");
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (msg.hwnd == nullptr && msg.message == WM_STAGELOADED && msg.wParam == ticket) return true;
    DispatchMessage(&msg);
    if (loadGivenUp) return false;
  }
}

// Runs the load on the loader thread while serving this thread's messages;
// false when WM_QUIT ended the wait. A loader that cannot start leaves the load
// undone, which the caller reports like any failed load.
bool RunLoader(const std::shared_ptr<StageLoadJob>& job) {
  try {
    cLoaderThread thLoadStage(job);
    return ServeMessagesUntilLoaded(job->ticket);
  } catch (const std::system_error&) {
    return true;
  }
}

const std::string& BrokenStageText() {
  static const std::string text = Sjis("ステージファイル %s が破損しています！");
  return text;
}
const std::string& LoadFailedText() {
  static const std::string text = Sjis("ステージファイル %s の読み込みに失敗しました！");
  return text;
}
const std::string& NoHeroText() {
  static const std::string text = Sjis("主人公が配置されていないのでプレイできません！");
  return text;
}

// A replay file ("name.rpl4_696") carries its stage ahead of its input, so
// its last bytes are not the stage's end mark.
bool IsReplayFile(std::string_view path) {
  std::string extension;
  GetExtensionStr(extension, path);
  return extension.size() >= 5 && strncasecmp(extension.c_str(), "rpl4_", 5) == 0;
}

}  // namespace

bool CheckStageEndMark(std::string_view path) {
  // What is no plain file (a folder, a FIFO, a device) is left to the loader,
  // which refuses it unread and tells once what is wrong with it.
  if (!platform::IsRegularFile(path)) return true;
  auto in = cRecordReader::Open(path);
  if (!in || in->Size() < 4) return true;
  std::int32_t version = in->ReadI32();
  nFileVersion = version;
  if (version < 174 || IsReplayFile(path)) return true;
  std::uint32_t last = 0;
  std::memcpy(&last, in->Data() + in->Size() - 4, 4);
  if (last == STAGE_END_MARK) return true;
  std::string shown(path);
  ErrMesBoxf(BrokenStageText().c_str(), shown.c_str());
  PostCloseToMainWindow();
  return false;
}

bool GiveUpStageLoad() {
  if (loadsWaiting == 0) return false;
  loadGivenUp = true;
  return true;
}

int LoadStageForPlay(std::string_view name, int useNewest, cStageData* out, const cLoadContext& ctx) {
  StageData->m_bUseNewest = useNewest;
  std::string path(name);
  // A replay is named with its version already; its stage has no numbered versions.
  if (useNewest && !IsReplayFile(name) && !FindLatestVersionFileStr(path, name, "stg4")) return 0;
  MakeRelativePathStr(path);
  StageData->m_strPath = path;
  if (!CheckStageEndMark(path)) return 0;

  auto job = std::make_shared<StageLoadJob>();
  job->path = path;
  job->ctx = ctx;
  job->starter = GetCurrentThreadId();
  job->ticket = ++lastTicket;
  // The loader's report needs this thread's queue to exist.
  MSG peek;
  PeekMessage(&peek, nullptr, 0, 0, PM_NOREMOVE);
  if (!RunLoader(job)) return 0;
  if (!job->loadDone) {
    ErrMesBoxf(LoadFailedText().c_str(), path.c_str());
    return 0;
  }
  if (!job->stage.HasHero()) {
    ErrMesBox(NoHeroText());
    PostCloseToMainWindow();
    return 0;
  }
  *StageData = std::move(job->stage);
  StageData->m_strPath = path;
  StageData->m_bUseNewest = useNewest;
  StageData->m_bLoadDone = true;
  if (out) {
    out->CopySettings(*StageData);
    out->ClearDefinitions();
  }
  return 1;
}
