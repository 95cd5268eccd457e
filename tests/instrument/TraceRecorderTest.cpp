// The I/O trace's ring, its error entries, its readers' view of changes, the
// order of its rows, the trace file and its thread, and the record texts.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "instrument/Instrument.h"
#include "instrument/TraceCall.h"
#include "instrument/TraceFile.h"
#include "instrument/TraceFormat.h"
#include "instrument/TraceRecorder.h"

namespace {

void Command(CTraceRecorder& recorder, int64_t value, int32_t status = 0) {
    CTraceCall call(&recorder, "SetOutputAmplitude", TraceCallKind::Command, "OUTP:AMPL ");
    call.SentInteger(value);
    call.Finish(status);
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TraceRecorder, KeepsTheLastTenThousandCallsInOrder) {
    CTraceRecorder recorder;
    ASSERT_EQ(recorder.Capacity(), 10000u);
    for (int i = 0; i < 10037; ++i)
        Command(recorder, i);
    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 10000u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].sent.integer, static_cast<int64_t>(i + 37)) << i;
        ASSERT_EQ(records[i].sequence, i + 38) << i;
    }
    EXPECT_EQ(records.front().command, "OUTP:AMPL ");
    EXPECT_STREQ(records.front().operation, "SetOutputAmplitude");
}

TEST(TraceRecorder, TimesEachCallWithItsClock) {
    CTraceRecorder recorder;
    std::chrono::nanoseconds now{5'000'000};
    const auto wallZero = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    recorder.SetClock([&] { return now; }, wallZero);
    CTraceCall call(&recorder, "GetVoltage", TraceCallKind::Query, "VOLT?");
    now += std::chrono::microseconds(1234);
    call.ReceivedReal(0.5);
    call.Finish(0);
    const TraceRecord r = recorder.Snapshot().at(0);
    EXPECT_EQ(r.start, wallZero + std::chrono::milliseconds(5));
    EXPECT_EQ(r.duration, std::chrono::microseconds(1234));
    EXPECT_EQ(TraceDurationText(r.duration), "1.234 ms");
}

TEST(TraceRecorder, ErrorEntriesGoToTheLastFailedCallInOrder) {
    CTraceRecorder recorder;
    Command(recorder, 1);
    Command(recorder, 2, kStatusInstrumentReportsError);
    // The report's own queue reads come after the failed call.
    {
        CTraceCall query(&recorder, "ErrorQuery", TraceCallKind::Driver, "");
        query.ReceivedEntry(-222, "Data out of range");
        query.Finish(0);
    }
    recorder.AttachInstrumentError(-222, "Data out of range");
    recorder.AttachInstrumentError(-224, "Illegal parameter value");
    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].errors.empty());
    ASSERT_EQ(records[1].errors.size(), 2u);
    EXPECT_EQ(records[1].errors[0].code, -222);
    EXPECT_EQ(records[1].errors[0].message, "Data out of range");
    EXPECT_EQ(records[1].errors[1].message, "Illegal parameter value");
    EXPECT_TRUE(records[2].errors.empty());
    EXPECT_EQ(TraceReceivedText(records[2]), "-222,\"Data out of range\"");
}

TEST(TraceRecorder, AnErrorWithNoFailedCallInTheRingIsDropped) {
    CTraceRecorder recorder(3);
    recorder.AttachInstrumentError(-100, "nothing failed yet");
    Command(recorder, 1, kStatusInstrumentReportsError);
    for (int i = 0; i < 3; ++i)
        Command(recorder, 2 + i);
    recorder.AttachInstrumentError(-100, "its call is gone");
    for (const TraceRecord& r : recorder.Snapshot())
        EXPECT_TRUE(r.errors.empty()) << r.sequence;
    // A reused slot starts without the errors of the call it held before.
    CTraceRecorder small(1);
    Command(small, 1, kStatusInstrumentReportsError);
    small.AttachInstrumentError(-1, "old");
    Command(small, 2);
    EXPECT_TRUE(small.Snapshot().at(0).errors.empty());
}

TEST(TraceRecorder, ReadersGetWhatChangedSinceTheirStamp) {
    CTraceRecorder recorder(4);
    Command(recorder, 1, kStatusTimeout);
    Command(recorder, 2);
    const uint64_t seen = recorder.Stamp();
    EXPECT_TRUE(recorder.ChangesSince(seen).records.empty());

    recorder.AttachInstrumentError(-350, "Queue overflow");
    Command(recorder, 3);
    TraceChanges changes = recorder.ChangesSince(seen);
    ASSERT_EQ(changes.records.size(), 2u);
    EXPECT_EQ(changes.records[0].sequence, 1u);
    EXPECT_EQ(changes.records[0].errors.size(), 1u);
    EXPECT_EQ(changes.records[1].sequence, 3u);
    EXPECT_EQ(changes.oldestSequence, 1u);
    EXPECT_EQ(changes.stamp, recorder.Stamp());

    recorder.Clear();
    changes = recorder.ChangesSince(changes.stamp);
    EXPECT_TRUE(changes.records.empty());
    EXPECT_EQ(changes.oldestSequence, 4u);
    EXPECT_EQ(recorder.Size(), 0u);
    Command(recorder, 4);
    EXPECT_EQ(recorder.Snapshot().at(0).sequence, 4u);
}

// A call that begins and ends while another one waits (an event handled in
// the wait) is shown after it: rows are in the order the calls began, in the
// window and in the file, and a row waits for the calls begun before it.
TEST(TraceRecorder, RowsAreInTheOrderTheCallsBegan) {
    const std::string path = std::string(::testing::TempDir()) + "/kvx-trace-order.txt";
    std::remove(path.c_str());
    CTraceRecorder recorder(3);
    std::string error;
    ASSERT_TRUE(recorder.OpenFile(path, &error)) << error;
    {
        CTraceCall outer(&recorder, "GetVoltage", TraceCallKind::Query, "VOLT?");
        Command(recorder, 1);
        EXPECT_EQ(recorder.Size(), 0u);
        EXPECT_TRUE(recorder.ChangesSince(0).records.empty());
        outer.ReceivedReal(0.5);
        outer.Finish(0);
    }
    std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].operation, "GetVoltage");
    EXPECT_STREQ(records[1].operation, "SetOutputAmplitude");
    EXPECT_LT(records[0].start, records[1].start);

    // A running call pushed out of the ring, or cleared, still reaches the
    // file, and the rows after it show.
    {
        CTraceCall outer(&recorder, "GetFunction", TraceCallKind::Query, "SOUR:FUNC?");
        for (int i = 2; i < 5; ++i)
            Command(recorder, i);
        records = recorder.Snapshot();
        ASSERT_EQ(records.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(records[i].sent.integer, i + 2);
        CTraceCall cleared(&recorder, "GetVoltage", TraceCallKind::Query, "VOLT?");
        recorder.Clear();
        Command(recorder, 5);
        EXPECT_EQ(recorder.Size(), 1u);
        cleared.Finish(0);
        outer.Finish(0);
    }
    EXPECT_EQ(recorder.Snapshot().at(0).sent.integer, 5);
    recorder.DrainFile();
    const std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 8u);
    const char* expected[] = {"GetVoltage\tVOLT?\t0.5",
                              "OUTP:AMPL 1",
                              "OUTP:AMPL 2",
                              "OUTP:AMPL 3",
                              "OUTP:AMPL 4",
                              "OUTP:AMPL 5",
                              "GetVoltage\tVOLT?\t\t",
                              "GetFunction\tSOUR:FUNC?\t\t"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << i << ": " << lines[i];
    std::remove(path.c_str());
}

// A call left by an exception keeps its row, failed, so that the rows of the
// calls after it are not held back for ever.
TEST(TraceRecorder, ACallLeftByAnExceptionKeepsItsRowFailed) {
    CTraceRecorder recorder;
    try {
        CTraceCall call(&recorder, "GetVoltage", TraceCallKind::Query, "VOLT?");
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    Command(recorder, 1);
    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, kStatusSystemError);
    EXPECT_TRUE(records[0].Failed());
    EXPECT_EQ(records[1].sent.integer, 1);
}

// Only a regular file is taken, and the open never blocks: a FIFO without a
// reader, one with a reader, a device and a symbolic link are refused.
TEST(TraceFile, OnlyARegularFileIsOpenedAndTheOpenNeverBlocks) {
    const std::string folder = std::string(::testing::TempDir()) + "/kvx-trace-kinds";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder + "/link";
    std::filesystem::create_symlink(folder + "/target", link);
    const std::string readFifo = folder + "/read-fifo";
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},        {readFifo, "not a regular file"},
        {"/dev/null", "not a regular file"}, {link, "a symbolic link"},
        {folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CTraceFile::Open(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
    ::close(reader);
    EXPECT_FALSE(std::filesystem::exists(folder + "/target"));
    std::filesystem::remove_all(folder);
}

// A disk that takes nothing for a while: the lines that do not fit the
// queue are dropped and counted, the caller never waits, and the file says
// how many are missing where they are missing.
TEST(TraceFile, AFullQueueDropsAndCountsLinesAndNeverWaits) {
    const std::string path = std::string(::testing::TempDir()) + "/kvx-trace-slow.txt";
    std::remove(path.c_str());
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<int> writes{0};
    std::string error;
    auto file = CTraceFile::Open(
        path, &error,
        [&](int fd, const void* bytes, std::size_t count) {
            ++writes;
            const std::lock_guard wait(gate);
            return ::write(fd, bytes, count);
        },
        4);
    ASSERT_TRUE(file) << error;
    file->Add("line 0");
    // The file's thread is held inside its first write.
    while (writes.load() == 0)
        std::this_thread::yield();
    const auto before = std::chrono::steady_clock::now();
    for (int i = 1; i <= 10; ++i)
        file->Add("line " + std::to_string(i));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(file->LeftOut(), 6u);
    held.unlock();
    file->Drain();
    file->Add("line 11");
    file->Drain();
    EXPECT_EQ(file->LeftOut(), 6u);
    EXPECT_EQ(file->TakeTrouble(), "");
    file.reset();
    EXPECT_EQ(FileLines(path),
              (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4",
                                        "# 6 lines left out of the trace", "line 11"}));
    std::remove(path.c_str());
}

// A disk that fills up (a file size limit stands in for it): the failure is
// told once, the line it cut short never joins the next one, and once the
// file takes lines again it says how many it lost.
TEST(TraceFile, AFailedWriteIsToldOnceAndACutLineJoinsNoOther) {
    const std::string path = std::string(::testing::TempDir()) + "/kvx-trace-full.txt";
    std::remove(path.c_str());
    std::string error;
    auto file = CTraceFile::Open(path, &error);
    ASSERT_TRUE(file) << error;
    file->Add("first line");
    file->Drain();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 16; // "first line\n" and five bytes more
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 3; ++i)
        file->Add("cut line " + std::to_string(i));
    file->Drain();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(file->TakeTrouble(), "Unable to write the trace file " + path + ": File too large");
    EXPECT_EQ(file->TakeTrouble(), "");
    EXPECT_EQ(file->LeftOut(), 3u);
    file->Add("after");
    file->Drain();
    EXPECT_EQ(file->TakeTrouble(), "");
    file.reset();
    EXPECT_EQ(FileLines(path),
              (std::vector<std::string>{"first line", "cut l", "# 3 lines left out of the trace",
                                        "after"}));
    std::remove(path.c_str());
}

TEST(TraceRecorder, TheTraceFileGetsOneFlushedLinePerCall) {
    char path[] = "/tmp/kvx-trace-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Appended to: what the file held stays.
    { std::ofstream(path) << "earlier run\n"; }
    {
        CTraceRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.OpenFile(path, &error)) << error;
        Command(recorder, 7);
        {
            CTraceCall call(&recorder, "GetFunction", TraceCallKind::Query, "SOUR:FUNC?");
            call.ReceivedText("USER\n");
            call.Finish(0);
        }
        // Read while the recorder still has the file open, once its thread
        // has written what was made.
        recorder.DrainFile();
        const std::vector<std::string> lines = FileLines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "earlier run");
        EXPECT_NE(lines[1].find("\tSetOutputAmplitude\tOUTP:AMPL 7\t\t0"), std::string::npos)
            << lines[1];
        EXPECT_NE(lines[2].find("\tGetFunction\tSOUR:FUNC?\tUSER\\n\t0"), std::string::npos)
            << lines[2];
    }
    unlink(path);

    CTraceRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.OpenFile("/nonexistent-dir/trace.txt", &error));
    EXPECT_FALSE(error.empty());
}

// The record texts, a case per way a call can look.
TEST(TraceFormat, SentReceivedAndStatusTexts) {
    struct Case {
        const char* command;
        TraceCallKind kind;
        TraceValue sent;
        TraceValue received;
        int32_t status;
        const char* sentText;
        const char* receivedText;
        const char* statusText;
        const char* script; // null: not a script line
    };
    const Case cases[] = {
        {"SOUR:FUNC ",
         TraceCallKind::Command,
         {TraceValueKind::Text, 0, 0, "USER"},
         {},
         0,
         "SOUR:FUNC USER",
         "",
         "0",
         "SOUR:FUNC USER"},
        {"VOLT",
         TraceCallKind::Command,
         {TraceValueKind::Real, 0, 0.1, ""},
         {},
         0,
         "VOLT 0.1",
         "",
         "0",
         "VOLT 0.1"},
        {"VOLT",
         TraceCallKind::Command,
         {TraceValueKind::Real, 0, 9.0, ""},
         {},
         kStatusInstrumentReportsError,
         "VOLT 9",
         "",
         "0xBFFC0D07 instrument error",
         nullptr},
        {"ABOR", TraceCallKind::Command, {}, {}, 1, "ABOR", "", "0x00000001 warning", "ABOR"},
        {"OUTP2:ATT ",
         TraceCallKind::Command,
         {TraceValueKind::Integer, -20, 0, ""},
         {},
         0,
         "OUTP2:ATT -20",
         "",
         "0",
         "OUTP2:ATT -20"},
        {"VOLT?",
         TraceCallKind::Query,
         {},
         {TraceValueKind::Real, 0, 1e-3, ""},
         kStatusTimeout,
         "VOLT?",
         "0.001",
         "0xBFFF0015 time-out",
         nullptr},
        {"OUTP:STAT?",
         TraceCallKind::Query,
         {},
         {TraceValueKind::Integer, 1, 0, ""},
         0,
         "OUTP:STAT?",
         "1",
         "0",
         nullptr},
        // Control characters and backslashes come out escaped, and a command
        // whose parameter holds a line end is no script line.
        {"SOUR:LIST:SEGM:SEL ",
         TraceCallKind::Command,
         {TraceValueKind::Text, 0, 0, "A\nB\\"},
         {TraceValueKind::Text, 0, 0, "x\ty\x01"},
         0,
         "SOUR:LIST:SEGM:SEL A\\nB\\\\",
         "x\\ty\\x01",
         "0",
         nullptr},
        {"",
         TraceCallKind::Driver,
         {TraceValueKind::Integer, -1073807339, 0, ""},
         {TraceValueKind::Text, 0, 0, "Timeout expired"},
         static_cast<int32_t>(0xBFFF0000u),
         "-1073807339",
         "Timeout expired",
         "0xBFFF0000 error",
         nullptr},
    };
    for (const Case& c : cases) {
        TraceRecord r;
        r.command = c.command;
        r.kind = c.kind;
        r.sent = c.sent;
        r.received = c.received;
        r.status = c.status;
        EXPECT_EQ(TraceSentText(r), c.sentText);
        EXPECT_EQ(TraceReceivedText(r), c.receivedText) << c.sentText;
        EXPECT_EQ(TraceStatusText(r.status), c.statusText) << c.sentText;
        std::string line;
        EXPECT_EQ(TraceScriptLine(r, line), c.script != nullptr) << c.sentText;
        if (c.script) {
            EXPECT_EQ(line, c.script);
        }
    }
}

TEST(TraceFormat, TimeIsLocalWithMilliseconds) {
    const char* old = getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(3600 * 25 + 62) +
                                                         std::chrono::milliseconds(7));
    EXPECT_EQ(TraceTimeText(t), "01:01:02.007");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
