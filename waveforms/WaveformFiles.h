// Waveform files for the import window: text tables (CSV and the like), WAV
// audio files, the Segment List panel's own point files, and the one-value-
// per-line CSV that Export writes. Plain C++: each reader takes the file's
// bytes and returns what it read or a message that names the fault (with the
// line and column for text); nothing is applied anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Files larger than this are refused before a byte of them is read.
inline constexpr std::uint64_t kLargestImportFile = 256ull * 1024 * 1024;

struct FileBytes {
    bool ok = false;
    std::string error;
    std::string bytes;
};

// Reads a whole regular file of at most kLargestImportFile bytes. The size
// and type are taken with fstat on the opened file first; the open never
// blocks (a FIFO or a device is refused, not waited for). Empty files are
// refused too.
FileBytes ReadImportFile(const std::string& path);

// ---- Text tables ------------------------------------------------------

inline constexpr std::size_t kMostTextColumns = 1024;
// Most values a text table, or frames a WAV file, may hold: far more than
// the generator takes, for resampling down, and within memory (128 MiB of
// points).
inline constexpr std::size_t kMostValuesRead = std::size_t{1} << 24;

// How the values of a text file are separated.
enum class TextSeparator { None, Comma, Semicolon, Tab, Blanks };

struct TextTable {
    bool ok = false;
    std::string error; // names the line and the column of the fault
    TextSeparator separator = TextSeparator::None;
    bool decimalComma = false; // "," was read as the decimal point
    bool header = false;       // the first line held the column names
    bool oneRow = false;       // one line of values: they are the points, in order
    // One name per column: the header's, else "Column 1", "Column 2", ...
    std::vector<std::string> names;
    // The values, column by column; every column has the same length. A file
    // of one row has one column holding that row.
    std::vector<std::vector<double>> columns;
    // The first column rises in equal steps over three rows or more and more
    // columns follow: it is taken for time (a sample number counts too), and its steps give the
    // sample rate (samples per second).
    bool firstColumnTime = false;
    double sampleRate = 0;
};

// The rules: lines end with LF or CR LF; blank lines and lines starting with
// "#" are skipped; a UTF-8 byte order mark is ignored. The separator is the
// first of tab, semicolon, comma and blanks found in the first lines (runs of
// blanks count as one). "." is the decimal point, and so is "," when the
// separator is not a comma. A field may stand in double quotes. The first
// line is a header when one of its fields is not a number. Every row must
// have the same number of fields, and every field must be a finite number.
// A NUL or another control character (except tab, CR and LF) is taken for
// binary data. A table of several rows has at most kMostTextColumns columns,
// and a table holds at most kMostValuesRead values.
TextTable ParseTextTable(std::string_view bytes);

// The separator as the window shows it: "comma", "semicolon", "tab",
// "blanks", "none".
const char* SeparatorName(TextSeparator separator);

// ---- WAV ----------------------------------------------------------------

struct WavContents {
    bool ok = false;
    std::string error;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::size_t frames = 0;
    // The chosen channel's samples: integer PCM divided by 2^(bits-1)
    // (8-bit samples are unsigned around 128), so -1 <= value < 1; float
    // samples as they are.
    std::vector<double> points;
};

// Reads channel `channel` (0-based) of a RIFF WAVE file: PCM of 8, 16, 24 or
// 32 bits or IEEE float of 32 or 64 bits, also in the extensible format.
// Refused: other encodings, a header whose sizes do not agree with each
// other or with the file, data cut short, a float sample that is not a
// finite number, a channel that the file does not have.
WavContents ParseWav(std::string_view bytes, int channel = 0);

// Whether the bytes start as a RIFF WAVE file.
bool LooksLikeWav(std::string_view bytes);

// ---- Export -------------------------------------------------------------

// One value per line, each the shortest text that reads back as the same
// number, "." as the decimal point whatever the locale, LF line ends.
std::string ExportCsvText(std::span<const double> points);

// Writes the text to `path` through a temporary file in the same folder that
// is then renamed over it, so a failed save leaves the old file as it was; a
// file replaced keeps its permissions. A symbolic link is followed to the
// file it names. An existing target that is not a regular file is refused. Empty on success,
// else the reason.
std::string WriteExportCsv(const std::string& path, std::span<const double> points);
