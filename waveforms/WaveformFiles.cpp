/*
 * Reads waveform files and writes points back out. ReadImportFile brings a whole file into memory;
 * ParseTextTable and ParseWav then work on those bytes alone, LooksLikeWav telling a WAV file by
 * its header. Results carry their own success flag and a message for the operator, so a caller
 * must look at the flag before using the values. Export goes the other way: ExportCsvText makes
 * the text and WriteExportCsv puts it in place through a temporary file, so that a failed write
 * leaves an earlier file as it was.
 */
#include "waveforms/WaveformFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int d) : fd(d) {}
    // Copying is ruled out because two owners would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string MiB(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

// Reads a regular file whole, up to the size limit. The success flag is set only at the very end,
// so each early return leaves an error text and no success.
FileBytes ReadImportFile(const std::string& path) {
    FileBytes out;
    auto fail = [&](const std::string& why) {
        out.error = "Cannot read " + Quoted(path) + ": " + why;
        return out;
    };
    // Non-blocking, so that a FIFO without a writer does not hold the window.
    const Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return fail(std::strerror(errno));
    // The open descriptor is examined, not the path, so the checks hold for the very file that is
    // read even if the name is given to another one meanwhile.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return fail(std::strerror(EISDIR));
    // Pipes and devices have no length to size the buffer by.
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file.");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Tested before the buffer is made, so that a huge file costs no memory.
    if (size > kLargestImportFile)
        return fail("the file holds " + MiB(size) + "; files over 256 MiB are not read.");
    if (size == 0)
        return fail("the file is empty.");
    out.bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        // One read may return less than was asked for, so the loop goes on from where the last one
        // ended. What is added to the file after its size was taken is not read.
        const ssize_t n = ::read(file.fd, out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0) {
            // A signal arrived before any data; the read is simply repeated.
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (n == 0)
            break; // the file shrank while it was read: take what is there
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the zero bytes left from the first resize when the file turned out shorter.
    out.bytes.resize(got);
    if (got == 0)
        return fail("the file is empty.");
    out.ok = true;
    return out;
}

// ---- Text tables ------------------------------------------------------

const char* SeparatorName(TextSeparator separator) {
    switch (separator) {
    case TextSeparator::Comma:
        return "comma";
    case TextSeparator::Semicolon:
        return "semicolon";
    case TextSeparator::Tab:
        return "tab";
    case TextSeparator::Blanks:
        return "blanks";
    case TextSeparator::None:
        break;
    }
    return "none";
}

namespace {

struct Line {
    // Kept untrimmed, because a tab at either end of a line bounds an empty field in a
    // tab-separated table.
    std::string_view text;
    std::size_t number; // 1-based
};

// A control byte other than tab, CR and LF, or DEL.
inline bool IsBinary(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// The high bit of each byte of `word` that is zero.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    // Adding 0x7F to a byte's low seven bits sets its high bit unless they are all zero, and
    // cannot carry into the next byte (at most 0xFE). So 0x00 ends as 0x80 and 0x01 as 0x00.
    return ~(((word & low7) + low7) | word | low7);
}

// The high bit of each byte of `word` that IsBinary holds binary: eight
// bytes at a time, the same answer as a byte at a time.
inline std::uint64_t BinaryBytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    // Bytes below 0x20: their low seven bits plus 0x60 stay below 0x80, and
    // their own high bit is clear.
    const std::uint64_t below20 = ~(((word & low7) + 0x6060606060606060ull) | word) & high;
    // XOR with a byte repeated eight times turns equal bytes into zero, which ZeroBytes then
    // finds.
    const std::uint64_t allowed = ZeroBytes(word ^ ('\t' * ones)) |
                                  ZeroBytes(word ^ ('\n' * ones)) | ZeroBytes(word ^ ('\r' * ones));
    // DEL lies above 0x20 and so needs a test of its own. Callers only ask whether the result is
    // zero, which makes the byte order of the machine irrelevant.
    return (below20 & ~allowed) | ZeroBytes(word ^ (0x7F * ones));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    // The carriage return goes too, so lines ending in CR LF read like those ending in LF.
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A text field as the reader sees it: blanks around it and one pair of
// double quotes taken away.
std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = Trim(s.substr(1, s.size() - 2));
    return s;
}

// The outcomes are kept apart for the messages and for the header test, where only NotANumber
// marks a line as a header.
enum class NumberRead { Ok, NotANumber, NotFinite, OutOfRange };

// One field as a number: an optional '+', then what std::from_chars takes
// in its general form; the whole field must be used.
NumberRead ReadNumber(std::string_view field, bool decimalComma, double& value, bool& usedComma) {
    std::string_view s = field;
    // std::from_chars takes a minus sign but no plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return NumberRead::NotANumber;
    // Longest text worth a decimal-comma copy; longer fields are read as they
    // are, where a comma is no number.
    std::array<char, 64> copy{};
    if (decimalComma && s.size() <= copy.size()) {
        const std::size_t comma = s.find(',');
        if (comma != std::string_view::npos) {
            // A comma beside a point, or a second comma, looks like digit grouping: "1.234,5" is
            // refused rather than guessed at.
            if (s.find('.') != std::string_view::npos ||
                s.find(',', comma + 1) != std::string_view::npos)
                return NumberRead::NotANumber;
            // The field is a view into the file's bytes and must not be changed, so the comma is
            // replaced in a copy: "1,5" is read as "1.5".
            std::memcpy(copy.data(), s.data(), s.size());
            copy[comma] = '.';
            usedComma = true;
            s = std::string_view(copy.data(), s.size());
        }
    }
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, value);
    // On this error from_chars leaves `value` alone, but still tells how far the number's text
    // goes. "1e999" ends up here; with letters after it, it is no number.
    if (r.ec == std::errc::result_out_of_range && r.ptr == end)
        return NumberRead::OutOfRange; // a magnitude no double holds
    if (r.ec != std::errc() || r.ptr != end)
        return NumberRead::NotANumber;
    // from_chars also accepts "inf" and "nan", which cannot serve as points.
    if (!std::isfinite(value))
        return NumberRead::NotFinite;
    return NumberRead::Ok;
}

// Splits a line at the separator. Blanks: runs of blanks and tabs are one
// separator and the ends do not count.
template <class Each> void SplitFields(std::string_view line, TextSeparator sep, Each&& each) {
    if (sep == TextSeparator::None) {
        each(line);
        return;
    }
    if (sep == TextSeparator::Blanks) {
        std::string_view s = Trim(line);
        while (!s.empty()) {
            std::size_t i = 0;
            while (i < s.size() && !IsBlank(s[i]))
                ++i;
            // For " 1  2 " this gives "1" and "2". Quotes have no meaning here; a quoted text with
            // a blank in it is split.
            each(s.substr(0, i));
            s.remove_prefix(i);
            while (!s.empty() && IsBlank(s.front()))
                s.remove_prefix(1);
        }
        return;
    }
    const char c = sep == TextSeparator::Comma ? ',' : sep == TextSeparator::Semicolon ? ';' : '\t';
    std::size_t start = 0;
    // Quotes keep a separator inside a field ("1,5" in a comma file is one
    // field, refused as a number).
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A quote that is not closed keeps the rest of the line in one field.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == c && !quoted) {
            each(line.substr(start, i - start));
            start = i + 1;
        }
    }
    // What follows the last separator is a field even when empty: "1,2," has three, and the reader
    // then reports the third as having no value.
    each(line.substr(start));
}

std::string Field(std::string_view f) {
    // Keeps a message readable when a field is very long.
    constexpr std::size_t kShown = 24;
    std::string s(f.substr(0, kShown));
    if (f.size() > kShown)
        s += "...";
    return "\"" + s + "\"";
}

std::string At(std::size_t line, std::size_t column) {
    return "Line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// The first column is time when it rises in equal steps (within a part in
// a thousand of the mean step) over at least three rows.
void FindTimeColumn(TextTable& t) {
    // A single rising column is taken as the waveform itself, a ramp, and not as time.
    if (t.columns.size() < 2 || t.columns[0].size() < 3)
        return;
    const std::vector<double>& time = t.columns[0];
    // The mean step over the whole column: times 0, 0.001 and 0.002 give 0.001, and so a sample
    // rate of 1000.
    const double step = (time.back() - time.front()) / static_cast<double>(time.size() - 1);
    if (!(step > 0) || !std::isfinite(step))
        return;
    for (std::size_t i = 1; i < time.size(); ++i) {
        const double d = time[i] - time[i - 1];
        // Each step is compared with the mean, not with the one before, so a slow drift in the
        // steps is noticed as well.
        if (!(std::fabs(d - step) <= 1e-3 * step))
            return;
    }
    t.firstColumnTime = true;
    t.sampleRate = 1.0 / step;
}

} // namespace

// Works in passes over the same bytes: refuse binary data, look at the first lines for separator
// and header, take the width from the first row of values, then read the rows. Any fault ends the
// reading with a message that names the line, and columns already filled are cleared, so no
// partial table is returned.
TextTable ParseTextTable(std::string_view bytes) {
    TextTable t;
    // The UTF-8 byte order mark would otherwise stick to the first field and make a line of
    // numbers look like a header.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    // Binary bytes first, in one branch-free pass over the whole text; the
    // line of the first one is looked for only when there is one.
    {
        const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
        std::uint64_t bad = 0;
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            // Copied, because the text need not be aligned for a 64-bit read.
            std::memcpy(&word, u + i, 8);
            bad |= BinaryBytes(word);
        }
        // The up to seven bytes left after the last full word.
        for (; i < bytes.size(); ++i)
            bad |= static_cast<std::uint64_t>(IsBinary(u[i]));
        if (bad != 0) {
            std::size_t at = 0;
            // This ends without a bounds test, because a nonzero `bad` means there is such a byte.
            while (!IsBinary(u[at]))
                ++at;
            const auto line =
                1 + std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n');
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", u[at]);
            t.error = "Line " + std::to_string(line) + " holds the byte " + code +
                      ": this is binary data, not a text file of numbers.";
            return t;
        }
    }
    // The lines that count, one after the other: blank lines and comments
    // are passed over.
    struct Lines {
        // A small cursor over the text. It is used twice, once for the first lines and once for
        // all rows, so both pass over the same lines.
        std::string_view bytes;
        std::size_t start = 0;
        std::size_t number = 0;
        bool Next(Line& line) {
            while (start < bytes.size()) {
                const void* nl = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
                const std::size_t end =
                    nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data())
                       : bytes.size();
                // Skipped lines are counted as well, so the numbers in messages agree with those
                // in a text editor.
                ++number;
                const std::string_view text = bytes.substr(start, end - start);
                // After a last line without a newline this is one past the size, which the loop
                // condition allows for.
                start = end + 1;
                const std::string_view trimmed = Trim(text);
                if (!trimmed.empty() && trimmed.front() != '#') {
                    line = {text, number};
                    return true;
                }
            }
            return false;
        }
    };
    // The first lines, for the separator and the header.
    constexpr std::size_t kLinesLooked = 16;
    std::vector<Line> head;
    {
        Lines reader{bytes};
        Line line;
        while (head.size() < kLinesLooked && reader.Next(line))
            head.push_back(line);
    }
    if (head.empty()) {
        t.error = "The file holds no values.";
        return t;
    }

    // The separator, from the first lines after the first (which may be a
    // header with blanks in its names), or from the only line.
    bool tab = false, semicolon = false, comma = false, blanks = false;
    for (std::size_t i = head.size() > 1 ? 1 : 0; i < head.size(); ++i) {
        // Trimmed, so that blanks or tabs at the ends of a line are not taken for a separator.
        const std::string_view s = Trim(head[i].text);
        tab = tab || s.find('\t') != std::string_view::npos;
        semicolon = semicolon || s.find(';') != std::string_view::npos;
        comma = comma || s.find(',') != std::string_view::npos;
        blanks = blanks || s.find(' ') != std::string_view::npos;
    }
    // The order settles mixed cases. "1,5;2,5" has both signs and is split at the semicolon,
    // leaving the commas as decimal commas; "1, 2" is split at the comma and the blank is trimmed
    // off later.
    t.separator = tab         ? TextSeparator::Tab
                  : semicolon ? TextSeparator::Semicolon
                  : comma     ? TextSeparator::Comma
                  : blanks    ? TextSeparator::Blanks
                              : TextSeparator::None;
    // A file without a comma has no decimal comma to look for in each field.
    const bool commaDecimal = t.separator != TextSeparator::Comma &&
                              std::memchr(bytes.data(), ',', bytes.size()) != nullptr;

    // A header: the first line with a field that is not a number.
    {
        bool allNumbers = true;
        bool unused = false;
        SplitFields(head[0].text, t.separator, [&](std::string_view f) {
            double v = 0;
            // Only NotANumber makes a header. A first line with "nan" or "1e999" counts as values,
            // so the operator is told about it instead of losing it as a name. An empty field does
            // make one.
            if (ReadNumber(Unquote(f), commaDecimal, v, unused) == NumberRead::NotANumber)
                allNumbers = false;
        });
        if (!allNumbers) {
            t.header = true;
            SplitFields(head[0].text, t.separator,
                        [&](std::string_view f) { t.names.emplace_back(Unquote(f)); });
        }
    }
    // Index within the first lines looked at; when nothing follows the header there is nothing to
    // read.
    const std::size_t first = t.header ? 1 : 0;
    if (first == head.size()) {
        t.error = "The file holds a header line and no values.";
        return t;
    }

    std::size_t width = 0;
    // The first row of values sets the width that later rows must match. It is at least 1, since a
    // line that counts has at least one field, so the division below is sound.
    SplitFields(head[first].text, t.separator, [&](std::string_view) { ++width; });
    const std::size_t firstDataLine = head[first].number;
    // A header that does not split into one name per column names none.
    const bool namesFit = t.header && t.names.size() == width;
    t.columns.assign(width, {});
    // Room for the rows a file of this size may hold, within reason.
    constexpr std::size_t kMostReserved = 1u << 20;
    for (auto& c : t.columns)
        c.reserve(std::min(bytes.size() / (2 * width) + 1, kMostReserved));
    Lines reader{bytes};
    Line line;
    // The reader starts again from the top, so the header is taken off here, with any comments
    // before it.
    if (t.header)
        reader.Next(line);
    bool usedComma = false;
    std::string fault;
    std::size_t rows = 0;
    while (reader.Next(line)) {
        // One row may be as wide as it likes (its values are the points); a
        // table of rows offers its columns to choose from, a sensible number.
        if (++rows == 2 && width > kMostTextColumns) {
            t.error = "Line " + std::to_string(firstDataLine) + " has " + std::to_string(width) +
                      " values: a table of more than " + std::to_string(kMostTextColumns) +
                      " columns is not read.";
            t.columns.clear();
            return t;
        }
        // Tested before the row is stored, so the columns do not grow past the limit.
        if (rows * width > kMostValuesRead) {
            t.error = "The file holds more than " + std::to_string(kMostValuesRead) +
                      " values (line " + std::to_string(line.number) +
                      "); a larger file is not read.";
            t.columns.clear();
            return t;
        }
        std::size_t column = 0;
        SplitFields(line.text, t.separator, [&](std::string_view f) {
            ++column;
            // SplitFields cannot be stopped from here, so after a fault the remaining fields are
            // passed over and the first fault is the one reported. Fields beyond the width are
            // only counted, for the message about the row's length.
            if (!fault.empty() || column > width)
                return;
            double v = 0;
            const std::string_view field = Unquote(f);
            if (field.empty()) {
                fault = At(line.number, column) + "no value.";
                return;
            }
            switch (ReadNumber(field, commaDecimal, v, usedComma)) {
            case NumberRead::Ok:
                t.columns[column - 1].push_back(v);
                break;
            case NumberRead::NotANumber:
                fault = At(line.number, column) + Field(field) + " is not a number.";
                break;
            case NumberRead::NotFinite:
                fault = At(line.number, column) + Field(field) + " is not a finite number.";
                break;
            case NumberRead::OutOfRange:
                fault = At(line.number, column) + Field(field) + " is beyond the range of numbers.";
                break;
            }
        });
        // Comes before the test of the width: a bad field is named in preference to a wrong number
        // of fields.
        if (!fault.empty()) {
            t.error = fault;
            t.columns.clear();
            return t;
        }
        if (column != width) {
            t.error = "Line " + std::to_string(line.number) + " has " + std::to_string(column) +
                      (column == 1 ? " value" : " values") + " where line " +
                      std::to_string(firstDataLine) + " has " + std::to_string(width) + ".";
            t.columns.clear();
            return t;
        }
    }
    // A line such as "0,1,0,-1" has come in as four columns of one value and is turned into one
    // column of four points.
    if (t.columns[0].size() == 1 && width > 1) {
        // One line of values: the points, in order.
        std::vector<double> row;
        for (const auto& c : t.columns)
            row.push_back(c[0]);
        t.columns.assign(1, std::move(row));
        t.oneRow = true;
        t.names.assign(1, t.header ? "Row" : "Row 1");
    }
    // Numbered names stand in when there is no header or when its names do not match the columns
    // one for one.
    if (!t.oneRow && !namesFit) {
        t.names.clear();
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            t.names.push_back("Column " + std::to_string(i + 1));
    }
    // Said only when a comma was in fact read as one.
    t.decimalComma = usedComma;
    // Runs after the single row was turned, which leaves one column, so a row of rising values is
    // not mistaken for time.
    FindTimeColumn(t);
    t.ok = true;
    return t;
}

// ---- WAV ----------------------------------------------------------------

namespace {

// RIFF numbers are stored lowest byte first. Going through unsigned char keeps bytes from 0x80 up
// from being extended as negative numbers. The caller makes sure that four bytes are there.
std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Names some encodings that are refused, only to make the message clearer; an unknown tag adds
// nothing.
const char* EncodingName(unsigned tag) {
    switch (tag) {
    case 0x0002:
        return " (Microsoft ADPCM)";
    case 0x0006:
        return " (A-law)";
    case 0x0007:
        return " (mu-law)";
    case 0x0011:
        return " (IMA ADPCM)";
    case 0x0055:
        return " (MPEG layer 3)";
    default:
        return "";
    }
}

constexpr const char* kSupported =
    " Supported are PCM of 8, 16, 24 or 32 bits and float of 32 or 64 bits.";

} // namespace

bool LooksLikeWav(std::string_view bytes) {
    // The size is tested first, because substr throws when it starts beyond the end. Bytes 4 to 7
    // hold the length and are left to ParseWav.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

// Walks the chunks in file order, takes the layout from the format chunk and returns at the first
// data chunk with one channel's samples scaled to full scale 1. The channel counts from 0, in
// messages from 1. A failure empties the points, but header fields read until then stay in the
// result.
WavContents ParseWav(std::string_view b, int channel) {
    WavContents w;
    auto fail = [&](std::string why) {
        w.error = "The WAV file cannot be read: " + std::move(why);
        w.points.clear();
        return w;
    };
    if (!LooksLikeWav(b))
        return fail("it does not start with a RIFF WAVE header.");
    // The stored length leaves out the first 8 bytes. The sum is made in 64 bits, so that a length
    // near 4 GiB does not wrap to a small one. Bytes after this end are ignored.
    const std::uint64_t riffEnd = 8ull + U32(b, 4);
    if (riffEnd > b.size())
        return fail("its header gives a length of " + std::to_string(riffEnd) +
                    " bytes, but the file holds " + std::to_string(b.size()) + ".");
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    bool haveFormat = false;
    unsigned tag = 0;
    unsigned blockAlign = 0;
    std::size_t at = 12;
    // A chunk needs 8 bytes for its name and size; fewer at the end are passed over.
    while (at + 8 <= end) {
        const std::string_view id = b.substr(at, 4);
        const std::uint64_t size = U32(b, at + 4);
        const std::size_t body = at + 8;
        if (id == "data") {
            // The format is needed to find the frames, and its checks also ensure that the frame
            // size in the division below is not zero.
            if (!haveFormat)
                return fail("the sample data comes before the format chunk.");
            if (body + size > end)
                return fail("the data is cut short: the header announces " + std::to_string(size) +
                            " bytes of samples, the file holds " + std::to_string(end - body) +
                            ".");
            // A frame is one sample of each channel, so a remainder means that the last one is
            // incomplete.
            if (size % blockAlign != 0)
                return fail("the data (" + std::to_string(size) +
                            " bytes) ends inside a sample frame of " + std::to_string(blockAlign) +
                            " bytes.");
            w.frames = static_cast<std::size_t>(size / blockAlign);
            if (w.frames == 0)
                return fail("it holds no samples.");
            if (w.frames > kMostValuesRead)
                return fail("it holds " + std::to_string(w.frames) + " frames; at most " +
                            std::to_string(kMostValuesRead) + " are read.");
            if (channel < 0 || channel >= w.channels)
                return fail("it has " + std::to_string(w.channels) + " channel" +
                            (w.channels == 1 ? "" : "s") + ", not a channel " +
                            std::to_string(channel + 1) + ".");
            const unsigned bytesPer = static_cast<unsigned>(w.bitsPerSample) / 8;
            w.points.resize(w.frames);
            // Samples of the channels alternate. For the second channel of 16-bit stereo the first
            // sample is 2 bytes in, and each step is a frame of 4 bytes.
            const char* p = b.data() + body + static_cast<std::size_t>(channel) * bytesPer;
            for (std::size_t i = 0; i < w.frames; ++i, p += blockAlign) {
                double v = 0;
                if (w.isFloat) {
                    if (bytesPer == 4) {
                        float f;
                        std::uint32_t u = U32(std::string_view(p, 4), 0);
                        // Copies the bit pattern into the float; a cast would convert the
                        // integer's value instead.
                        std::memcpy(&f, &u, 4);
                        v = f;
                    } else {
                        std::uint64_t u =
                            U32(std::string_view(p, 4), 0) |
                            static_cast<std::uint64_t>(U32(std::string_view(p + 4, 4), 0)) << 32;
                        std::memcpy(&v, &u, 8);
                    }
                    // One such sample refuses the whole file, as there is no voltage to send for
                    // it.
                    if (!std::isfinite(v))
                        return fail("sample " + std::to_string(i + 1) + " of channel " +
                                    std::to_string(channel + 1) + " is not a finite number.");
                } else {
                    const auto* q = reinterpret_cast<const unsigned char*>(p);
                    switch (bytesPer) {
                    case 1:
                        // 8-bit samples are unsigned with their middle at 128: 0 gives -1, 128
                        // gives 0 and 255 gives 0.9921875.
                        v = (static_cast<int>(q[0]) - 128) / 128.0;
                        break;
                    case 2:
                        // Wider samples are signed. Dividing by 32768 maps the lowest to exactly
                        // -1 and the highest, 32767, to just under 1.
                        v = static_cast<std::int16_t>(q[0] | q[1] << 8) / 32768.0;
                        break;
                    case 3: {
                        std::int32_t s = q[0] | q[1] << 8 | q[2] << 16;
                        // There is no 24-bit integer type, so the sign is carried over by hand:
                        // 0xFFFFFF is 16777215, less 16777216 gives -1.
                        if (s & 0x800000)
                            s -= 0x1000000;
                        v = s / 8388608.0;
                        break;
                    }
                    default:
                        v = static_cast<std::int32_t>(U32(std::string_view(p, 4), 0)) /
                            2147483648.0;
                        break;
                    }
                }
                w.points[i] = v;
            }
            w.ok = true;
            return w;
        }
        // Applies to chunks of unknown kind too, which are then stepped over without being looked
        // at.
        if (body + size > end)
            return fail("its \"" + std::string(id) + "\" chunk claims " + std::to_string(size) +
                        " bytes, more than the file holds.");
        if (id == "fmt ") {
            // The fields read below take up exactly 16 bytes.
            if (size < 16)
                return fail("its format chunk is " + std::to_string(size) +
                            " bytes long, shorter than any format.");
            tag = U16(b, body);
            w.channels = U16(b, body + 2);
            w.sampleRate = U32(b, body + 4);
            const std::uint32_t byteRate = U32(b, body + 8);
            blockAlign = U16(b, body + 12);
            w.bitsPerSample = U16(b, body + 14);
            // The extensible form puts the real encoding in a sub-format of 16 bytes that starts
            // at byte 24, which is why the chunk must have 40.
            if (tag == 0xFFFE) {
                if (size < 40)
                    return fail("its extensible format chunk is " + std::to_string(size) +
                                " bytes long, shorter than 40.");
                tag = U16(b, body + 24); // the sub-format's first two bytes
            }
            if (tag != 1 && tag != 3) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%04X", tag);
                return fail(std::string("its encoding (format ") + code + EncodingName(tag) +
                            ") is not supported." + kSupported);
            }
            w.isFloat = tag == 3;
            const int bits = w.bitsPerSample;
            if (w.isFloat ? bits != 32 && bits != 64
                          : bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return fail(std::to_string(bits) + "-bit " + (w.isFloat ? "float" : "PCM") +
                            " samples are not supported." + kSupported);
            if (w.channels == 0)
                return fail("its header gives no channels.");
            // Samples must be packed without filler, since the reading loop derives the sample
            // size from the bits: stereo of 24 bits needs 2 * 24 / 8 = 6 bytes.
            if (blockAlign != static_cast<unsigned>(w.channels * bits / 8))
                return fail("its header's frame size (" + std::to_string(blockAlign) +
                            " bytes) does not match " + std::to_string(w.channels) +
                            " channels of " + std::to_string(bits) + " bits.");
            // Multiplied in 64 bits, so a large rate cannot wrap round to a matching number.
            if (byteRate != static_cast<std::uint64_t>(w.sampleRate) * blockAlign)
                return fail("its header's byte rate (" + std::to_string(byteRate) +
                            ") does not match its sample rate and frame size.");
            if (w.sampleRate == 0)
                return fail("its header gives a sample rate of 0.");
            haveFormat = true;
        }
        // Chunks are padded to an even length.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    // The chunks ran out without a data chunk; which message applies depends on whether a format
    // was found.
    return fail(haveFormat ? "it holds no sample data." : "it holds no format chunk.");
}

// ---- Export -------------------------------------------------------------

std::string ExportCsvText(std::span<const double> points) {
    std::string text;
    // The longest shortest-form text of a double has 24 characters, as in
    // -2.2250738585072014e-308, and the line end makes 25. So the buffer holds any input and the
    // result of to_chars needs no test.
    text.resize(points.size() * 25);
    char* p = text.data();
    char* const end = text.data() + text.size();
    for (double v : points) {
        // Without a precision to_chars writes the fewest digits that read back as the same double,
        // so 0.1 is written as 0.1 and nothing is lost in a round trip.
        const auto r = std::to_chars(p, end, v);
        p = r.ptr;
        *p++ = '\n';
    }
    text.resize(static_cast<std::size_t>(p - text.data()));
    return text;
}

// Writes the text to a temporary file beside the target and renames it over the target once it is
// complete. Returns an empty string on success, otherwise the message for the operator, which
// names the path as chosen even when a link was followed.
std::string WriteExportCsv(const std::string& chosen, std::span<const double> points) {
    // A link is followed: the file it names is replaced, not the link.
    std::string path = chosen;
    struct stat st {};
    // lstat looks at the link itself, where stat would already follow it.
    if (::lstat(chosen.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // With a null buffer realpath allocates the result, which is freed below once it is
        // copied. It fails for a link whose target does not exist.
        char* target = ::realpath(chosen.c_str(), nullptr);
        if (target == nullptr)
            return "Cannot save " + Quoted(chosen) + ": the link names no file (" +
                   std::strerror(errno) + ").";
        path = target;
        std::free(target);
    }
    // Fills `st` anew, now for the file to be replaced; its permissions are used further down.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return "Cannot save " + Quoted(chosen) + ": not a regular file.";
    const std::string text = ExportCsvText(points);
    // In the same directory, because rename works only within one file system. mkstemp overwrites
    // the six X in place, so the string then holds the real name.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "Cannot save " + Quoted(chosen) + ": " + std::strerror(errno);
    // Takes the error number as an argument, because close and unlink may change errno before the
    // message is made.
    auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return "Cannot save " + Quoted(chosen) + ": " + std::strerror(error);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text; the loop goes on with the rest.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // A file replaced keeps its permissions; a new one gets the usual ones,
    // not mkstemp's owner-only ones.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. It
        // belongs to the whole process. With a mask of 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    // Done before the rename, so that the final name is not given to a file whose contents have
    // yet to reach the disk.
    if (::fsync(fd) != 0)
        return failed(errno);
    // Closing can still report a failed write. The helper above is not used here, since it would
    // close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "Cannot save " + Quoted(chosen) + ": " + std::strerror(error);
    }
    // Replaces the old file in one step: another program opening the path finds either the old
    // contents or the new ones, not a part.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "Cannot save " + Quoted(chosen) + ": " + std::strerror(error);
    }
    return {};
}
