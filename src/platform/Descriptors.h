#pragma once
// The player's descriptors: its standard streams held from the start.

namespace platform {

// Descriptors 0-2 open from here on: a stream the player was started without
// is opened on /dev/null, so that no file or connection of the player's own
// takes its number and receives what is written to that stream.
void HoldStandardStreams();

}  // namespace platform
