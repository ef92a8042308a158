#pragma once
// Reads of plain files through the one open. A signal does not cut a read
// short unless it asks the player to close, when a file that does not answer
// must not hold the close up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HostPath.h"

namespace platform {

// Why a file could not be opened or read, in the words of the log.
std::string ReadFailureText(const ReadFailure& failure);

// Whether the reader is the one to tell the failure: a missing file is its
// caller's to tell, and the open has told a node that is no plain file.
bool ReaderTells(const ReadFailure& failure);

// The bytes of a plain file, whole; none when it cannot be opened or read or
// holds more than maxBytes (at its open, or as it grows while it is read),
// `failure` then saying why.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(std::string_view stored, std::uint64_t maxBytes,
                                                       ReadFailure& failure);

// The first bytes of a plain file of any size, as many as `into` holds or the
// file has: how many, or none when it cannot be opened or read.
std::optional<std::size_t> ReadFileStart(std::string_view stored, std::span<std::uint8_t> into);

}  // namespace platform
