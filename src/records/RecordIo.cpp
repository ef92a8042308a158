/*
 * Reads and writes record files. A file is read whole into a cRecordReader, whose reads check each
 * length against the bytes left and throw cLoadError with the current offset on any overrun. The
 * load entry points read the leading version word into the reader and nFileVersion, then run the
 * caller's load. They turn a thrown cLoadError into one log line and a false result. Saving builds
 * the bytes in a cRecordWriter, starting with nCurVersion, and hands them to WriteFileAtomically;
 * log lines go to an installed sink or else to the report log.
 */
#include "records/RecordIo.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "library/util/Log.h"
#include "library/util/Text.h"
#include "platform/FileRead.h"
#include "records/DataRecord.h"

namespace {

std::string StrFormatted(const char* format, ...) ZANDREL_PRINTF(1, 2);
std::string StrFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  StrAppendFormatV(text, format, args);
  va_end(args);
  return text;
}

std::mutex sinkMutex;
std::function<void(std::string_view)> logSink;

// The whole file, or none when it cannot be opened, read or is over-large.
std::optional<std::vector<std::uint8_t>> ReadRecordFile(const std::string& path, platform::ReadFailure& failure) {
  auto bytes = platform::ReadWholeFile(path, kMaxRecordFileBytes, failure);
  // Only failures that ReaderTells accepts are logged; the rest stay silent and are left in
  // `failure` for the caller.
  if (!bytes && platform::ReaderTells(failure)) RecordLog(path + ": " + platform::ReadFailureText(failure));
  return bytes;
}

bool RunLoad(cRecordReader& in, const std::function<void(cRecordReader&)>& load) {
  try {
    // A file shorter than the four-byte version word throws here and is logged like any other
    // damage.
    in.SetVersion(in.ReadI32());
    nFileVersion = in.Version();
    load(in);
    return true;
  } catch (const cLoadError& error) {
    // The offset is where the failing read started, since Fail throws before the offset advances.
    RecordLog(StrFormatted("%s: offset %zu: %s", in.Name().c_str(), error.Offset(), error.what()));
    return false;
  }
}

}  // namespace

cRecordReader::cRecordReader(std::vector<std::uint8_t> bytes, std::string name)
    : m_bytes(std::move(bytes)), m_name(std::move(name)) {}

std::optional<cRecordReader> cRecordReader::Open(std::string_view path, platform::ReadFailure* failure) {
  // An empty path names the file "err", as it always has.
  std::string name = path.empty() ? std::string("err") : std::string(path);
  platform::ReadFailure why;
  auto bytes = ReadRecordFile(name, why);
  if (!bytes) {
    if (failure) *failure = why;
    return std::nullopt;
  }
  return cRecordReader(std::move(*bytes), std::move(name));
}

void cRecordReader::Fail(const std::string& reason) const { throw cLoadError(m_offset, reason); }

void cRecordReader::FailF(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  std::string reason;
  StrAppendFormatV(reason, format, args);
  va_end(args);
  Fail(reason);
}

void cRecordReader::ReadBytes(void* out, std::size_t count) {
  if (count > Remaining()) FailF("read of %zu bytes past the end (%zu left)", count, Remaining());
  // The check above keeps m_offset within the data, so Remaining never wraps; a zero count skips
  // memcpy on a possibly empty vector.
  if (count) std::memcpy(out, m_bytes.data() + m_offset, count);
  m_offset += count;
}

std::uint32_t cRecordReader::ReadCount(std::size_t minElementBytes, const char* what) {
  std::uint32_t count = ReadU32();
  // Dividing avoids the overflow that count * minElementBytes could hit: with 10 bytes left and 4
  // per element, 2 pass and 3 fails. A zero minElementBytes skips the check.
  if (minElementBytes && count > Remaining() / minElementBytes)
    FailF("%s count %u beyond what the %zu bytes left can hold", what, count, Remaining());
  return count;
}

std::string cRecordReader::ReadString() {
  std::uint32_t length = ReadU32();
  // Length 1 is the empty string, stored without bytes; a length of 0 (which
  // no writer produces) is read as the empty string too.
  if (length <= 1) return {};
  if (length > kMaxStringBytes) FailF("string length %u beyond the limit", length);
  if (length > Remaining()) FailF("string length %u beyond the %zu bytes left", length, Remaining());
  const char* text = reinterpret_cast<const char*>(m_bytes.data() + m_offset);
  m_offset += length;
  // All `length` bytes are consumed, but text after the first NUL is dropped: stored "ab" has
  // length 3 and reads back as 2 characters.
  return std::string(text, strnlen(text, length));
}

cRecordReader::cNesting::cNesting(cRecordReader& in, int limit, const char* what) : m_in(in) {
  // Failing before the increment keeps m_depth right, since a constructor that throws runs no
  // destructor. With limit 2, the third open scope fails.
  if (in.m_depth >= limit) in.FailF("%s nested deeper than %d", what, limit);
  ++in.m_depth;
}

void cRecordWriter::WriteBytes(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

void cRecordWriter::WriteCount(std::size_t count) { WriteU32(static_cast<std::uint32_t>(count)); }

void cRecordWriter::WriteString(std::string_view text) {
  // Text after a NUL is cut here so the stored length matches what ReadString returns.
  text = text.substr(0, text.find('\0'));
  WriteU32(static_cast<std::uint32_t>(text.size() + 1));
  if (text.empty()) return;
  WriteBytes(text.data(), text.size());
  WriteBytes("", 1);
}

bool LoadDataFile(std::string_view path, const std::function<void(cRecordReader&)>& load) {
  auto in = cRecordReader::Open(path);
  return in && RunLoad(*in, load);
}

bool LoadDataFrom(cRecordReader& in, const std::function<void(cRecordReader&)>& load) { return RunLoad(in, load); }

bool LoadDataBytes(std::vector<std::uint8_t> bytes, std::string name, const std::function<void(cRecordReader&)>& load) {
  cRecordReader in(std::move(bytes), std::move(name));
  return RunLoad(in, load);
}

bool SaveDataFile(std::string_view path, const std::function<void(cRecordWriter&)>& save) {
  cRecordWriter out;
  out.WriteI32(nCurVersion);
  save(out);
  return WriteFileAtomically(path, out.Bytes());
}

void SetRecordLogSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(sinkMutex);
  logSink = std::move(sink);
}

void RecordLog(std::string_view line) {
  // The sink is copied under the lock and called outside it, so a sink that logs or replaces
  // itself neither deadlocks nor destroys the function while it runs.
  std::function<void(std::string_view)> sink;
  {
    std::lock_guard lock(sinkMutex);
    sink = logSink;
  }
  if (sink)
    sink(line);
  else
    ReportLogText(line);
}
