#pragma once
// How the player sets up the C library's heap, leaving alone whatever the
// person set for it, through GLIBC_TUNABLES or a setting's own variable.
#include <string_view>

namespace platform {

// True when `tunables`, a GLIBC_TUNABLES value (name=value entries separated
// by colons), gives the tunable `name` a value.
bool TunableSet(std::string_view tunables, std::string_view name);

// True when the person gave the heap setting a value that glibc reads: the
// tunable `name` in `tunables` (GLIBC_TUNABLES), or the setting's own
// variable (MALLOC_ARENA_MAX and the like), whose value is `variable` (null
// when it is not set).
bool HeapSettingGiven(std::string_view tunables, std::string_view name, const char* variable);

// Sets the heap's thresholds and pools for the player, each only where the
// person's environment does not.
void TuneHeap();

}  // namespace platform
