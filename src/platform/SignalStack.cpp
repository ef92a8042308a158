#include "platform/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace platform {
namespace {

// Room for a handler that asks another thread and waits (the crash judge's),
// or a sanitizer's report run from it.
constexpr std::size_t kStackBytes = 128 * 1024;

std::size_t PageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

bool HasSignalStack() {
  stack_t current{};
  return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

}  // namespace

SignalStack::SignalStack() {
  if (HasSignalStack()) return;
  void* memory = mmap(nullptr, PageBytes() + kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  // A handler that overruns its stack faults on the guard instead of writing past it.
  mprotect(memory, PageBytes(), PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + PageBytes();
  stack.ss_size = kStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, PageBytes() + kStackBytes);
    return;
  }
  m_memory = memory;
}

SignalStack::~SignalStack() {
  if (!m_memory) return;
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  sigaltstack(&none, nullptr);
  munmap(m_memory, PageBytes() + kStackBytes);
}

}  // namespace platform
