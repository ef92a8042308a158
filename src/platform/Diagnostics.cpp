/*
 * Sends platform lines to an installed sink, or to stderr after converting CP932 to UTF-8.
 * DiagnosticOnTerminalToo points a thread-local at the line while the sink runs. A TellOnTerminal
 * call for that same text is then skipped, and the line reaches stderr once, afterwards.
 * DiagnosticNow skips the sink and writes with a single writev, using only stack storage, to the
 * descriptor SetDiagnosticFile set.
 */
#include "platform/Diagnostics.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/Hook.h"
#include "platform/HostPath.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

Hook<DiagnosticSink> diagnosticSink;

// The report's descriptor and its line end.
std::atomic<int> reportFile{-1};
std::array<char, 4> lineEnd{'\n'};
std::atomic<std::size_t> lineEndSize{1};

// The line this thread is about to tell on the terminal itself, once the sink has it.
thread_local const std::string_view* lineBoundForTerminal = nullptr;

void WriteOnTerminal(std::string_view line) { std::fprintf(stderr, "%s\n", Cp932ToUtf8(line).c_str()); }

}  // namespace

void TellOnTerminal(std::string_view line) {
  // Compares text, not address, so a different line from the sink is still written.
  if (!lineBoundForTerminal || line != *lineBoundForTerminal) WriteOnTerminal(line);
}

void SetDiagnosticSink(DiagnosticSink sink) { diagnosticSink.Set(std::move(sink)); }

void Diagnostic(std::string_view line) {
  if (DiagnosticSink sink = diagnosticSink.Get())
    sink(line);
  else
    WriteOnTerminal(line);
}

void DiagnosticOnTerminalToo(std::string_view line) {
  if (DiagnosticSink sink = diagnosticSink.Get()) {
    // A report that cannot take the line tells it on the terminal: once is enough.
    lineBoundForTerminal = &line;
    sink(line);
    lineBoundForTerminal = nullptr;
  }
  WriteOnTerminal(line);
}

void SetDiagnosticFile(std::string_view stored, std::string_view end) {
  // A line end longer than four bytes is ignored, and the previous file and line end stay as they
  // were.
  if (end.size() > lineEnd.size()) return;
  end.copy(lineEnd.data(), end.size());
  lineEndSize = end.size();
  const int file = OpenPlainDescriptor(ToHostPath(stored), O_WRONLY | O_APPEND | O_CLOEXEC);
  // The exchange hands the old descriptor to exactly one caller to close. A negative new value
  // sends DiagnosticNow to stderr.
  if (const int before = reportFile.exchange(file); before >= 0) close(before);
}

void DiagnosticNow(std::initializer_list<std::string_view> pieces) {
  constexpr std::size_t kMostPieces = 8;
  std::array<iovec, kMostPieces + 1> parts{};
  std::size_t count = 0;
  // Pieces past the eighth are dropped; the extra slot is kept for the line end.
  for (const std::string_view piece : pieces)
    if (count < kMostPieces) parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
  const int file = reportFile.load();
  parts[count++] = {file >= 0 ? lineEnd.data() : const_cast<char*>("\n"), file >= 0 ? lineEndSize.load() : 1};
  // Retries only when a signal interrupted the call.
  while (writev(file >= 0 ? file : STDERR_FILENO, parts.data(), static_cast<int>(count)) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
