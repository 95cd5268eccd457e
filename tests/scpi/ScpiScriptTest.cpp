// The script reader shared by kvx7720-scpi and the panel's console.
#include "scpi/ScpiScript.h"
#include "support/TestFileDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Checks how a line is recognised as a query, how a script is cut into numbered lines, and which
// files are refused. Only the last command of a line decides, and quoted text does not count:
// "OUTP 1;SOUR:FREQ?" is a query, while a segment name "A;B?" in quotes does not make one.
// Splitting and file reading return a bool and fill a line list and an error text passed in by the
// caller.
TEST(ScpiScript, QueriesAreTheCommandsWhoseLastHeaderEndsInAQuestionMark) {
    const struct {
        const char* text;
        bool query;
    } cases[] = {
        {"*IDN?", true},
        {"SOUR:FREQ?", true},
        {"SOUR:FREQ? MIN", true},
        {"  sour:freq?\t", true},
        {"OUTP 1;SOUR:FREQ?", true},
        {"SOUR:FREQ?;OUTP 1", false},
        {"SOUR:FREQ 1000", false},
        {"*RST", false},
        {"SOUR:LIST:SEGM:SEL \"A?\"", false},
        {"SOUR:LIST:SEGM:SEL \"A;B?\"", false},
        {"", false},
        {"?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scpi::IsQuery(c.text), c.query) << c.text;
}

TEST(ScpiScript, EveryLineEndSplitsAndBlankAndCommentLinesAreSkipped) {
    std::vector<scpi::ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(scpi::SplitScript("# setup\n*RST\r\n\n  SOUR:FREQ 5e3  \rOUTP 1\n\t# x\nSOUR:FREQ?",
                                  lines, error));
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {2, "*RST"}, {4, "SOUR:FREQ 5e3"}, {5, "OUTP 1"}, {7, "SOUR:FREQ?"}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, expected[i].first);
        EXPECT_EQ(lines[i].text, expected[i].second);
    }
}

TEST(ScpiScript, ALineBeyondTheLimitIsRefusedWithItsNumber) {
    std::string text = "*RST\n" + std::string(scpi::kMaxLineBytes + 1, '1') + "\n*CLS\n";
    // The list starts with an entry so that the test can tell that a refusal empties it.
    std::vector<scpi::ScriptLine> lines = {{1, "kept?"}};
    std::string error;
    EXPECT_FALSE(scpi::SplitScript(text, lines, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_TRUE(lines.empty());
    // A full segment in the comma format (about 3 MB) is one line like any other.
    text = "SOUR:LIST:SEGM:VOLT " + std::string(3 << 20, '1');
    // 3 << 20 is 3,145,728 characters plus the header, so the line limit has to stay above that.
    EXPECT_TRUE(scpi::SplitScript(text, lines, error));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ScpiScript, OnlyRegularFilesOfBoundedSizeAreRead) {
    TestFileDir dir("kvx-scpi-script");
    const std::string fifo = dir.PathOf("fifo");
    // A plain blocking open of this pipe for reading would wait for a writer, and none ever comes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.PathOf("big");
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extends the empty file to one byte over the limit without writing its contents.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(scpi::kMaxScriptBytes) + 1), 0);
        close(fd);
    }
    const std::string good = dir.PathOf("good");
    TestFileDir::Write(good, "*RST\nSOUR:FREQ?\n");

    const struct {
        std::string path;
        const char* message; // null: read
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {big, "larger than 256 MiB"},
        {dir.PathOf("missing"), "No such file"},
        {good, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<scpi::ScriptLine> lines;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = scpi::ReadScriptFile(c.path, lines, error);
        // /dev/zero has no end, so a reader that did not check the file type first would not
        // finish quickly.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        if (c.message == nullptr) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(lines.size(), 2u);
        } else {
            EXPECT_FALSE(ok) << c.path;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

} // namespace
