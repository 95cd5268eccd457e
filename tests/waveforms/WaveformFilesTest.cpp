// The import readers on real files written by the tests: what each file
// gives, and the message each kind of bad file gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/TestFileDir.h"
#include "support/TestLocale.h"
#include "waveforms/WaveformFiles.h"
#include "waveforms/WaveformSource.h"

namespace {

using Points = std::vector<double>;

// A WAV file: the format chunk from its fields, then the data as given.
struct Wav {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    std::string data;
    int64_t riffSizeDelta = 0; // added to the true RIFF size
    int64_t dataSizeDelta = 0; // added to the true data size
    int16_t blockAlignDelta = 0;
    bool extensible = false;
};

void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

std::string WavBytes(const Wav& w) {
    std::string fmt;
    const auto align = static_cast<uint16_t>(w.channels * w.bits / 8 + w.blockAlignDelta);
    Put16(fmt, w.extensible ? 0xFFFE : w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    Put32(fmt, w.rate * align);
    Put16(fmt, align);
    Put16(fmt, w.bits);
    if (w.extensible) {
        Put16(fmt, 22);
        Put16(fmt, w.bits);
        Put32(fmt, 0);
        Put16(fmt, w.tag); // the sub-format GUID starts with the tag
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    Put32(body, static_cast<uint32_t>(static_cast<int64_t>(w.data.size()) + w.dataSizeDelta));
    body += w.data;
    std::string file = "RIFF";
    Put32(file, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + w.riffSizeDelta));
    return file + body;
}

std::string Samples16(std::initializer_list<int16_t> v) {
    std::string s;
    for (int16_t x : v)
        Put16(s, static_cast<uint16_t>(x));
    return s;
}

std::string Floats32(std::initializer_list<float> v) {
    std::string s;
    for (float x : v) {
        uint32_t u;
        std::memcpy(&u, &x, 4);
        Put32(s, u);
    }
    return s;
}

std::string Floats64(std::initializer_list<double> v) {
    std::string s;
    for (double x : v) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        Put32(s, static_cast<uint32_t>(u));
        Put32(s, static_cast<uint32_t>(u >> 32));
    }
    return s;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    Points points;
    std::string description; // the start of what the window is told
};

class Readers : public ::testing::Test {
protected:
    TestFileDir dir{"kvx-import"};

    WaveformFile Read(const std::string& bytes, const char* name = "f") {
        const std::string path = dir.PathOf(name);
        TestFileDir::Write(path, bytes);
        const FileBytes read = ReadImportFile(path);
        if (!read.ok) {
            WaveformFile f;
            f.error = read.error;
            return f;
        }
        return ReadWaveformBytes(read.bytes);
    }
};

TEST_F(Readers, EachFileGivesItsPoints) {
    const ReadCase cases[] = {
        {"one value per line", "1\n-2.5\n3e-3\n", {1, -2.5, 0.003}, "Text: separator none"},
        {"CR LF, BOM, blank and # lines",
         "\xEF\xBB\xBF# from numpy\r\n0.5\r\n\r\n-0.5\r\n",
         {0.5, -0.5},
         "Text: separator none"},
        {"spreadsheet: header, semicolons, decimal commas",
         "Sample;Volts\n1;0,25\n2;-1,5\n3;2\n",
         {0.25, -1.5, 2},
         "Text: separator semicolon, decimal comma, header line, 2 columns"},
        {"first column is time: the next one is chosen",
         "t,v\n0,0.1\n0.001,0.2\n0.002,0.3\n0.003,0.4\n",
         {0.1, 0.2, 0.3, 0.4},
         "Text: separator comma, header line, 2 columns of 4 values; the first column is time: "
         "1000 samples/s"},
        {"tabs", "1\t10\n2\t20\n2.5\t30\n", {1, 2, 2.5}, "Text: separator tab, 2 columns"},
        {"blanks, runs of them; a first column of sample numbers counts as time",
         "  1   4\n 2 5\n3  6\n",
         {4, 5, 6},
         "Text: separator blanks"},
        {"quoted fields with a decimal comma",
         "\"1,5\";\"2\"\n\"3\";\"4\"\n",
         {1.5, 3},
         "Text: separator semicolon, decimal comma"},
        {"one row of values",
         "0.1,0.2,0.3,0.4,0.5\n",
         {0.1, 0.2, 0.3, 0.4, 0.5},
         "Text: separator comma, one row of 5 values"},
        {"the Segment List's own file",
         "0,0.5,1,0.5,0,-0.5,-1,-0.5",
         {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5},
         "Segment List point file of 8 points"},
        {"WAV 16-bit mono",
         WavBytes({.data = Samples16({0, 16384, -32768, 32767})}),
         {0, 0.5, -1, 32767 / 32768.0},
         "WAV: 16-bit PCM, 1 channel, 8000 samples/s, 4 frames"},
        {"WAV 8-bit",
         WavBytes({.bits = 8, .data = std::string("\x80\xC0\x00\xFF", 4)}),
         {0, 0.5, -1, 127 / 128.0},
         "WAV: 8-bit PCM"},
        {"WAV 24-bit",
         WavBytes({.bits = 24, .data = std::string("\x00\x00\x40\x00\x00\x80", 6)}),
         {0.5, -1},
         "WAV: 24-bit PCM"},
        {"WAV 32-bit",
         WavBytes({.bits = 32, .data = std::string("\x00\x00\x00\xC0", 4)}),
         {-0.5},
         "WAV: 32-bit PCM"},
        {"WAV float 32",
         WavBytes({.tag = 3, .bits = 32, .data = Floats32({0.25f, -0.75f})}),
         {0.25, -0.75},
         "WAV: 32-bit float"},
        {"WAV float 64, extensible",
         WavBytes({.tag = 3, .bits = 64, .data = Floats64({0.1, -0.2}), .extensible = true}),
         {0.1, -0.2},
         "WAV: 64-bit float"},
        {"WAV stereo: the first channel",
         WavBytes({.channels = 2, .data = Samples16({8192, -8192, 16384, -16384})}),
         {0.25, 0.5},
         "WAV: 16-bit PCM, 2 channels"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformFile f = Read(c.bytes);
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_EQ(f.points, c.points);
        EXPECT_EQ(f.description.substr(0, c.description.size()), c.description);
    }
}

TEST_F(Readers, AnotherColumnOrChannelIsChosen) {
    std::string stereo = WavBytes({.channels = 2, .data = Samples16({8192, -8192, 16384, -16384})});
    WaveformFile wav = Read(stereo);
    ASSERT_TRUE(wav.ok) << wav.error;
    EXPECT_EQ(wav.choices, (std::vector<std::string>{"Channel 1", "Channel 2"}));
    ChooseWaveformColumn(wav, stereo, 1);
    EXPECT_EQ(wav.points, (Points{-0.25, -0.5}));

    WaveformFile csv = Read("a;b;c\n1;2;3\n4;5;7\n");
    ASSERT_TRUE(csv.ok) << csv.error;
    EXPECT_EQ(csv.choices, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(csv.table.firstColumnTime); // 1, 4 is a step, but so is every pair
    ChooseWaveformColumn(csv, {}, 2);
    EXPECT_EQ(csv.points, (Points{3, 7}));
}

TEST_F(Readers, BadFilesAreRefusedWithAMessageThatNamesTheFault) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // a part of the message
    };
    std::string wide = "1";
    for (int i = 1; i < 1025; ++i)
        wide += ";1";
    const Case cases[] = {
        {"empty", "", "the file is empty."},
        {"only blanks and comments", "\n  \n# nothing\n", "The file holds no values."},
        {"binary", std::string("1\n2\n\x01\x02", 6),
         "Line 3 holds the byte 0x01: this is binary data"},
        {"a word", "1\n2\nabc\n", "Line 3, column 1: \"abc\" is not a number."},
        {"NaN", "x;y\n1;2\n3;nan\n", "Line 3, column 2: \"nan\" is not a finite number."},
        {"infinity", "1\n-inf\n", "Line 2, column 1: \"-inf\" is not a finite number."},
        {"beyond a double", "1\n1e400\n", "Line 2, column 1: \"1e400\" is beyond the range"},
        {"ragged", "1,2\n3,4\n5\n", "Line 3 has 1 value where line 1 has 2."},
        {"empty field", "1;2\n3;\n", "Line 2, column 2: no value."},
        {"header only", "time;volts\n", "a header line and no values"},
        {"a table too wide to choose from", wide + "\n" + wide + "\n",
         "Line 1 has 1025 values: a table of more than 1024 columns is not read."},
        {"WAV: RIFF size beyond the file",
         WavBytes({.data = Samples16({1, 2}), .riffSizeDelta = 100}),
         "its header gives a length of 148 bytes, but the file holds 48."},
        {"WAV: data cut short", WavBytes({.data = Samples16({1, 2}), .dataSizeDelta = 6}),
         "the data is cut short: the header announces 10 bytes of samples, the file holds 4."},
        {"WAV: frame size wrong", WavBytes({.data = Samples16({1, 2}), .blockAlignDelta = 2}),
         "frame size (4 bytes) does not match 1 channels of 16 bits."},
        {"WAV: data ends in a frame", WavBytes({.channels = 2, .data = Samples16({1, 2, 3})}),
         "ends inside a sample frame of 4 bytes."},
        {"WAV: A-law", WavBytes({.tag = 6, .bits = 8, .data = "ab"}),
         "its encoding (format 0x0006 (A-law)) is not supported."},
        {"WAV: 12-bit PCM", WavBytes({.bits = 12, .data = "ab"}),
         "12-bit PCM samples are not supported."},
        {"WAV: float NaN",
         WavBytes({.tag = 3,
                   .bits = 32,
                   .data = Floats32({0, std::numeric_limits<float>::quiet_NaN()})}),
         "sample 2 of channel 1 is not a finite number."},
        {"WAV: no samples", WavBytes({.data = ""}), "it holds no samples."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformFile f = Read(c.bytes);
        EXPECT_FALSE(f.ok);
        EXPECT_TRUE(f.points.empty());
        EXPECT_NE(f.error.find(c.message), std::string::npos) << f.error;
    }
}

TEST_F(Readers, LargeFilesFifosAndFoldersAreRefusedUnread) {
    // A sparse file one byte over the limit: refused by its size alone.
    const std::string big = dir.PathOf("big.csv");
    TestFileDir::Write(big, "");
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kLargestImportFile + 1)), 0);
    FileBytes r = ReadImportFile(big);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("files over 256 MiB are not read"), std::string::npos) << r.error;
    EXPECT_TRUE(r.bytes.empty());

    // A FIFO with no writer would block a plain open for ever.
    const std::string fifo = dir.PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = ReadImportFile(fifo);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;

    r = ReadImportFile(dir.dir.string());
    EXPECT_FALSE(r.ok);
    r = ReadImportFile(dir.PathOf("missing"));
    EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
}

TEST_F(Readers, ExportedCsvReadsBackTheSamePointsUnderACommaLocale) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    const Points points = {0.1, -1.0 / 3, 1e-300, 5.12, -0.0, 123456.789, 2.5e-7};
    const std::string path = dir.PathOf("out.csv");
    ASSERT_EQ(WriteExportCsv(path, points), "");
    const std::string text = TestFileDir::Contents(path);
    EXPECT_EQ(text.substr(0, 4), "0.1\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the umask's permissions, not owner-only";
    const WaveformFile back = Read(text, "again.csv");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.points, points);
    // A folder in the way is refused and left alone.
    EXPECT_NE(WriteExportCsv(dir.dir.string(), points), "");

    // Through a link: the file it names is replaced and keeps its
    // permissions; the link stays a link.
    const std::string target = dir.PathOf("kept.csv");
    TestFileDir::Write(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir.PathOf("link.csv");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(WriteExportCsv(link, points), "");
    EXPECT_EQ(TestFileDir::Contents(target), text);
    struct stat linkSt {};
    ASSERT_EQ(::lstat(link.c_str(), &linkSt), 0);
    EXPECT_TRUE(S_ISLNK(linkSt.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Readers, AWavFileOfMoreFramesThanAreReadIsRefusedBeforeItsSamplesAreConverted) {
    // 8-bit mono, its data a hole in a sparse file: one frame a byte.
    const uint32_t frames = static_cast<uint32_t>(kMostValuesRead) + 1;
    std::string header =
        WavBytes({.bits = 8, .data = "", .riffSizeDelta = frames, .dataSizeDelta = frames});
    const std::string path = dir.PathOf("long.wav");
    TestFileDir::Write(path, header);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + frames)), 0);
    const FileBytes read = ReadImportFile(path);
    ASSERT_TRUE(read.ok) << read.error;
    const WaveformFile f = ReadWaveformBytes(read.bytes);
    EXPECT_FALSE(f.ok);
    EXPECT_NE(f.error.find("it holds 16777217 frames; at most 16777216 are read."),
              std::string::npos)
        << f.error;
}

} // namespace
