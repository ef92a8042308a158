/*
 * Reads either the system's monotonic clock or a virtual millisecond counter that all threads
 * share through atomics. The first call to any entry point decides, through ConfigureOnce, whether
 * the harness's fast-clock setting switches the virtual clock on. SleepUntil moves the virtual
 * counter forward instead of waiting, and timeGetTime reads whichever clock is active.
 * InjectedClock saves the shared state, installs its own and puts the saved state back when
 * destroyed, so nested instances must end in reverse order. Sleep waits in real time on the
 * calling thread's wake condition and never touches the virtual counter.
 */
#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Harness.h"
#include "platform/Thread.h"
#include "platform/ThreadState.h"

namespace {

std::atomic<bool> virtualActive{false};
std::atomic<bool> pacingMoves{false};
std::atomic<DWORD> virtualNow{0};

// ZANDREL_FAST is applied before the clock is first read.
void ConfigureOnce() {
  // A function-local static initializes once even when several threads call this together, so the
  // harness is read only once.
  static const bool configured = [] {
    if (platform::Harness().fastClock) {
      virtualNow.store(platform::kFastClockStart);
      virtualActive.store(true);
      pacingMoves.store(true);
    }
    return true;
  }();
  (void)configured;
}

// Moves the virtual clock forward to due, never backwards.
void AdvanceVirtualTo(DWORD due) {
  DWORD now = virtualNow.load();
  // A failed compare_exchange_weak reloads now, so the loop ends when the store succeeds or when
  // another thread has already gone past due. From 1000 toward 1500, 1500 is stored; if another
  // thread set 2000 first, the value stays at 2000.
  while (!TimeReached(now, due) && !virtualNow.compare_exchange_weak(now, due)) {
  }
}

}  // namespace

namespace platform {

DWORD RealTimeMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The product is cut to 32 bits, so the result wraps and must be compared with TimeReached.
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                            static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

bool VirtualClockActive() {
  ConfigureOnce();
  return virtualActive.load();
}

bool PacingMovesClock() {
  ConfigureOnce();
  return pacingMoves.load();
}

void SleepUntil(DWORD due) {
  if (VirtualClockActive()) {
    CancellationPoint();
    AdvanceVirtualTo(due);
    return;
  }
  // Re-reads the clock because Sleep can end early. The unsigned due - now is the time left across
  // the wrap: now 4294967290 and due 10 give 16.
  for (DWORD now = RealTimeMs(); !TimeReached(now, due); now = RealTimeMs()) Sleep(due - now);
}

InjectedClock::InjectedClock(DWORD start, bool pacingMovesClock) {
  ConfigureOnce();
  m_wasVirtual = virtualActive.load();
  m_wasPacing = pacingMoves.load();
  m_previous = virtualNow.load();
  virtualNow.store(start);
  virtualActive.store(true);
  pacingMoves.store(pacingMovesClock);
}

InjectedClock::~InjectedClock() {
  virtualNow.store(m_previous);
  virtualActive.store(m_wasVirtual);
  pacingMoves.store(m_wasPacing);
}

void InjectedClock::Set(DWORD now) { virtualNow.store(now); }
void InjectedClock::Advance(DWORD milliseconds) { virtualNow.fetch_add(milliseconds); }

}  // namespace platform

DWORD timeGetTime() { return platform::VirtualClockActive() ? virtualNow.load() : platform::RealTimeMs(); }

void Sleep(DWORD milliseconds) {
  platform::CancellationPoint();
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // Waits on the thread's own wake-up, so a request to quit ends the sleep early.
  auto& self = platform::detail::Current();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  {
    std::unique_lock lock(self.mutex);
    self.wake.wait_until(lock, deadline, [&] { return self.cancelRequested.load(); });
  }
  platform::CancellationPoint();
}
