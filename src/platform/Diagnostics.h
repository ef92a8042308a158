#pragma once
// Lines the platform layer has to report (a name it had to skip, what a
// headless box answered). They go to the program's report log once it exists
// (the logs install the sink), to stderr before that.
#include <functional>
#include <initializer_list>
#include <string_view>

namespace platform {

// The line is CP932 text without its line end.
using DiagnosticSink = std::function<void(std::string_view line)>;
void SetDiagnosticSink(DiagnosticSink sink);
void Diagnostic(std::string_view line);
// A line told on the terminal alone (stderr), where the report cannot take
// it; not again when DiagnosticOnTerminalToo is telling it there.
void TellOnTerminal(std::string_view line);
// A line the person at the terminal needs too (why the start fails, where
// the box that says so may show on the terminal alone): to the report as
// Diagnostic does, and to stderr.
void DiagnosticOnTerminalToo(std::string_view line);

// The report's file, opened now and kept open for DiagnosticNow, each of
// whose lines ends with `lineEnd`.
void SetDiagnosticFile(std::string_view stored, std::string_view lineEnd);
// A line told where no lock may be taken nor memory asked for (a crash being
// judged, another thread perhaps stopped inside the log's writing): the
// pieces written with one system call to the end of the report's file, to
// stderr before it is set. ASCII only.
void DiagnosticNow(std::initializer_list<std::string_view> pieces);

}  // namespace platform
