// The I/O trace on the live path: the real driver and VISA libraries against
// the simulator. What one failed command leaves in the trace, the window
// filling as calls are made, its script replayed to a fresh simulator by a
// plain SCPI client, and the trace file of the whole program while it runs.
#include <QCheckBox>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/TraceModel.h"
#include "app/TraceWindow.h"
#include "e2e/LiveRig.h"
#include "instrument/ReportInstrumentError.h"
#include "instrument/TraceFormat.h"
#include "instrument/TraceRecorder.h"
#include "support/CodeNumbers.h"
#include "support/RecordingOperator.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        columns.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos)
            return columns;
        from = tab + 1;
    }
}

std::string TrimEnd(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A plain SCPI client on a raw socket: sends each line, then waits for the
// answer to *OPC? so that every line has been carried out.
bool SendScript(int port, const std::vector<std::string>& lines, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot connect";
        ::close(fd);
        return false;
    }
    std::string message;
    for (const std::string& line : lines)
        message += line + "\n";
    message += "*OPC?\n";
    bool ok = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(message.size());
    std::string reply;
    char c = 0;
    while (ok && reply.find('\n') == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
        reply += c;
    ::close(fd);
    if (reply != "1\n" && reply != "+1\n") {
        *error = "no answer to *OPC?: " + reply;
        return false;
    }
    return true;
}

// The settings in SIM:STATE?, without the error queue and event status.
std::map<std::string, std::string> Settings(LiveRig& rig) {
    std::map<std::string, std::string> state = rig.State();
    for (const char* key : {"errors", "esr", "stb"})
        state.erase(key);
    return state;
}

class TraceLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Start()) << rig.Error();
        live = rig.Open(op);
        ASSERT_TRUE(live) << rig.Error();
        live->SetTrace(&recorder);
    }
    // Runs a step as a panel does: a failure is reported.
    template <class Step> void Guard(Step step) { Guarded(op, *live, step); }

    RecordingOperator op;
    LiveRig rig{Transport::Socket};
    CTraceRecorder recorder;
    std::unique_ptr<CLiveInstrument> live;
};

TEST_F(TraceLive, AFlaggedCommandIsOneRecordWithTheQueueEntriesItsReportReadInOrder) {
    live->SetVoltageUnit(Code(1), 1);
    // An error queued from a second client flags the next checked command,
    // which itself adds one more.
    ASSERT_EQ(rig.Query("SIM:ERR -350,\"Queue overflow\";*OPC?"), "1");
    Guard([&] { live->SetVoltage(9.0, 1); });
    ASSERT_EQ(op.messages.size(), 2u);

    const std::vector<TraceRecord> records = recorder.Snapshot();
    std::vector<const TraceRecord*> failed;
    for (const TraceRecord& r : records)
        if (r.Failed())
            failed.push_back(&r);
    ASSERT_EQ(failed.size(), 1u);
    const TraceRecord& command = *failed[0];
    EXPECT_STREQ(command.operation, "SetVoltage");
    EXPECT_EQ(command.kind, TraceCallKind::Command);
    EXPECT_EQ(TraceSentText(command), "VOLT 9");
    EXPECT_EQ(command.status, kStatusInstrumentReportsError);
    ASSERT_EQ(command.errors.size(), 2u);
    EXPECT_EQ(command.errors[0].code, -350);
    EXPECT_EQ(command.errors[0].message, "Queue overflow");
    EXPECT_EQ(command.errors[1].code, -222);
    EXPECT_EQ(command.errors[1].message, "Data out of range");

    // Then the report's queue reads, each a record of its own, the last one
    // finding the queue empty.
    ASSERT_EQ(&records.back() - &command, 3);
    const char* expected[] = {"-350,\"Queue overflow\"", "-222,\"Data out of range\"",
                              "0,\"No error\""};
    for (int i = 0; i < 3; ++i) {
        const TraceRecord& query = (&command)[i + 1];
        EXPECT_STREQ(query.operation, "ErrorQuery");
        EXPECT_EQ(TraceReceivedText(query), expected[i]);
        EXPECT_TRUE(query.errors.empty());
    }
}

TEST_F(TraceLive, RepliesAreRecordedAsReceived) {
    FunctionCode function = FunctionCode::Dc;
    double amplitude = -1.0;
    live->SetVoltageUnit(Code(1), 1);
    live->GetFunction(&function);
    live->GetVoltage(&amplitude);
    int16_t running = -1;
    live->QueryOperationCondition(&running);
    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[0].operation, "SetVoltageUnit");
    EXPECT_EQ(TraceSentText(records[0]), "SOUR:VOLT:UNIT V");
    // The keyword as the instrument sent it, line feed and all.
    EXPECT_STREQ(records[1].operation, "GetFunction");
    EXPECT_EQ(records[1].command, "SOUR:FUNC?");
    EXPECT_EQ(records[1].received.kind, TraceValueKind::Text);
    EXPECT_EQ(records[1].received.text, "SIN\n");
    EXPECT_EQ(records[2].received.kind, TraceValueKind::Real);
    EXPECT_EQ(records[2].received.real, amplitude);
    // The register as read, before the operation takes its bit.
    EXPECT_STREQ(records[3].operation, "QueryOperationCondition");
    EXPECT_EQ(records[3].received.kind, TraceValueKind::Integer);
    EXPECT_EQ(records[3].received.integer >> 8 & 1, running);
    for (const TraceRecord& r : records)
        EXPECT_EQ(r.status, 0) << r.operation;
}

// Each row names the operation that made its call, whatever came before it,
// and shows what that call returned to its caller.
TEST_F(TraceLive, EachRowNamesItsOwnOperationAndShowsWhatItsCallReturned) {
    live->SelectSegment("WAVE1", 1);
    live->DefineSegmentLength(4, 1);
    live->SetSegmentVoltages("0,1,0,-1", 1);
    std::vector<char> segments(kCatalogBufferSize);
    live->GetSegmentCatalog(segments.data());
    live->SetVoltage(1.0, 1);
    std::vector<char> sequences(kCatalogBufferSize);
    live->GetSequenceCatalog(sequences.data());
    const std::string driverRevision = live->GetDriverRevision();
    const std::string firmwareRevision = live->GetFirmwareRevision();
    ASSERT_NE(driverRevision, firmwareRevision);

    const std::vector<TraceRecord> records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 8u);
    struct Row {
        const char* operation;
        std::string sent;
        std::string received; // the caller's text, before its line feed is taken off
    };
    const Row expected[] = {
        {"SelectSegment", "SOUR:LIST:SEGM:SEL WAVE1", ""},
        {"DefineSegmentLength", "SOUR:LIST:SEGM:DEF 4", ""},
        {"SetSegmentVoltages", "SOUR:LIST:SEGM:VOLT 0,1,0,-1", ""},
        {"GetSegmentCatalog", "SOUR:LIST:SEGM:CAT? ", std::string(segments.data()) + "\\n"},
        {"SetVoltage", "VOLT 1", ""},
        {"GetSequenceCatalog", "SOUR:LIST:SSEQ:CAT?", std::string(sequences.data()) + "\\n"},
        {"GetDriverRevision", "", driverRevision},
        {"GetFirmwareRevision", "", firmwareRevision},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_STREQ(records[i].operation, expected[i].operation) << i;
        EXPECT_EQ(TraceSentText(records[i]), expected[i].sent) << i;
        EXPECT_EQ(TraceReceivedText(records[i]), expected[i].received) << i;
        EXPECT_EQ(records[i].status, 0) << i;
        if (i > 0) {
            EXPECT_LE(records[i - 1].start, records[i].start) << i;
        }
    }
    EXPECT_NE(std::string(segments.data()).find("WAVE1"), std::string::npos);
}

TEST_F(TraceLive, TheWindowFillsAsCallsAreMadeAndItsScriptSetsAFreshSimulatorTheSameWay) {
    CTraceWindow window(op, &recorder, nullptr);
    window.show();
    live->SetFunction(Code(2), 1);
    // The window's own timer takes the calls in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model()->rowCount() == 1; }, 5000));
    live->SetFrequency(2500.0, 1);
    live->SetVoltageUnit(Code(1), 1);
    live->SetVoltage(1.25, 1);
    Guard([&] { live->SetVoltage(9.0, 1); }); // rejected: not in the script
    live->SetVoltageOffset(0.125, 1);
    live->SetOutputLoad(Code(2), 1);
    live->SetOutputFilter(Code(2), 1);
    live->SetRampPolarity(Code(1), 1);
    live->SetOutputState(Code(1), 1);
    double value = 0;
    live->GetVoltage(&value);
    // The ten commands that took, the rejected one with its error beneath,
    // the report's two queue reads and the query.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model()->rowCount() >= 15; }, 5000));
    EXPECT_EQ(window.Model()->rowCount(), 15);

    window.findChild<QCheckBox*>("errorsOnly")->setChecked(true);
    ASSERT_EQ(window.Model()->rowCount(), 2);
    EXPECT_EQ(window.Model()->index(0, CTraceModel::Sent).data().toString(), "VOLT 9");
    EXPECT_EQ(window.Model()->index(1, 0).data().toString(),
              "Instrument reports error: -222,\"Data out of range\"");
    window.findChild<QCheckBox*>("errorsOnly")->setChecked(false);

    const std::string script = rig.Directory() + "/settings.scpi";
    std::string error;
    ASSERT_TRUE(window.SaveAsScript(script, &error)) << error;
    const std::vector<std::string> lines = Lines(script);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SOUR:FUNC SQU", "SOUR:FREQ 2500", "SOUR:VOLT:UNIT V", "VOLT 1.25",
                         "VOLT:OFFSET 0.125", "OUTP:LOAD INF", "OUTP:FILT:LPAS:FREQ MAX",
                         "OUTP:FILT:LPAS:STAT 1", "SOUR:RAMP:POL INV", "OUTP:STAT 1"}));

    LiveRig fresh(Transport::Socket);
    ASSERT_TRUE(fresh.Start()) << fresh.Error();
    ASSERT_NE(Settings(fresh), Settings(rig));
    ASSERT_TRUE(SendScript(fresh.Port(), lines, &error)) << error;
    EXPECT_EQ(Settings(fresh), Settings(rig));
}

// The program, run with KVX7720_TRACE_FILE naming `trace`, until one line of
// the file ends with `last` (60 s at most); the file's lines then, and
// whether the program still ran.
struct ProgramRun {
    std::vector<std::string> lines;
    bool stillRunning = false;
};
ProgramRun RunProgramUntil(const std::string& resource, const std::string& trace,
                           const std::string& configDir,
                           const std::function<bool(const std::string&)>& last) {
    std::vector<std::string> argv = {BuildDir() + "/bin/kvx7720-sfp", "-a", resource};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    ProgramRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("KVX7720_TRACE_FILE", trace.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        ::unsetenv("KVX7720_LAN_RESOURCES");
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid <= 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        run.lines = Lines(trace);
        if (!run.lines.empty() && last(run.lines.back()))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    run.stillRunning = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return run;
}

// The operation, sent and status columns of the first `count` lines.
std::vector<std::string> OperationsAndSent(const std::vector<std::string>& lines,
                                           std::size_t count) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        const std::vector<std::string> columns = Columns(lines[i]);
        shown.push_back(columns.size() == 6 ? columns[2] + " " + columns[3] + " -> " + columns[5]
                                            : lines[i]);
    }
    return shown;
}

// The whole program with KVX7720_TRACE_FILE, read while it still runs: the
// calls that opened the session first, then one line per driver call, in
// the order the simulator heard them.
TEST(TraceFile, TheProgramAppendsOneLinePerCallThatCanBeReadWhileItRuns) {
    LiveRig rig(Transport::Socket);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    UseBuildLibraries();
    const std::string trace = rig.Directory() + "/trace.txt";
    // The Main panel's read ends with the output filter's state.
    const ProgramRun run =
        RunProgramUntil(rig.Resource(), trace, rig.Directory(), [](const std::string& line) {
            return line.find("OUTP:FILT:LPAS:STAT?") != std::string::npos;
        });
    ASSERT_TRUE(run.stillRunning);
    const std::vector<std::string>& lines = run.lines;
    ASSERT_FALSE(lines.empty());
    ASSERT_NE(lines.back().find("OUTP:FILT:LPAS:STAT?"), std::string::npos) << lines.back();

    // Connecting opens the session, sets its time-out and error detection,
    // and reads what an earlier user left in the error queue, before the
    // live instrument exists.
    const std::vector<std::string> opening = {
        "Initialize " + rig.Resource() + " -> 0",
        "SetTimeOut 12000 -> 0",
        "SetErrorQueryDetect 1 -> 0",
        "ReadErrorsBeforeSession *ESR? -> 0",
        "ReadErrorsBeforeSession  -> 0",
    };
    ASSERT_EQ(OperationsAndSent(lines, opening.size()), opening);
    EXPECT_NE(lines[4].find("\t0,\"No error\"\t"), std::string::npos) << lines[4];

    // Then each checked call is one program message, with the event-status
    // read in the same message, the companion probe first.
    std::vector<std::string> heard;
    std::vector<std::string> log = rig.SimLog();
    const auto probe = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("OUTP2:STAT:ACT?");
    });
    ASSERT_NE(probe, log.end());
    log.erase(log.begin(), probe);
    for (std::string line : log) {
        if (line.ends_with(";*ESR?"))
            line.resize(line.size() - 6);
        heard.push_back(line);
    }
    std::vector<std::string> sent;
    for (std::size_t i = opening.size(); i < lines.size(); ++i) {
        const std::vector<std::string> columns = Columns(lines[i]);
        ASSERT_EQ(columns.size(), 6u) << lines[i];
        EXPECT_EQ(columns[5], "0") << lines[i];
        sent.push_back(TrimEnd(columns[3]));
    }
    EXPECT_EQ(sent, heard);
    EXPECT_NE(lines[opening.size()].find("\tGetOutput2State\tOUTP2:STAT:ACT?\t1\t0"),
              std::string::npos)
        << lines[opening.size()];
}

// A connection that fails leaves its calls in the trace file: here the open
// of a port where nobody listens.
TEST(TraceFile, AFailedConnectionLeavesItsCallsInTheFile) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(probe);
    const std::string resource =
        "TCPIP0::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
    UseBuildLibraries();
    const std::string folder = std::string(::testing::TempDir()) + "/kvx-trace-failed";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string trace = folder + "/trace.txt";
    const ProgramRun run = RunProgramUntil(resource, trace, folder, [](const std::string& line) {
        return line.find("\tInitialize\t") != std::string::npos;
    });
    ASSERT_EQ(run.lines.size(), 1u);
    const std::vector<std::string> columns = Columns(run.lines[0]);
    ASSERT_EQ(columns.size(), 6u) << run.lines[0];
    EXPECT_EQ(columns[3], resource);
    EXPECT_NE(columns[5], "0");
    std::filesystem::remove_all(folder);
}

} // namespace
