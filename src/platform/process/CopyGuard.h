#pragma once
// The single-instance guard: one copy of the player per user. The guard is
// a folder only the user can enter (mode 0700, the user's own, no link), on
// a way from / that no one else can change, in one place whatever the
// start's environment, session or namespaces. A copy is the holder of a
// record lock on the lock file there, held for its whole life: the
// kernel's, gone with the process, held still by a stopped or traced one.
// The copy also listens on a socket there, through which another start's
// Yes asks it to close, writes there the mark it puts on its game window,
// and makes all of it again if it is taken away while it plays: a second
// after the last change in its folders, a few seconds at most.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/process/GuardServer.h"
#include "platform/process/Process.h"
#include "platform/process/RuntimeFolder.h"

namespace platform {

class CopyGuard {
 public:
  enum class Claim {
    Held,              // this copy holds the guard
    ByCopy,            // a running copy holds it (RunningCopy)
    Failed,            // no usable guard folder or lock (the reason is given)
    OutOfDescriptors,  // none left to walk to the guard or open its lock (the reason is given)
  };
  // The copy holding the lock, as the kernel names it: its id (0 where the
  // kernel names none this start can use: a process outside its PID
  // namespace, a lock of another machine or of an open file description)
  // and a descriptor that stays its process's alone (a pidfd; -1 without an id).
  struct Copy {
    pid_t pid = 0;
    int process = -1;
  };

  // The walk to the folder the guard's is made in.
  using Walk = std::function<WalkedFolder(const std::filesystem::path&, std::string* refusal, Missing)>;

  // The guard's folder is made in `base`, walked to by `walk`; `closeAsked`
  // runs on the serving thread when another start's Yes asks this copy to close.
  CopyGuard(std::filesystem::path base, std::function<void()> closeAsked, Walk walk = OpenFolderOthersCannotChange);
  ~CopyGuard();
  CopyGuard(const CopyGuard&) = delete;
  CopyGuard& operator=(const CopyGuard&) = delete;

  // Takes the lock unless a copy holds it; `why` says why no guard could be had (Failed).
  Claim TryHold(std::string* why = nullptr);
  bool Held() const { return m_held; }
  // The copy the last TryHold found holding the guard.
  const Copy& RunningCopy() const { return m_copy; }
  // The running copy the guard of this process last found, for the windows
  // of that copy to be known by; none while no copy was found. Main thread.
  static const Copy* FoundCopy();
  // The mark that running copy puts on its game window, as it wrote it in
  // the guard's folder; empty while unknown. Main thread.
  static std::string FoundCopysMark();
  // This copy's own mark, once it holds the guard; empty before.
  static std::string OwnMark();

  // Asks the running copy to close through the guard's socket (again and
  // again while it cannot be reached), continues it (a stopped copy reads
  // the request) and waits closeMs for the lock to come free; one still
  // holding it then is ended outright (SIGKILL through its pidfd, never by
  // its bare id) and waited for killMs more. A copy of unknown id can only
  // be asked (Refused when it does not close). Every wait gives up once
  // `stop` holds. The ask's connection is held open while the start waits,
  // and the copy acts on it only while it is: a request the start gave up
  // on is never acted on later.
  CopyEnding EndRunningCopy(const CopyEndingWaits& waits, const StopAsked& stop);
  // Whether the last EndRunningCopy's request reached the copy; why not.
  bool Asked() const { return m_asked; }
  const std::string& AskRefusal() const { return m_askRefusal; }
  // Lets the guard go. Its keeper is waited for at most kLetGoMs: one held
  // in a file system that does not answer is left running, saying so in the
  // log, and the lock goes with the process.
  static constexpr int kLetGoMs = 250;
  void Release();

  // Where the guard's folder is made: the runtime folder the test harness
  // names (`apart`); else .local/state in the user's home as the password
  // database gives it, whatever the environment or the session says: where
  // a program keeps its state, which no cache cleaner wipes.
  static std::filesystem::path BaseFor(uid_t user, const std::string& apart);

 private:
  class Keeper;

  bool OpenLock(std::string* why);
  bool FindCopy();
  bool AskToClose();
  void EndAsk();
  bool LetGo();
  bool LetGoOf(int lockFile) const;
  bool FollowTheGuard();
  void Forget();

  // Every field is the thread's that calls TryHold and Release (the main
  // thread). Once the guard is held, its folder and lock are the keeper's,
  // which runs on the serving thread: these then stay -1.
  std::filesystem::path m_base;
  std::function<void()> m_closeAsked;
  Walk m_walk;
  std::filesystem::path m_folderPath;  // the guard's folder as walked, links resolved
  int m_folder = -1;
  int m_lock = -1;
  bool m_held = false;
  // Kept for a start's ask: closed to make room when no descriptor is left.
  int m_reserve = -1;
  int m_ask = -1;  // the ask's connection, open while the start waits
  bool m_asked = false;
  std::string m_askRefusal;
  Copy m_copy;
  // Shared with the serving thread, which keeps it as long as it runs.
  std::shared_ptr<Keeper> m_keeper;
  std::unique_ptr<GuardServer> m_server;
};

}  // namespace platform
