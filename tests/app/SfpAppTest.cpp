/*
 * Exercises the application object without a window: a RecordingOperator stands in for the user
 * interface and keeps the messages, beeps and wait depth for the tests to read. The tests cover
 * the emulation, the loading of list files into the settings record, and the trace file named by
 * KVX7720_TRACE_FILE. Trouble with opening that file is shown at once, while trouble with writing
 * it waits for ReportTraceFileTrouble. Environment, file size limit and signal handling are
 * process-wide, so they are changed only for as long as a test needs them.
 */
#include "app/SfpApp.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "instrument/EmulatedInstrument.h"
#include "instrument/ReportInstrumentError.h"
#include "instrument/TraceCall.h"
#include "lists/ListFiles.h"
#include "support/CodeNumbers.h"
#include "support/RecordingOperator.h"
#include "visa/ScopedEnv.h"

TEST(SfpApp, UseEmulationInstallsTheEmulatedInstrumentWithAGreyLamp) {
    RecordingOperator op;
    SfpApp app{op};
    EXPECT_EQ(app.instrument, nullptr);
    EXPECT_EQ(app.resourceName, "?");
    // A real slot is set first, so the -1 below comes from the emulation and not from a slot that
    // was never known.
    app.vxiSlot = 12;
    app.UseEmulation();

    EXPECT_EQ(app.activeColour, 0x404040u);
    ASSERT_NE(dynamic_cast<CEmulatedInstrument*>(app.instrument.get()), nullptr);
    EXPECT_EQ(app.GetVxiSlot(), -1); // no slot number in emulation
    EXPECT_EQ(op.waitDepth, 0);
    // Starts at a value other than the expected 1, so a call that wrote nothing would show.
    int16_t function = -1;
    app.instrument->GetFunction(Out(&function));
    EXPECT_EQ(function, 1); // SIN: the Modulation panel is the one enabled

    // A live instrument reports the slot of its resource.
    app.instrument->live = 1;
    EXPECT_EQ(app.GetVxiSlot(), 12);
}

TEST(SfpApp, ErrorReportInEmulationShowsNothing) {
    RecordingOperator op;
    SfpApp app{op};
    app.UseEmulation();
    // Negative, zero and positive statuses all have to stay silent in emulation.
    for (const int32_t status : {-1073807343, -1, 0, 1, kStatusInstrumentReportsError})
        ReportInstrumentError(op, *app.instrument, status);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.beeps, 0);
    EXPECT_TRUE(op.timerRunning);
}

// Loading a file that holds more than a list can take fills the list to its
// 100th entry and touches nothing else in the record.
TEST(SfpApp, FillingAListToItsLastEntryChangesNoOtherField) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvx-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string points, sequence;
    // Builds "1,2,...,120" for the points and "1,N1,2,N2,..." for the sequence, a repeat count
    // before each segment name. Both hold 20 entries more than a list takes.
    for (int i = 1; i <= 120; ++i) {
        points += (i > 1 ? "," : "") + std::to_string(i);
        sequence += (i > 1 ? "," : "") + std::to_string(i) + ",N" + std::to_string(i);
    }
    const std::string pointPath = (folder / "points.txt").string();
    const std::string sequencePath = (folder / "sequence.txt").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(pointPath) << points;
    std::ofstream(sequencePath) << sequence;

    RecordingOperator op;
    SfpApp app{op};
    InstrumentSettings& s = app.settings;
    // Distinct values in every field, so any stray write shows.
    s.functionCode = Code(5);
    s.pmDeviation = 1.5;
    s.pmUnits = Code(1);
    s.fixedFrequency = 1e3;
    s.frequencyMode = Code(3);
    s.referenceSource = Code(2);
    s.voltageUnit = Code(4);
    s.outputState = Code(1);
    s.outputImpedance = Code(1);
    s.pmState = Code(1);
    s.pmSource = Code(3);
    s.restartPending = 1;
    s.outputFilter = Code(2);
    s.fskSource = Code(8);
    s.sweepPairMode = Code(5);
    s.fskFrequency1 = 11;
    s.fskFrequency2 = 22;
    s.fskFrequenciesKnown = true;
    s.amplitude = 0.75;
    // The fill values differ from list to list and from everything in the files, so a skipped
    // entry or a write to the wrong list shows.
    s.segmentList.values.fill(-1);
    s.frequencyList.values.fill(-2);
    s.sequenceList.values.repeats.fill(-3);
    s.sequenceList.values.segments.fill("old");
    s.segmentList.length = 4;
    s.segmentList.current = 2;
    s.segmentName = "SEG";
    s.sequenceList.length = 3;
    s.sequenceList.current = 1;
    s.sequenceName = "SEQ";
    s.frequencyList.length = 6;
    s.frequencyList.current = 5;
    s.companionPresent = 1;

    // Copied once every field is set and before anything is loaded. Only entries and lengths are
    // changed in the copy, so the `current` positions 2, 1 and 5, the names and the other fields
    // must survive the loading.
    InstrumentSettings expected = s;
    // Entry i holds i + 1: index 0 gives 1 and index 99 gives 100, so 101 to 120 from the files
    // must not appear.
    for (int i = 0; i < kListCapacity; ++i) {
        expected.segmentList.values[i] = i + 1;
        expected.frequencyList.values[i] = i + 1;
        expected.sequenceList.values.repeats[i] = static_cast<int16_t>(i + 1);
        expected.sequenceList.values.segments[i] = "N" + std::to_string(i + 1);
    }
    expected.segmentList.length = expected.sequenceList.length = expected.frequencyList.length =
        100;

    const PointFileContents read = ReadPointFile(pointPath);
    ASSERT_TRUE(read.ok);
    // Too many entries are not a failure: the read is still ok and the surplus is only flagged.
    EXPECT_TRUE(read.moreThanCapacity);
    read.ApplyTo(s.segmentList.values, s.segmentList.length);
    read.ApplyTo(s.frequencyList.values, s.frequencyList.length);
    const SequenceFileContents readSequence = ReadSequenceFile(sequencePath);
    ASSERT_TRUE(readSequence.ok);
    EXPECT_TRUE(readSequence.moreThanCapacity);
    readSequence.ApplyTo(s.sequenceList.values.repeats, s.sequenceList.values.segments,
                         s.sequenceList.length);

    EXPECT_TRUE(s == expected);
    EXPECT_EQ(s.segmentList.length, 100);
    EXPECT_EQ(s.sequenceList.values.segments[99], "N100");
    std::filesystem::remove_all(folder);
}

// The file's own thread finds that the disk is full (a file size limit
// stands in for it); the frame's next poll shows it, once.
TEST(SfpApp, ATraceFileThatCannotBeWrittenIsReportedOnce) {
    RecordingOperator op;
    const std::string path = std::string(::testing::TempDir()) + "/sfp-trace-full.txt";
    std::filesystem::remove(path);
    ScopedEnv variable("KVX7720_TRACE_FILE", path);
    SfpApp app{op};
    app.OpenTraceFile();
    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG, the "File too large" in the message below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again,
    // so lowering that too would make the restore fail.
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    for (int i = 0; i < 2; ++i) {
        CTraceCall call(&app.trace, "SetVoltage", TraceCallKind::Command, "VOLT");
        call.SentReal(1.0);
        call.Finish(0);
    }
    // Has to come before the limit is put back, or entries still waiting could be written after
    // all.
    app.trace.DrainFile();
    // The limit goes back before the signal's default does; the other way round, a write in
    // between could end the process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    app.ReportTraceFileTrouble();
    app.ReportTraceFileTrouble();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0], "Unable to write the trace file " + path + ": File too large");
    std::filesystem::remove(path);
}

TEST(SfpApp, TheTraceFileComesFromTheEnvironmentAndAFailureToOpenItIsShown) {
    // Shared by all the blocks below, so the message count runs on: 0 after the good path, 1 after
    // the bad one, still 1 with the variable unset, 2 after the FIFO.
    RecordingOperator op;
    const std::string path = std::string(::testing::TempDir()) + "/sfp-trace.txt";
    // Removes what an earlier run may have left, so that the file's existence shows OpenTraceFile
    // created it.
    std::filesystem::remove(path);
    {
        ScopedEnv variable("KVX7720_TRACE_FILE", path);
        SfpApp app{op};
        app.OpenTraceFile();
        EXPECT_TRUE(op.messages.empty());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    {
        ScopedEnv variable("KVX7720_TRACE_FILE", std::string("/nonexistent-dir/trace.txt"));
        SfpApp app{op};
        app.OpenTraceFile();
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0], "Unable to open the trace file /nonexistent-dir/trace.txt: "
                                  "No such file or directory");
    }
    {
        ScopedEnv variable("KVX7720_TRACE_FILE", std::nullopt);
        SfpApp app{op};
        app.OpenTraceFile();
        EXPECT_EQ(op.messages.size(), 1u);
    }
    std::filesystem::remove(path);

    // A FIFO that nobody reads would hold start-up for ever: it is refused
    // at once, with a message, and start-up goes on.
    const std::string fifo = std::string(::testing::TempDir()) + "/sfp-trace-fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        ScopedEnv variable("KVX7720_TRACE_FILE", fifo);
        SfpApp app{op};
        // Opened on another thread so that a blocked open can be noticed. The thread uses `app`
        // and `op` by reference, so it must have finished before this block ends.
        auto opened = std::async(std::launch::async, [&app] { app.OpenTraceFile(); });
        // Five seconds is only the upper bound; the wait ends as soon as the open returns.
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked open go, so that the test can end.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            // A non-blocking open for reading returns at once and lets a writer waiting on the
            // FIFO go on. The reader stays open until the thread is done. Without it the future's
            // destructor, which waits for a thread started by std::async, would never return.
            opened.wait();
            ::close(reader);
            ADD_FAILURE() << "the trace file's open blocked on a FIFO";
        }
        ASSERT_EQ(op.messages.size(), 2u);
        EXPECT_EQ(op.messages[1], "Unable to open the trace file " + fifo + ": not a regular file");
    }
    std::filesystem::remove(fifo);
}
