// The texts of an I/O trace record, made only when a record is shown, saved
// or written to the trace file. Numbers are written as the driver writes
// them (the shortest text that reads back as the same number, whatever the
// locale); control characters in texts are shown as escapes (\n, \t, \xNN)
// and a backslash as \\, so that a record is always one line.
#pragma once

#include <string>
#include <string_view>

#include "instrument/TraceRecord.h"

// "HH:MM:SS.mmm" in local time.
std::string TraceTimeText(std::chrono::system_clock::time_point time);
// Milliseconds with three decimals: "0.054 ms".
std::string TraceDurationText(std::chrono::nanoseconds duration);
// The command or query with its parameter, as the driver sends it: the
// command's trailing blanks give way to one blank before the parameter.
std::string TraceSentText(const TraceRecord& record);
std::string TraceReceivedText(const TraceRecord& record);
// "0", or the status in hex with what it means for the instrument's errors.
std::string TraceStatusText(int32_t status);
// An error-queue entry under its failed call.
std::string TraceErrorText(const TraceError& error);
// `text` with control characters and backslashes escaped.
std::string TraceEscaped(std::string_view text);

// The six columns, tab-separated, without a line end.
void FormatTraceLine(const TraceRecord& record, std::string& line);
// The command a SCPI client sends to make the same setting: true for a
// setting command that succeeded and fits on one line.
bool TraceScriptLine(const TraceRecord& record, std::string& line);
