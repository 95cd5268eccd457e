/*
 * Checks saving and loading of point lists and sequences as comma-separated text, from exact bytes
 * and field rules to refused, interrupted and concurrent saves. A test usually puts raw bytes or
 * special files in its own folder, calls a reader or writer, and then compares the returned
 * result, the bytes on disk and the folder's entries, so that a forgotten temporary file shows up.
 * A second fixture builds on the first and runs the save in a child process under an unprivileged
 * user, whose exit status and output take the place of the result struct. One test changes
 * process-wide limits and must put them back before it checks anything.
 */
#include "lists/ListFiles.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestLocale.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own and the small file helpers. The folder is removed
// after the test with everything in it, so whatever a test creates belongs below it.
class ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run side by side apart: the
        // same test in two processes gets two folders.
        folder = fs::temp_directory_path() /
                 ("kvx-lists-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed earlier run with the same process id may have left this folder.
        // create_directories accepts an existing folder, so without the removal its old files
        // would turn up in Entries.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // A user other than root can remove entries only from a folder that is writable and
        // searchable, so the owner's rights come back before the removal.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    std::string Path(const std::string& name = "list.txt") const {
        return (folder / name).string();
    }

    // Replaces whatever the file held. The stream is a temporary that closes at the end of its
    // statement, so the bytes are on file before the path is returned and a reader can be called
    // on the result directly.
    std::string WriteRaw(const std::string& contents, const std::string& name = "list.txt") const {
        std::ofstream(Path(name), std::ios::binary) << contents;
        return Path(name);
    }

    // A file that cannot be opened gives "", just as an empty one does. Where the difference
    // matters, check Entries as well.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Names in a folder, to see that no temporary file stays behind.
    std::vector<std::string> Entries(const fs::path& where = {}) const {
        // The order of a directory_iterator is unspecified; the set sorts the names, so that the
        // result can be compared with a plain list.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(where.empty() ? folder : where))
            names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }

    fs::path folder;
};

// Runs `read` on a thread, waiting for it far longer than it may take. A
// read that blocks opening a FIFO is released by opening the other end, and
// the test fails.
template <class Read> auto WithoutBlocking(const std::string& path, Read read) -> decltype(read()) {
    // The async policy forces a real thread. A deferred call would make wait_for report "deferred"
    // instead of a timeout, and the read would then block the test itself in get().
    auto future = std::async(std::launch::async, read);
    if (future.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading " << path << " blocked";
        // Opening for writing lets a reader stuck in its open go on, and the close then gives it
        // end of file. With O_NONBLOCK this open fails at once if no reader is waiting, so the
        // test thread cannot get stuck in turn.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // Waits for the thread to end, which is why a blocked read has to be released first.
    return future.get();
}

// A listening-less Unix socket bound at `path`.
bool MakeSocket(const std::string& path) {
    // Zeroed because the copy below adds no terminator: the byte after the path must already be 0.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, to leave room for that terminator: with the 108 bytes Linux has
    // here, 107 characters are the longest path.
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the file-system entry, and closing the descriptor does not remove it. The
    // socket file therefore outlives this function and goes with the folder.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Point text without a trailing comma, which would count as one more point: Numbers(3) is "1,2,3",
// and a count of 0 gives "".
std::string Numbers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i);
    return text;
}

// The same for repeat and name pairs: SequenceEntries(2) is "1,S1,2,S2", so a count of 100 makes
// 200 fields.
std::string SequenceEntries(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + std::to_string(i) + ",S" + std::to_string(i);
    return text;
}

} // namespace

TEST_F(ListFiles, PointFilesSaveInPercentGAndLoadBack) {
    // `n` is the length handed to the writer and may differ from the size of `points`; `readBack`
    // holds the values after rounding to the written digits.
    struct Case {
        std::vector<double> points;
        int n;
        const char* text;
        std::vector<double> readBack;
    };
    // %g keeps six significant digits and turns to exponent form when the exponent is below -4 or
    // at least 6. 1234567 has exponent 6, so it is written as 1.23457e+06 and comes back as
    // 1234570; 12.345678 stays in plain form as 12.3457.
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
        // Fatal, because the loop below indexes the points read by the expected size.
        ASSERT_EQ(read.points.size(), c.readBack.size()) << c.text;
        for (std::size_t i = 0; i < c.readBack.size(); ++i)
            EXPECT_DOUBLE_EQ(read.points[i], c.readBack[i]) << c.text << " point " << i + 1;
        EXPECT_FALSE(read.moreThanCapacity);
    }
    // All cases saved to the same path, so one entry proves that each save replaced the file and
    // left nothing beside it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"list.txt"});
}

TEST_F(ListFiles, SequenceFilesSaveAsPairsAndLoadBack) {
    const std::vector<int16_t> repeats = {1, 5, -2};
    const std::vector<std::string> names = {"SINE", "RAMP2", ""};
    struct Case {
        int n;
        const char* text;
    };
    // An empty name still gets its comma: the third pair, -2 and "", ends the text in "-2,". A
    // length of -1 saves one pair, like length 0 for points.
    const Case cases[] = {{2, "1,SINE,5,RAMP2"}, {3, "1,SINE,5,RAMP2,-2,"}, {-1, "1,SINE"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteSequenceFile(Path(), repeats, names, c.n).ok);
        EXPECT_EQ(Contents(Path()), c.text);
        const SequenceFileContents read = ReadSequenceFile(Path());
        ASSERT_TRUE(read.ok) << read.error;
        // Mirrors the writer's minimum of one entry: -1 becomes 1, which also keeps the iterator
        // ranges below valid.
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
    // The second name is one character over the 24 that a field can hold on reading.
    const Case cases[] = {{"A,B", "contains a comma"},
                          {std::string(25, 'N'), "is longer than 24 characters"}};
    for (const Case& c : cases) {
        // Written anew for each case, since the save at the end of the loop body succeeds and
        // replaces the old text.
        const std::string path = WriteRaw("1,OLD");
        const std::vector<int16_t> repeats = {1, 2, 3};
        // The bad name sits in the middle: a length of 3 includes it and the save is refused, a
        // length of 1 stops before it and the save goes through.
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
    // A field ends at a comma, after 24 characters or at the end of the file, and gives the number
    // it starts with, or 0. "1\n2\n3" is thus one field whose number stops at the line end: 1.
    // With 24 zeros and then "125,3", the zeros fill the first field (0), "125" is the second and
    // "3" the third. A comma right after the 24th character belongs to the full field, so no empty
    // field, and no extra 0, comes between 1e23 and 3.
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
        {"numbers beyond a double read as 0", "1e999,-1e999,2e308,1e-999", {0, 0, 0, 0}},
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
        // Stops before the loop could index past a list that came out too short.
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
    // Fields alternate between count and name. Counts skip leading blanks and are clamped, not
    // wrapped: 99999 gives 32767, where cutting to 16 bits would give -31073. Names keep blanks
    // and line ends. Of 26 N's, 24 fill the name and the remaining "NN" is read as the next count,
    // which gives 0 with an empty name after it.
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
        // Whole vectors are compared, so an extra or missing pair fails as well as a wrong value.
        EXPECT_EQ(read.repeats, c.repeats) << c.name;
        EXPECT_EQ(read.names, c.names) << c.name;
    }
}

TEST_F(ListFiles, ReadersKeepTheFirstHundredEntriesAndSayTheFileHeldMore) {
    struct Case {
        std::string text;
        bool more;
        double last;
    };
    // Fields of 24 characters each, then far more than a list: only the
    // start of the file is read.
    const std::string huge(1 << 20, '1');
    // A comma after the 100th number opens a 101st field, so that file counts as holding more
    // although the field is empty. The huge text has no comma and splits every 24 digits: its
    // first 2400 characters fill the list, and each point is a number of 24 ones.
    const Case pointCases[] = {{Numbers(100), false, 100},
                               {Numbers(101), true, 100},
                               {Numbers(100) + ",", true, 100},
                               {Numbers(500), true, 100},
                               {huge, true, 111111111111111111111111.0}};
    for (const Case& c : pointCases) {
        const PointFileContents read = ReadPointFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok);
        // back() needs a list that is not empty, so a wrong size ends the test here.
        ASSERT_EQ(read.points.size(), 100u);
        EXPECT_EQ(read.points.back(), c.last);
        EXPECT_EQ(read.moreThanCapacity, c.more) << c.text.size();
    }
    struct SequenceCase {
        std::string text;
        bool more;
        std::string last;
    };
    // One hundred pairs take 200 fields, so the huge text fills this list with its first 4800
    // characters, and the last name is 24 ones.
    const SequenceCase sequenceCases[] = {{SequenceEntries(100), false, "S100"},
                                          {SequenceEntries(101), true, "S100"},
                                          {huge, true, std::string(24, '1')}};
    for (const SequenceCase& c : sequenceCases) {
        const SequenceFileContents read = ReadSequenceFile(WriteRaw(c.text));
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.repeats.size(), 100u);
        EXPECT_EQ(read.names.back(), c.last);
        EXPECT_EQ(read.moreThanCapacity, c.more);
    }
}

TEST_F(ListFiles, UnreadableFileIsAnErrorNamingFileAndReasonAndLeavesTheListAlone) {
    struct Case {
        std::string path;
        const char* reason;
    };
    fs::create_directory(folder / "sub");
    // Nobody opens the other end of this FIFO, so a plain blocking open for reading would hang.
    // That is why the reads below go through WithoutBlocking.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // Only regular files are read: a FIFO would block in its open until a
    // writer came, a device gives whatever it gives.
    const Case cases[] = {{Path("missing.txt"), "No such file or directory"},
                          {Path("sub"), "Is a directory"},
                          {Path("fifo"), "Not a regular file"},
                          {"/dev/null", "Not a regular file"}};
    for (const Case& c : cases) {
        const PointFileContents points =
            WithoutBlocking(c.path, [&] { return ReadPointFile(c.path); });
        EXPECT_FALSE(points.ok);
        EXPECT_NE(points.error.find(c.path), std::string::npos) << points.error;
        EXPECT_NE(points.error.find(c.reason), std::string::npos) << points.error;
        const SequenceFileContents sequence =
            WithoutBlocking(c.path, [&] { return ReadSequenceFile(c.path); });
        EXPECT_FALSE(sequence.ok);
        EXPECT_NE(sequence.error.find(c.reason), std::string::npos) << sequence.error;

        // 42 and 7 are marks that neither an empty result nor a default would leave behind:
        // applying a failed read must change neither the list nor its length.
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

    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. When it
    // is ignored, the write fails with EFBIG, "File too large", and that is the error the save has
    // to report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, because a process that is not root
    // could not raise it again afterwards.
    rlimit small = saved;
    // Room for the old text of 5 bytes, but not for the new ones: 100 times "1.23457" with 99
    // commas is 799 bytes, and the sequence takes 999.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results are kept and checked after the limit is back, since it holds for the whole
    // process and would hit anything else written to a file meanwhile.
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
    // Both saves failed, so the text from before the first one must still be there.
    EXPECT_EQ(Contents(path), "1,2,3");
    EXPECT_EQ(Entries(), std::vector<std::string>{"list.txt"});
}

TEST_F(ListFiles, SaveReplacesTheFileAndKeepsItsPermissions) {
    // Longer than the text saved over it, so that a leftover tail of the old contents would be
    // noticed.
    const std::string path = WriteRaw("9,9,9,9,9,9,9,9,9,9,9,9");
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement with default permissions would fail the check below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<double> points = {1, 2};
    ASSERT_TRUE(WritePointFile(path, points, 2).ok);
    EXPECT_EQ(Contents(path), "1,2");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link, the linked file is replaced and the link stays.
    const fs::path link = folder / "link.txt";
    fs::create_symlink(path, link);
    // Length 1 gives "1" instead of the "1,2" already in the file, which shows that this save
    // reached the linked file.
    ASSERT_TRUE(WritePointFile(link.string(), points, 1).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(path), "1");
}

// A save replaces regular files only: a FIFO, a socket, a device or a
// folder in the target's place stays what it is, and nothing is left behind.
TEST_F(ListFiles, SaveRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocket(Path("socket")));
    fs::create_directory(Path("sub"));
    // A relative target is resolved from the link's own folder, so this link leads to the FIFO
    // beside it.
    fs::create_symlink("fifo", Path("fifo-link"));
    // A device of our own (a copy of the null device) where the system lets
    // us make one.
    const bool device = ::mknod(Path("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    struct Case {
        const char* name;
        fs::file_type type;
        const char* reason;
    };
    const Case cases[] = {{"fifo", fs::file_type::fifo, "Not a regular file"},
                          {"socket", fs::file_type::socket, "Not a regular file"},
                          {"device", fs::file_type::character, "Not a regular file"},
                          {"sub", fs::file_type::directory, "Is a directory"},
                          {"fifo-link", fs::file_type::fifo, "Not a regular file"}};
    // Taken once every special file exists, so the comparison at the end finds both a lost entry
    // and a leftover one.
    const std::vector<std::string> before = Entries();
    const std::vector<double> points = {1, 2};
    const std::vector<int16_t> repeats = {1};
    const std::vector<std::string> names = {"SINE"};
    for (const Case& c : cases) {
        // Creating a device node takes a privilege that an ordinary user lacks; without the node
        // there is nothing to refuse.
        if (std::string(c.name) == "device" && !device)
            continue;
        // Both saves run, in this order, before the loop body sees the first result. The type
        // check after the loop therefore covers the point save and the sequence save together.
        for (const ListFileWriteResult& r : {WritePointFile(Path(c.name), points, 2),
                                             WriteSequenceFile(Path(c.name), repeats, names, 1)}) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_NE(r.error.find(Path(c.name)), std::string::npos) << r.error;
            EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        }
        // status follows links, so "fifo-link" is expected to show the FIFO's type; that the link
        // itself is still there is checked after the loop.
        EXPECT_EQ(fs::status(Path(c.name)).type(), c.type) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(Path("fifo-link")));
    EXPECT_EQ(Entries(), before);
}

// A link to a file that does not exist yet is saved through, like a live
// one: the file it names is created and the link stays.
TEST_F(ListFiles, SaveThroughALinkCreatesTheFileItNames) {
    fs::create_directory(folder / "sub");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it names
        std::string written;                                    // "" when refused
        const char* reason;
    };
    // The first link of a case is the path saved to. "sub/a" naming "new.txt" must create
    // sub/new.txt, not new.txt in the outer folder: each step of a chain is resolved from the
    // folder of the link it was read from.
    const Case cases[] = {
        {"relative", {{"a", "new.txt"}}, "new.txt", nullptr},
        {"into a folder", {{"a", "sub/new.txt"}}, "sub/new.txt", nullptr},
        {"absolute", {{"a", (folder / "new.txt").string()}}, "new.txt", nullptr},
        {"a chain", {{"a", "b"}, {"b", "sub/new.txt"}}, "sub/new.txt", nullptr},
        {"relative to the link's folder", {{"sub/a", "new.txt"}}, "sub/new.txt", nullptr},
        {"a loop", {{"a", "b"}, {"b", "a"}}, "", "Too many levels of symbolic links"},
        {"into no folder", {{"a", "none/new.txt"}}, "", "No such file or directory"},
    };
    const std::vector<double> points = {4, 5};
    for (const Case& c : cases) {
        // A link may be created before its target exists, so chains and loops need no special
        // order.
        for (const auto& [link, names] : c.links)
            fs::create_symlink(names, folder / link);
        const std::string path = (folder / c.links.front().first).string();
        const ListFileWriteResult r = WritePointFile(path, points, 2);
        if (c.written.empty()) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
        } else {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
            EXPECT_EQ(Contents(Path(c.written)), "4,5") << c.name;
        }
        for (const auto& [link, names] : c.links)
            EXPECT_TRUE(fs::is_symlink(folder / link)) << c.name << ": " << link;
        // Cases reuse the link names, and creating a link over an existing one would throw.
        for (const auto& [link, names] : c.links)
            fs::remove(folder / link);
        // Removing a missing file is no error, so both possible targets are cleared whatever the
        // case wrote. Anything found after that is a leftover of the save.
        fs::remove(Path("new.txt"));
        fs::remove(folder / "sub" / "new.txt");
        EXPECT_EQ(Entries(), std::vector<std::string>{"sub"}) << c.name;
        EXPECT_TRUE(Entries(folder / "sub").empty()) << c.name;
    }
}

// Any name the file system takes can be saved, new or over a writable
// file: the temporary file beside it must fit the file-name limit (255 bytes)
// too, however long the target's name is.
TEST_F(ListFiles, NamesUpToTheFileNameLimitSave) {
    const std::vector<double> points = {7, 8};
    const std::vector<int16_t> repeats = {2};
    const std::vector<std::string> names = {"SINE"};
    // 255 is the limit itself: a temporary name built by adding even one character to such a
    // target could not be created.
    for (const std::size_t length : {1, 200, 238, 255}) {
        const std::string name(length, 'n');
        // Adds the length to every failure message of this round, as the checks do not name it
        // themselves.
        SCOPED_TRACE(length);
        const ListFileWriteResult created = WritePointFile(Path(name), points, 2);
        ASSERT_TRUE(created.ok) << created.error;
        EXPECT_EQ(Contents(Path(name)), "7,8");
        // Saves in the other format over the file just created, so "2,SINE" proves a replacement
        // and not merely a second success.
        const ListFileWriteResult replaced = WriteSequenceFile(Path(name), repeats, names, 1);
        ASSERT_TRUE(replaced.ok) << replaced.error;
        EXPECT_EQ(Contents(Path(name)), "2,SINE");
        EXPECT_EQ(Entries(), std::vector<std::string>{name});
        // The next round expects its own name to be the sole entry.
        fs::remove(Path(name));
    }
}

// Temporary names must not be foreseeable: anyone who may create files in
// a shared folder could otherwise take every name a save would try. And
// saves from several threads at once must not trip over each other.
TEST_F(ListFiles, TemporaryNamesAreUnforeseeableAndUnique) {
    const std::string path = WriteRaw("1,2,3");
    // Names of the temporary files' form that follow from the process id and
    // a count.
    for (int n = 0; n < 1000; ++n)
        WriteRaw("", ".kvx" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    // Holds the target and the 1000 occupied names; a save may neither use up one of them nor add
    // another.
    const std::vector<std::string> before = Entries();
    const std::vector<double> one = {1};
    const ListFileWriteResult squatted = WritePointFile(path, one, 1);
    ASSERT_TRUE(squatted.ok) << squatted.error;
    EXPECT_EQ(Contents(path), "1");
    EXPECT_EQ(Entries(), before);

    constexpr int kThreads = 8;
    constexpr int kSaves = 25;
    std::vector<std::future<int>> failures;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. `path` may
        // be shared by reference: every future is waited for before the test ends.
        failures.push_back(std::async(std::launch::async, [&, t] {
            // Thread 3 saves "3,1": one digit tells the threads apart and the rest of the text is
            // common to all.
            const std::vector<double> points = {static_cast<double>(t), 1};
            int failed = 0;
            for (int i = 0; i < kSaves; ++i)
                failed += WritePointFile(path, points, 2).ok ? 0 : 1;
            return failed;
        }));
    }
    // get() waits for each thread, so the file is read below only after the last of the 200 saves.
    for (auto& f : failures)
        EXPECT_EQ(f.get(), 0);
    // Any thread may have saved last, so the first digit is left open. The rest must be exactly
    // ",1", which a cut-off or mixed text would not give.
    const std::string last = Contents(path);
    EXPECT_EQ(last.substr(1), ",1");
    EXPECT_EQ(Entries(), before);
}

namespace {

// Saves run by an operator who is not root, in a folder of the operator's
// own: as root every file is writable, and the permission rules would prove
// nothing. As root, the save runs in a helper program under setpriv as
// nobody; otherwise the test's own user is the operator.
class ListFilesAsOperator : public ListFiles {
protected:
    // A skip in here also keeps the test body from running, but TearDown still follows and removes
    // the folder that the base class made.
    void SetUp() override {
        ListFiles::SetUp();
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("nobody");
            const group* group = ::getgrnam("nogroup");
            if (user == nullptr || group == nullptr)
                GTEST_SKIP() << "no user nobody or group nogroup to save as";
            // The looked-up records live in storage that a later lookup may overwrite, so the ids
            // are copied out at once.
            uid = user->pw_uid;
            gid = group->gr_gid;
            setpriv = FindInPath("setpriv");
            if (setpriv.empty())
                GTEST_SKIP() << "setpriv is missing: the permission cases would run as root "
                                "and prove nothing";
        }
        // The helper is copied next to the operator's folders, so that the
        // operator can run it wherever the build tree is.
        probe = folder / "list_file_probe";
        fs::copy_file(KVX_LIST_FILE_PROBE, probe);
        // Mode 0755: as root the copy belongs to root, and the operator needs read and execute
        // rights as "others".
        fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    // Tests leave read-only folders behind, from which an ordinary owner could not delete. Each is
    // opened up before the base class removes the tree; links are passed over so that nothing
    // outside it is changed.
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all);
        ListFiles::TearDown();
    }

    // Returns the full path of the first executable match, or "" if there is none. The full path
    // is needed because posix_spawn, unlike posix_spawnp, does not search PATH.
    static std::string FindInPath(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(folders, dir, ':'))
            if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
                return dir + "/" + name;
        return {};
    }

    // Makes `where` (and later what is in it) the operator's.
    void Own(const fs::path& where) const {
        // Without root there is nothing to hand over: the test's user is the operator and owns
        // what it creates.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(where.c_str(), uid, gid), 0) << where;
        }
    }

    // The status stays -1 if the pipe, the start or the wait fails, or if a signal ends the
    // helper. That matches neither a save nor a refusal, so such a run fails the test either way.
    struct Outcome {
        int status = -1; // the helper's exit status: 0 saved, 1 refused
        std::string output;
    };

    // Saves points 9,9 to `path` as the operator.
    Outcome SaveAsOperator(const std::string& path) const {
        // As root the command is setpriv with its options, followed by the helper and its
        // arguments; otherwise it starts with the helper.
        std::vector<std::string> args;
        if (::geteuid() == 0)
            args = {setpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                    "--clear-groups"};
        for (const char* a : {probe.c_str(), "points", path.c_str(), "9", "9"})
            args.emplace_back(a);
        // Pointers are taken only once `args` is complete: a growing vector moves its strings, and
        // pointers into short ones would dangle.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        Outcome outcome;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return outcome;
        // The child gets the write end as its standard output and closes the read end, which
        // belongs to the parent.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t child = -1;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's own write end is closed right after this, before reading. While it stayed
        // open, read would never report end of file and the loop below would hang after the helper
        // had ended.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        char buffer[512];
        ssize_t got;
        // The output is drained before the wait: a helper that filled the pipe would otherwise
        // block in its write while the test waited for it to exit.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            outcome.output.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        return outcome;
    }

    // Set and used only when the test runs as root; for an ordinary user the ids stay 0 and
    // `setpriv` stays empty.
    uid_t uid = 0;
    gid_t gid = 0;
    std::string setpriv;
    fs::path probe;
};

} // namespace

// The file's own permission decides, not the folder's: a file the operator
// may not write is not replaced although the folder would allow the rename,
// and a writable file is saved in place where the folder takes no temporary
// file. Whatever is refused is said, and the old file stays as it was.
TEST_F(ListFilesAsOperator, FilePermissionDecidesWhetherASaveMayReplaceIt) {
    constexpr auto kFolderWritable = fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec;
    constexpr auto kFolderReadOnly = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
    constexpr auto kFileWritable = fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read;
    constexpr auto kFileReadOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // `fileExists` is whether list.txt is there before the save, and `file` and `folder` are the
    // modes set on the two. With no file there, `file` has no effect.
    struct Case {
        const char* name;
        bool fileExists;
        fs::perms file;
        fs::perms folder;
        bool saved;
    };
    const Case cases[] = {
        {"writable file, writable folder", true, kFileWritable, kFolderWritable, true},
        {"writable file, folder takes no new file", true, kFileWritable, kFolderReadOnly, true},
        {"read-only file, writable folder", true, kFileReadOnly, kFolderWritable, false},
        {"read-only file, folder takes no new file", true, kFileReadOnly, kFolderReadOnly, false},
        {"no file, folder takes no new file", false, kFileWritable, kFolderReadOnly, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A folder for each case, since the modes set for one would get in the way of the next.
        const fs::path where = folder / ("operator" + std::to_string(index++));
        fs::create_directory(where);
        const std::string path = (where / "list.txt").string();
        if (c.fileExists) {
            std::ofstream(path, std::ios::binary) << "1,2,3";
            Own(path);
            fs::permissions(path, c.file);
        }
        // The folder is locked last. Made read-only any earlier, it would keep an ordinary user
        // from creating list.txt in it.
        Own(where);
        fs::permissions(where, c.folder);

        const Outcome outcome = SaveAsOperator(path);
        if (c.saved) {
            EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.output;
            EXPECT_EQ(Contents(path), "9,9") << c.name;
        } else {
            EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.output;
            EXPECT_NE(outcome.output.find("Cannot write \"" + path + "\": Permission denied"),
                      std::string::npos)
                << c.name << ": " << outcome.output;
            // For the case without a file, "" stands for a file that is still missing; the check
            // of the entries below tells that from an empty one.
            EXPECT_EQ(Contents(path), c.fileExists ? "1,2,3" : "") << c.name;
        }
        // Holds for both outcomes: a refused save leaves the mode alone, and a successful one must
        // carry it over.
        if (c.fileExists) {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, c.file) << c.name;
        }
        // The folder may hold list.txt or nothing, depending on the case, but no temporary file
        // even where the save was refused.
        EXPECT_EQ(Entries(where), c.fileExists || c.saved ? std::vector<std::string>{"list.txt"}
                                                          : std::vector<std::string>{})
            << c.name;
    }
}

// The operator's locale may use a decimal comma; the files never do.
TEST_F(ListFiles, NumbersIgnoreTheNumericLocale) {
    // With this locale printf would write 1.5 as "1,5", which would read back as the two points 1
    // and 5.
    TestLocale locale("de_DE.UTF-8", LC_NUMERIC);
    // If the locale cannot be set, the test fails with the reason instead of passing under a
    // decimal point, where it would prove nothing.
    ASSERT_TRUE(locale.Active()) << locale.Why();
    const std::vector<double> points = {1.5, -0.25};
    ASSERT_TRUE(WritePointFile(Path(), points, 2).ok);
    EXPECT_EQ(Contents(Path()), "1.5,-0.25");
    const PointFileContents read = ReadPointFile(Path());
    // The size is checked first: a comma taken for a decimal sign, or the reverse, would change
    // the number of points.
    ASSERT_EQ(read.points.size(), 2u);
    EXPECT_EQ(read.points[0], 1.5);
}
