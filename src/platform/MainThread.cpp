/*
 * Keeps a registry of SDL event handlers and per-turn tasks, which ServiceTurn serves on the main
 * thread. Entries are shared pointers, and each turn works on a snapshot copy, so a callback may
 * register or unregister while it runs. A TurnRegistration removes its entry when it is destroyed
 * or overwritten. WaitForEvent blocks for up to kEventWaitMs and hands any event it gets to the
 * handlers. WakeEventWait lets another thread end that wait by pushing an event of a type of its
 * own.
 */
#include "platform/MainThread.h"

#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Messages.h"

namespace platform {
namespace {

// running stops a task from being entered again while its own call is still under way.
struct Entry {
  int id;
  SdlEventHandler handler;  // one of the two is set
  TurnTask task;
  bool running = false;
};

class TurnRegistry {
 public:
  int Add(SdlEventHandler handler, TurnTask task) {
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so an id of 0 can mean no registration, as TurnRegistration treats it.
    int id = ++m_lastId;
    m_entries.push_back(std::make_shared<Entry>(Entry{id, std::move(handler), std::move(task)}));
    return id;
  }
  void Remove(int id) {
    std::lock_guard lock(m_mutex);
    // An entry removed during a turn stays alive in that turn's snapshot and is still called in
    // that turn.
    std::erase_if(m_entries, [id](const auto& entry) { return entry->id == id; });
  }
  // A copy, so handlers may register and unregister while they run.
  std::vector<std::shared_ptr<Entry>> Snapshot() {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }

 private:
  std::mutex m_mutex;
  int m_lastId = 0;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

TurnRegistry& Registry() {
  static TurnRegistry registry;
  return registry;
}

void HandEvent(const SDL_Event& event, const std::vector<std::shared_ptr<Entry>>& entries) {
  for (const auto& entry : entries) {
    if (entry->handler) entry->handler(event);
  }
}

void DispatchSdlEvents(const std::vector<std::shared_ptr<Entry>>& entries) {
  // Before SDL's event subsystem is started, no event is polled.
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandEvent(event, entries);
}

// The event that only ends a wait; no handler knows its type.
Uint32 WakeEventType() {
  // SDL_RegisterEvents returns -1 cast to Uint32 when no event type is left. WakeEventWait then
  // pushes nothing.
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

// Marks a task as running for the scope of its call.
class RunningScope {
 public:
  explicit RunningScope(bool& running) : m_running(running) { m_running = true; }
  ~RunningScope() { m_running = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& m_running;
};

void RunTasks(const std::vector<std::shared_ptr<Entry>>& entries) {
  for (const auto& entry : entries) {
    // A task that calls ServiceTurn from inside itself is skipped in that inner turn.
    if (!entry->task || entry->running) continue;
    RunningScope scope(entry->running);
    entry->task();
  }
}

}  // namespace

bool IsMainThread() {
  // On Linux only the main thread's thread id equals the process id. The answer is computed once
  // per thread.
  thread_local const bool isMain = syscall(SYS_gettid) == getpid();
  return isMain;
}

void ServiceTurn() {
  // Sends are served on every thread, while events and tasks run only on the main thread.
  ServeSends();
  if (!IsMainThread()) return;
  auto entries = Registry().Snapshot();
  DispatchSdlEvents(entries);
  RunTasks(entries);
}

bool QuitRequestWaiting() {
  if (!IsMainThread() || SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_PumpEvents();
  // SDL_HasEvent looks for a quit event without taking it from the queue.
  return SDL_HasEvent(SDL_QUIT);
}

void WaitForEvent() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  WakeEventType();  // registered before any thread can ask to wake this wait
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, kEventWaitMs)) HandEvent(event, Registry().Snapshot());
}

void WakeEventWait() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event wake{};
  wake.type = WakeEventType();
  if (wake.type != static_cast<Uint32>(-1)) SDL_PushEvent(&wake);
}

TurnRegistration::~TurnRegistration() {
  if (m_id) Registry().Remove(m_id);
}

// The registration held before the move is dropped first, so it cannot outlive its owner.
TurnRegistration& TurnRegistration::operator=(TurnRegistration&& other) noexcept {
  if (this != &other) {
    if (m_id) Registry().Remove(m_id);
    m_id = other.m_id;
    other.m_id = 0;
  }
  return *this;
}

TurnRegistration RegisterSdlEventHandler(SdlEventHandler handler) {
  return TurnRegistration(Registry().Add(std::move(handler), nullptr));
}

TurnRegistration RegisterTurnTask(TurnTask task) { return TurnRegistration(Registry().Add(nullptr, std::move(task))); }

}  // namespace platform
