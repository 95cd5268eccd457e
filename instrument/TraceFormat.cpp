/*
 * Turns the fields of a trace record into text for display, the trace file and replayable scripts.
 * A value first becomes plain text, and that text is then escaped for the forms people read, while
 * the script form takes it unescaped. The functions share no state and can be called in any order.
 */
#include "instrument/TraceFormat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "instrument/Instrument.h"

namespace {

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The parameter or reply as plain text, before escaping.
std::string ValueText(const TraceValue& value) {
    switch (value.kind) {
    case TraceValueKind::None:
        return {};
    case TraceValueKind::Integer:
        return std::to_string(value.integer);
    case TraceValueKind::Real: {
        char buffer[64];
        // The shortest form of a double takes at most 24 characters, so the conversion cannot run
        // out of room. It writes no terminating null, so the string is cut at the returned end.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        return std::string(buffer, result.ptr);
    }
    case TraceValueKind::Text:
        return value.text;
    case TraceValueKind::Entry:
        return std::to_string(value.integer) + ",\"" + value.text + "\"";
    }
    return {};
}

// A command without a parameter stays exactly as passed, trailing blanks included. With one, "VOLT
// " and 1.5 give "VOLT 1.5", and an empty command gives the value alone with no leading blank.
std::string SentPlain(const TraceRecord& record) {
    if (record.sent.kind == TraceValueKind::None)
        return record.command;
    std::string text(TrimEnd(record.command));
    if (!text.empty())
        text += ' ';
    text += ValueText(record.sent);
    return text;
}

} // namespace

std::string TraceEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where plain char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string TraceTimeText(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    // Rounding down keeps the milliseconds in 0 to 999 even before the epoch: -1 ms becomes second
    // -1 and 999 ms, where a plain cast would leave -1.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds);
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis.count()));
    return buffer;
}

std::string TraceDurationText(std::chrono::nanoseconds duration) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f ms", static_cast<double>(duration.count()) / 1e6);
    return buffer;
}

std::string TraceSentText(const TraceRecord& record) {
    return TraceEscaped(SentPlain(record));
}

std::string TraceReceivedText(const TraceRecord& record) {
    return TraceEscaped(ValueText(record.received));
}

std::string TraceStatusText(int32_t status) {
    if (status == 0)
        return "0";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "0x%08" PRIX32, static_cast<uint32_t>(status));
    std::string text = buffer;
    // The two named codes are tested before the sign, or the general wording could take their
    // place.
    if (status == kStatusInstrumentReportsError)
        text += " instrument error";
    else if (status == kStatusTimeout)
        text += " time-out";
    else if (status < 0)
        text += " error";
    else
        text += " warning";
    return text;
}

std::string TraceErrorText(const TraceError& error) {
    return "Instrument reports error: " + std::to_string(error.code) + ",\"" +
           TraceEscaped(error.message) + "\"";
}

// Tabs inside a field have been escaped by now, so a reader can split the line on its five
// separators.
void FormatTraceLine(const TraceRecord& record, std::string& line) {
    line.clear();
    line += TraceTimeText(record.start);
    line += '\t';
    line += TraceDurationText(record.duration);
    line += '\t';
    line += TraceEscaped(record.operation);
    line += '\t';
    line += TraceSentText(record);
    line += '\t';
    line += TraceReceivedText(record);
    line += '\t';
    line += TraceStatusText(record.status);
}

// A warning still counts as success here. When a line end is the reason for false, `line` has
// already been overwritten, so use it only after true.
bool TraceScriptLine(const TraceRecord& record, std::string& line) {
    if (record.kind != TraceCallKind::Command || record.Failed())
        return false;
    line = SentPlain(record);
    // A line end inside would split the command in two on the way back.
    return !line.empty() && line.find_first_of("\r\n") == std::string::npos;
}
