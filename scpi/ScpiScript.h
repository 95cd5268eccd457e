// SCPI text as a person types it or a script file holds it: split into the
// single-line commands that go to the instrument, told apart as commands and
// queries, and read from files with bounds, so that neither a huge file nor a
// FIFO can stall the caller. Plain C++, shared by the command-line tool and the
// panel's console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scpi {

// One line may hold a whole segment in the comma format (about 3 MB); far
// beyond that it is a mistake, not a command.
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;
// A script larger than this is refused before a byte of it is read.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{256} << 20;

struct ScriptLine {
    std::size_t number = 0; // 1-based line number in the text it came from
    std::string text;       // without its line end and surrounding blanks
};

// True when the command's last header ends in '?': "*IDN?", "SOUR:FREQ? MIN",
// "OUTP 1;SOUR:FREQ?". Separators inside quoted strings do not count.
bool IsQuery(std::string_view command);

// The commands of a text: split at every line end (LF, CR LF or CR), so that
// no line end ever goes out inside one command; blank lines and lines whose
// first non-blank character is '#' are skipped. False, with the reason in
// `error`, when a line is longer than kMaxLineBytes; then `lines` holds
// nothing.
bool SplitScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);

// Reads a script file: a regular file only (a FIFO or a device is refused
// without blocking), at most kMaxScriptBytes, then SplitScript. `path` "-"
// reads standard input up to the same bound.
bool ReadScriptFile(const std::string& path, std::vector<ScriptLine>& lines, std::string& error);

} // namespace scpi
