#include "platform/FileRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/Descriptors.h"

namespace platform {
namespace {

using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

FilePtr OpenToRead(std::string_view stored, std::uint64_t maxBytes, ReadFailure& failure) {
  return FilePtr(OpenFile(stored, "rb", maxBytes, &failure), &std::fclose);
}

// Reads until `into` is full or the file ends: how many bytes, or none with
// the system's error.
std::optional<std::size_t> ReadInto(int descriptor, std::span<std::uint8_t> into, ReadFailure& failure) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = RetryInterrupted([&] { return read(descriptor, into.data() + done, into.size() - done); });
    if (got < 0) {
      failure = {.error = errno};
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The size the reader takes first: what the open found (none for what is no
// plain file, which only the tests' held opens give), and one byte more to
// see the end, or a file that grew, without another allocation.
std::size_t FirstCapacity(int descriptor, std::uint64_t maxBytes) {
  struct stat status {};
  const std::uint64_t found = fstat(descriptor, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  return static_cast<std::size_t>(std::min(found, maxBytes - 1)) + 1;
}

// The next size to read into, at most one byte past the cap, which shows that
// the file holds more than it.
std::size_t GrownCapacity(std::size_t capacity, std::uint64_t maxBytes) {
  constexpr std::size_t kLeastGrowth = 65536;
  const std::uint64_t wanted = std::max<std::uint64_t>(capacity * std::uint64_t{2}, kLeastGrowth);
  return static_cast<std::size_t>(maxBytes == kAnySize ? wanted : std::min(wanted, maxBytes + 1));
}

}  // namespace

std::string ReadFailureText(const ReadFailure& failure) {
  switch (failure.refusal) {
    case OpenRefusal::kNotRegularFile:
      return "is not a regular file";
    case OpenRefusal::kTooLarge:
      return "file larger than " + std::to_string(failure.maxBytes) + " bytes";
    case OpenRefusal::kNone:
      break;
  }
  if (failure.error == EISDIR) return "is a folder";
  return "cannot be read: " + OpenFailureText(failure.error);
}

bool ReaderTells(const ReadFailure& failure) {
  return failure.refusal != OpenRefusal::kNotRegularFile && failure.error != ENOENT && failure.error != ENOTDIR;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(std::string_view stored, std::uint64_t maxBytes,
                                                       ReadFailure& failure) {
  const FilePtr file = OpenToRead(stored, maxBytes, failure);
  if (!file) return std::nullopt;
  const int descriptor = fileno(file.get());
  std::vector<std::uint8_t> bytes(FirstCapacity(descriptor, maxBytes));
  std::size_t size = 0;
  for (;;) {
    const auto got = ReadInto(descriptor, std::span(bytes).subspan(size), failure);
    if (!got) return std::nullopt;
    size += *got;
    if (size > maxBytes) {
      failure = {.refusal = OpenRefusal::kTooLarge, .maxBytes = maxBytes};
      return std::nullopt;
    }
    if (size < bytes.size()) break;
    bytes.resize(GrownCapacity(bytes.size(), maxBytes));
  }
  bytes.resize(size);
  return bytes;
}

std::optional<std::size_t> ReadFileStart(std::string_view stored, std::span<std::uint8_t> into) {
  ReadFailure failure;
  const FilePtr file = OpenToRead(stored, kAnySize, failure);
  if (!file) return std::nullopt;
  return ReadInto(fileno(file.get()), into, failure);
}

}  // namespace platform
