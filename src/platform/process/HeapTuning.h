#pragma once
// How the player sets up the C library's heap, leaving alone whatever the
// person set for it through GLIBC_TUNABLES.
#include <string_view>

namespace platform {

// True when `tunables`, a GLIBC_TUNABLES value (name=value entries separated
// by colons), gives the tunable `name` a value.
bool TunableSet(std::string_view tunables, std::string_view name);

// Sets the heap's thresholds and pools for the player, each only where the
// environment's GLIBC_TUNABLES does not.
void TuneHeap();

}  // namespace platform
