#include "platform/process/HeapTuning.h"

#include <malloc.h>

#include <cstdlib>

namespace platform {
namespace {

void SetUnlessGiven(int parameter, int value, std::string_view tunable, const char* variable) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (!HeapSettingGiven(tunables ? tunables : "", tunable, std::getenv(variable))) mallopt(parameter, value);
}

}  // namespace

bool TunableSet(std::string_view tunables, std::string_view name) {
  while (!tunables.empty()) {
    const size_t end = tunables.find(':');
    const std::string_view entry = tunables.substr(0, end);
    if (entry.size() > name.size() + 1 && entry.starts_with(name) && entry[name.size()] == '=') return true;
    if (end == std::string_view::npos) break;
    tunables.remove_prefix(end + 1);
  }
  return false;
}

bool HeapSettingGiven(std::string_view tunables, std::string_view name, const char* variable) {
  return (variable && *variable) || TunableSet(tunables, name);
}

void TuneHeap() {
  // Big buffers freed during loading (decoded bitmaps, temporaries) stay in
  // the heap for the next ones: fresh pages from the system fault in dearly.
  SetUnlessGiven(M_MMAP_THRESHOLD, 256 << 20, "glibc.malloc.mmap_threshold", "MALLOC_MMAP_THRESHOLD_");
  SetUnlessGiven(M_TRIM_THRESHOLD, 1 << 30, "glibc.malloc.trim_threshold", "MALLOC_TRIM_THRESHOLD_");
  // With nothing trimmed, each pool keeps what was ever freed in it. Threads
  // that come and go (every tune's synthesizer is loaded on fresh ones) would
  // each take a pool of their own and leave a freed synthesizer in it, so a
  // long session would grow for ever: all threads share two pools instead.
  SetUnlessGiven(M_ARENA_MAX, 2, "glibc.malloc.arena_max", "MALLOC_ARENA_MAX");
}

}  // namespace platform
