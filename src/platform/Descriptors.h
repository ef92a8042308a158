#pragma once
// The player's descriptors: its standard streams held from the start, and a
// shortage (a low `ulimit -n`, a full system) told as what stopped a step.
#include <optional>
#include <string>

namespace platform {

// Descriptors 0-2 open from here on: a stream the player was started without
// is opened on /dev/null, so that no file or connection of the player's own
// takes its number and receives what is written to that stream.
void HoldStandardStreams();

// Whether an open failed for want of descriptors: the player's (EMFILE) or
// the system's (ENFILE).
bool OutOfDescriptors(int error);

// Why an open failed, as the log tells it: the system's words, and for a
// shortage of descriptors whose it is and the player's limit.
std::string OpenFailureText(int error);

// What keeps the player from having `needed` more descriptors now, or none
// when it can have them.
std::optional<std::string> DescriptorShortage(int needed);

}  // namespace platform
