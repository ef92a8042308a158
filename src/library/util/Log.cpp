#include "library/util/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Descriptors.h"
#include "platform/Diagnostics.h"
#include "platform/FileRead.h"
#include "platform/HostPath.h"
#include "platform/Messages.h"

namespace {

// Lines of different threads stay whole and in the order their writes ran.
std::mutex logMutex;

std::string reportPath;

struct EcState {
  bool created = false;
  int on = 0;
  std::string fileName;
} ec;

// Writes the text and its line end as a text-mode file of the original
// did (every line feed, also one inside the text, stored as CR LF), with one
// write to a descriptor that appends: a line another writer put at the end
// meanwhile (the crash judge's, through a descriptor of its own) is kept, not
// overwritten. Without `anew` the file must exist. False when it cannot be
// opened, `failure` (when given) saying why.
bool AppendLine(const std::string& path, std::string_view text, bool anew = false,
                platform::ReadFailure* failure = nullptr) {
  if (path.empty()) return false;
  const int file = platform::OpenPlainDescriptor(platform::ToHostPath(path), O_WRONLY | O_APPEND | (anew ? O_CREAT : 0),
                                                 {.writableDevice = true, .truncate = anew}, failure);
  if (file < 0) return false;
  std::string bytes;
  bytes.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bytes += "\r\n";
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote =
        platform::RetryInterrupted([&] { return write(file, bytes.data() + done, bytes.size() - done); });
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  platform::CloseDescriptor(file);
  return true;
}

// Whether the report's last line could not be written.
bool reportRefused = false;

// A line the report cannot take (no descriptor left, say) goes to the
// terminal rather than nowhere, the first of a run of them after why.
bool AppendReportLine(std::string_view text) {
  if (reportPath.empty()) return false;
  platform::ReadFailure failure;
  if (AppendLine(reportPath, text, false, &failure)) {
    reportRefused = false;
    return true;
  }
  if (!std::exchange(reportRefused, true)) {
    const std::string why = failure.refusal == platform::OpenRefusal::kNone ? platform::OpenFailureText(failure.error)
                                                                            : platform::ReadFailureText(failure);
    platform::TellOnTerminal(reportPath + " cannot be written (" + why + "): its lines come here");
  }
  platform::TellOnTerminal(text);
  return false;
}

int EcWrite(std::string_view text) {
  if (!ec.on) return 0;
  const bool first = !std::exchange(ec.created, true);
  return AppendLine(ec.fileName, text, first) ? 1 : 0;
}

}  // namespace

int ReportInit(std::string_view path) {
  std::FILE* file = platform::OpenFile(path, "wb");
  if (!file) return 0;
  std::fclose(file);
  {
    std::lock_guard lock(logMutex);
    reportPath = path;
  }
  platform::SetDiagnosticSink([](std::string_view line) { ReportLogText(line); });
  platform::SetDiagnosticFile(path, "\r\n");
  return 1;
}

int ReportLogText(std::string_view text) {
  std::lock_guard lock(logMutex);
  return AppendReportLine(text) ? 1 : 0;
}

int ReportLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  return ReportLogText(text);
}

int ReportLogEc(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  return ReportLogEcText(text);
}

int ReportLogEcText(std::string_view text) {
  std::lock_guard lock(logMutex);
  if (!AppendReportLine(text)) return 0;
  EcWrite(text);
  return 1;
}

void EcLogInit(int on, std::string_view fileName) {
  std::lock_guard lock(logMutex);
  ec.on = on;
  ec.fileName = fileName;
}

bool EcLogIsOn() {
  std::lock_guard lock(logMutex);
  return ec.on != 0;
}

int EcLog(std::string_view text) {
  std::lock_guard lock(logMutex);
  return EcWrite(text);
}

int EcLogStr(std::string_view text) { return EcLog(text); }

void EcLogf(const char* format, ...) {
  if (!EcLogIsOn()) return;
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  EcLog(text);
}

void EcLogFatal(HWND window, const char* format, ...) {
  if (EcLogIsOn()) {
    va_list args;
    va_start(args, format);
    std::string text = StrFormatV(format, args);
    va_end(args);
    EcLog(text);
  }
  PostMessage(window, WM_CLOSE, 0, 0);
}
