#include "lists/ListFiles.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestLocale.h"

namespace fs = std::filesystem;

namespace {

class ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("kvx-lists-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    std::string Path(const std::string& name = "list.txt") const {
        return (folder / name).string();
    }

    std::string WriteRaw(const std::string& contents, const std::string& name = "list.txt") const {
        std::ofstream(Path(name), std::ios::binary) << contents;
        return Path(name);
    }

    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Names in the folder, to see that no temporary file stays behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

std::string Numbers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i);
    return text;
}

std::string SequenceEntries(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i) + ",S" + std::to_string(i);
    return text;
}

} // namespace

TEST_F(ListFiles, PointFilesSaveInPercentGAndLoadBack) {
    struct Case {
        std::vector<double> points;
        int n;
        const char* text;
        std::vector<double> readBack;
    };
    const Case cases[] = {
        {{1, 2.5, -3, 4}, 4, "1,2.5,-3,4", {1, 2.5, -3, 4}},
        {{0, 0.5, -1.25, 3}, 4, "0,0.5,-1.25,3", {0, 0.5, -1.25, 3}},
        {{12.345678}, 1, "12.3457", {12.3457}}, // six significant digits
        {{1234567, 1e-7, 6e7}, 3, "1.23457e+06,1e-07,6e+07", {1234570, 1e-7, 6e7}},
        {{7, 8}, 0, "7", {7}},      // point 1 is written even below length 1
        {{7, 8}, 5, "7,8", {7, 8}}, // never more than the list holds
    };
    for (const Case& c : cases) {
        const ListFileWriteResult written = WritePointFile(Path(), c.points, c.n);
        ASSERT_TRUE(written.ok) << written.error;
        EXPECT_EQ(Contents(Path()), c.text);
        const PointFileContents read = ReadPointFile(Path());
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_EQ(read.points.size(), c.readBack.size()) << c.text;
        for (std::size_t i = 0; i < c.readBack.size(); ++i)
            EXPECT_DOUBLE_EQ(read.points[i], c.readBack[i]) << c.text << " point " << i + 1;
        EXPECT_FALSE(read.moreThanCapacity);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"list.txt"});
}

TEST_F(ListFiles, SequenceFilesSaveAsPairsAndLoadBack) {
    const std::vector<int16_t> repeats = {1, 5, -2};
    const std::vector<std::string> names = {"SINE", "RAMP2", ""};
    struct Case {
        int n;
        const char* text;
    };
    const Case cases[] = {{2, "1,SINE,5,RAMP2"}, {3, "1,SINE,5,RAMP2,-2,"}, {-1, "1,SINE"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteSequenceFile(Path(), repeats, names, c.n).ok);
        EXPECT_EQ(Contents(Path()), c.text);
        const SequenceFileContents read = ReadSequenceFile(Path());
        ASSERT_TRUE(read.ok) << read.error;
        const std::size_t n = static_cast<std::size_t>(std::max(c.n, 1));
        EXPECT_EQ(read.repeats, std::vector<int16_t>(repeats.begin(), repeats.begin() + n));
        EXPECT_EQ(read.names, std::vector<std::string>(names.begin(), names.begin() + n));
    }
}

// Names that would read back as two fields shift every later entry; such a
// sequence is not saved, and the old file stays.
TEST_F(ListFiles, SequenceWithAnUnreadableNameIsNotSaved) {
    struct Case {
        std::string name;
        const char* reason;
    };
    const Case cases[] = {{"A,B", "contains a comma"},
                          {std::string(25, 'N'), "is longer than 24 characters"}};
    for (const Case& c : cases) {
        const std::string path = WriteRaw("1,OLD");
        const std::vector<int16_t> repeats = {1, 2, 3};
        const std::vector<std::string> names = {"FIRST", c.name, "LAST"};
        const ListFileWriteResult r = WriteSequenceFile(path, repeats, names, 3);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(Contents(path), "1,OLD");
        // Entries beyond the length are not saved, so they do not matter.
        EXPECT_TRUE(WriteSequenceFile(path, repeats, names, 1).ok);
    }
}

TEST_F(ListFiles, PointFileReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> points;
    };
    const Case cases[] = {
        {"trailing comma gives one more point", "1,2,3,", {1, 2, 3, 0}},
        {"line ends belong to the field", "1\n2\n3", {1}},
        {"line end after the last number", "1,2.5\r\n", {1, 2.5}},
        {"empty file", "", {0}},
        {"two points are a list", "4,5", {4, 5}},
        {"both exponent widths", "1.23457e+006,1.23457e+06,5E-003", {1234570, 1234570, 0.005}},
        {"blank before the number", " 7, \n8", {7, 8}},
        {"no number reads as 0", "abc,,-2x", {0, 0, -2}},
        {"only decimal syntax", "inf,nan,0x10,-infinity", {0, 0, 0, 0}},
        {"a sequence file as points", "1,SINE,5,RAMP2", {1, 0, 5, 0}},
        {"24 characters end a field", std::string(24, '0') + "125,3", {0, 125, 3}},
        {"a comma after 24 characters ends the same field",
         "1" + std::string(23, '0') + ",3",
         {1e23, 3}},
        {"the end after 24 characters ends the file", "1" + std::string(23, '0'), {1e23}},
    };
    for (const Case& c : cases) {
        const PointFileContents read = ReadPointFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
        ASSERT_EQ(read.points.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < c.points.size(); ++i)
            EXPECT_DOUBLE_EQ(read.points[i], c.points[i]) << c.name << ", point " << i + 1;
    }
}

TEST_F(ListFiles, SequenceFileReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int16_t> repeats;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"pairs", "2,SEG1,3,SEG2", {2, 3}, {"SEG1", "SEG2"}},
        {"line end kept in the last name", "1,SINE\n", {1}, {"SINE\n"}},
        {"empty file", "", {0}, {""}},
        {"missing last name", "1,A,2", {1, 2}, {"A", ""}},
        {"names kept exactly", " 4 , two words ", {4}, {" two words "}},
        {"a point file as a sequence", "1,2.5,-3,4", {1, -3}, {"2.5", "4"}},
        {"counts held to 16 bits", "99999,A,-99999,B", {32767, -32768}, {"A", "B"}},
        {"no digits give 0", "x,A,+,B", {0, 0}, {"A", "B"}},
        {"a 24-character name reads whole",
         "1," + std::string(24, 'N') + ",2,B",
         {1, 2},
         {std::string(24, 'N'), "B"}},
        {"a longer name runs into the next field",
         "1," + std::string(26, 'N'),
         {1, 0},
         {std::string(24, 'N'), ""}},
    };
    for (const Case& c : cases) {
        const SequenceFileContents read = ReadSequenceFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
        EXPECT_EQ(read.repeats, c.repeats) << c.name;
        EXPECT_EQ(read.names, c.names) << c.name;
    }
}

TEST_F(ListFiles, ReadersKeepTheFirstHundredEntriesAndSayTheFileHeldMore) {
    struct Case {
        std::string text;
        bool more;
    };
    const Case pointCases[] = {{Numbers(100), false},
                               {Numbers(101), true},
                               {Numbers(100) + ",", true},
                               {Numbers(500), true}};
    for (const Case& c : pointCases) {
        const PointFileContents read = ReadPointFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.points.size(), 100u);
        EXPECT_EQ(read.points.back(), 100);
        EXPECT_EQ(read.moreThanCapacity, c.more) << c.text.size();
    }
    const Case sequenceCases[] = {{SequenceEntries(100), false}, {SequenceEntries(101), true}};
    for (const Case& c : sequenceCases) {
        const SequenceFileContents read = ReadSequenceFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.repeats.size(), 100u);
        EXPECT_EQ(read.names.back(), "S100");
        EXPECT_EQ(read.moreThanCapacity, c.more);
    }
}

TEST_F(ListFiles, UnreadableFileIsAnErrorNamingFileAndReasonAndLeavesTheListAlone) {
    struct Case {
        std::string path;
        const char* reason;
    };
    fs::create_directory(folder / "sub");
    const Case cases[] = {{Path("missing.txt"), "No such file or directory"},
                          {Path("sub"), "Is a directory"}};
    for (const Case& c : cases) {
        const PointFileContents points = ReadPointFile(c.path);
        EXPECT_FALSE(points.ok);
        EXPECT_NE(points.error.find(c.path), std::string::npos) << points.error;
        EXPECT_NE(points.error.find(c.reason), std::string::npos) << points.error;
        const SequenceFileContents sequence = ReadSequenceFile(c.path);
        EXPECT_FALSE(sequence.ok);
        EXPECT_NE(sequence.error.find(c.reason), std::string::npos) << sequence.error;

        std::array<double, kListCapacity> list{};
        list[0] = 42;
        int16_t length = 7;
        points.ApplyTo(list, length);
        EXPECT_EQ(list[0], 42);
        EXPECT_EQ(length, 7);
    }
}

// A save that runs out of room (here: the file size limit) must report the
// failure and leave the previous file as it was, with no temporary behind.
TEST_F(ListFiles, SaveThatCannotCompleteKeepsTheOldFile) {
    const std::string path = WriteRaw("1,2,3");
    const std::vector<double> points(100, 1.234567);

    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ListFileWriteResult points100 = WritePointFile(path, points, 100);
    const std::vector<int16_t> repeats(100, 1);
    const std::vector<std::string> names(100, "SEGMENT");
    const ListFileWriteResult sequence100 = WriteSequenceFile(path, repeats, names, 100);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    for (const ListFileWriteResult& r : {points100, sequence100}) {
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("File too large"), std::string::npos) << r.error;
    }
    EXPECT_EQ(Contents(path), "1,2,3");
    EXPECT_EQ(Entries(), std::vector<std::string>{"list.txt"});
}

// A folder the operator may not write to: the save is refused with the
// reason, and the old file stays. Run as an unprivileged user in a child,
// since the tests may run as root.
TEST_F(ListFiles, SaveIntoFolderThatCannotBeWrittenReportsAndKeepsTheOldFile) {
    const std::string path = WriteRaw("1,2,3");
    fs::permissions(path, fs::perms::all); // the file itself is writable
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const std::vector<double> points = {9, 9};
        const ListFileWriteResult r = WritePointFile(path, points, 2);
        const bool reported = !r.ok && r.error.find("Permission denied") != std::string::npos &&
                              r.error.find(path) != std::string::npos;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported";
    EXPECT_EQ(Contents(path), "1,2,3");
    EXPECT_EQ(Entries(), std::vector<std::string>{"list.txt"});
}

TEST_F(ListFiles, SaveReplacesTheFileAndKeepsItsPermissions) {
    const std::string path = WriteRaw("9,9,9,9,9,9,9,9,9,9,9,9");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<double> points = {1, 2};
    ASSERT_TRUE(WritePointFile(path, points, 2).ok);
    EXPECT_EQ(Contents(path), "1,2");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link, the linked file is replaced and the link stays.
    const fs::path link = folder / "link.txt";
    fs::create_symlink(path, link);
    ASSERT_TRUE(WritePointFile(link.string(), points, 1).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(path), "1");
}

// The operator's locale may use a decimal comma; the files never do.
TEST_F(ListFiles, NumbersIgnoreTheNumericLocale) {
    TestLocale locale("de_DE.UTF-8", LC_NUMERIC);
    ASSERT_TRUE(locale.Active()) << locale.Why();
    const std::vector<double> points = {1.5, -0.25};
    ASSERT_TRUE(WritePointFile(Path(), points, 2).ok);
    EXPECT_EQ(Contents(Path()), "1.5,-0.25");
    const PointFileContents read = ReadPointFile(Path());
    ASSERT_EQ(read.points.size(), 2u);
    EXPECT_EQ(read.points[0], 1.5);
}
