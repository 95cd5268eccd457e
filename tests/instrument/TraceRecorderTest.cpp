// The I/O trace's ring, its error entries, its readers' view of changes, the
// trace file and the record texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "instrument/Instrument.h"
#include "instrument/TraceCall.h"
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

TEST(TraceRecorder, CallsFromSeveralThreadsAreEachRecordedOnce) {
    CTraceRecorder recorder;
    std::atomic<bool> done{false};
    // A reader on the side, as the window is while calls run elsewhere.
    std::thread reader([&] {
        uint64_t stamp = 0;
        while (!done.load())
            stamp = recorder.ChangesSince(stamp).stamp;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&recorder, t] {
            for (int i = 0; i < 2000; ++i)
                Command(recorder, t * 10000 + i);
        });
    for (std::thread& w : writers)
        w.join();
    done = true;
    reader.join();
    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 8000u);
    std::set<int64_t> values;
    for (std::size_t i = 0; i < records.size(); ++i) {
        values.insert(records[i].sent.integer);
        EXPECT_EQ(records[i].sequence, i + 1);
    }
    EXPECT_EQ(values.size(), 8000u);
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
        // Read while the recorder still has the file open.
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
