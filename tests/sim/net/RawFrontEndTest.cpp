// The raw TCP front end of the real kvx7720-sim process on loopback.
#include "sim/net/NetSocket.h"
#include "sim/net/RawClient.h"
#include "sim/net/RunProgram.h"
#include "sim/net/SimTestUtil.h"
#include "support/SimProcess.h"

#include <chrono>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

using namespace simtest;
using kvxtest::ReadLines;
using kvxtest::SimProcess;
using namespace std::chrono_literals;

namespace {

class RawFrontEnd : public ::testing::Test {
protected:
    // Starts the simulator on a free port, without rpcbind, plus extra options.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--port", "0", "--no-rpcbind"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim_.Start(kvxtest::SimulatorPath(), args)) << sim_.Error();
        ASSERT_NE(sim_.Port(), 0);
    }
    SimProcess sim_;
};

TEST_F(RawFrontEnd, AnswersQueriesAndCompoundMessages) {
    Start({"--serial", "RAW0042"});
    RawClient client(sim_.Port());
    ASSERT_TRUE(client.Connected());
    const std::string idn = "ZORVANTIX,Q7720,RAW0042,";
    auto answer = client.Query("*IDN?");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind(idn, 0), 0u) << *answer;
    // Two queries in one message: one response, ";" between the parts.
    EXPECT_EQ(client.Query("*IDN?;*IDN?"), *answer + ";" + *answer);
    // A value set and read back in one compound message and in two.
    EXPECT_EQ(LeadingNumber(client.Query("SOUR:FREQ 1234.5;:SOUR:FREQ?")), 1234.5);
    EXPECT_TRUE(client.Send("SOUR:FREQ 2500\n"));
    EXPECT_EQ(LeadingNumber(client.Query("SOUR:FREQ?")), 2500.0);
    // The whole state, as tests read it.
    EXPECT_NE(client.Query("SIM:STAT?").value_or("").find("frequency=2500"), std::string::npos);
    // CR LF ends a message too; several messages in one packet each get
    // their response, and a message split over several packets is one.
    EXPECT_TRUE(client.Send("*IDN?\r\n*IDN?\n*ID"));
    EXPECT_TRUE(client.Send("N?\n"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.ReadLine(), *answer) << i;
    EXPECT_EQ(LeadingNumber(client.Query("SYST:ERR?")), 0.0);
}

TEST_F(RawFrontEnd, ServesSeveralClientsAtOnce) {
    Start();
    // One client holds a half-sent message while the others are served.
    RawClient holder(sim_.Port());
    ASSERT_TRUE(holder.Send("SOUR:FREQ 12"));
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&] {
            RawClient client(sim_.Port());
            for (int i = 0; i < 50; ++i) {
                auto answer = client.Query("*IDN?");
                if (answer && answer->rfind(kIdentityPrefix, 0) == 0)
                    ++answered;
            }
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(answered, 8 * 50);
    // The held message continues where it stopped, untouched by the others.
    ASSERT_TRUE(holder.Send("34\n"));
    EXPECT_EQ(LeadingNumber(holder.Query("SOUR:FREQ?")), 1234.0);
}

TEST_F(RawFrontEnd, ClientLeavingMidMessageChangesNothing) {
    std::string log = TempPath("log");
    Start({"--log", log});
    RawClient other(sim_.Port());
    auto before = LeadingNumber(other.Query("SOUR:FREQ?"));
    ASSERT_TRUE(before);
    {
        RawClient leaving(sim_.Port());
        ASSERT_TRUE(leaving.Send("SOUR:FREQ 777;*RS"));
    }
    // A third client connecting proves the server has handled the close.
    RawClient late(sim_.Port());
    EXPECT_EQ(LeadingNumber(late.Query("SOUR:FREQ?")), *before);
    EXPECT_EQ(LeadingNumber(other.Query("SYST:ERR?")), 0.0);
    // Once it has ended, every connection has been handled to its end.
    ASSERT_TRUE(sim_.Terminate());
    EXPECT_EQ(ReadLines(log), (std::vector<std::string>{"SOUR:FREQ?", "SOUR:FREQ?", "SYST:ERR?"}));
}

// The command log holds one line per message, with what is not printable
// written as \xHH (a backslash doubled), and stops, saying so, at its bound.
TEST_F(RawFrontEnd, TheLogEscapesWhatIsNotPrintableAndStopsAtItsBound) {
    std::string log = TempPath("log");
    Start({"--log", log, "--log-max", "400"});
    RawClient client(sim_.Port());
    struct Case {
        std::string sent;
        std::string logged;
    } cases[] = {
        {"*CLS", "*CLS"},
        {"\x1b]0;owned\x07*CLS", "\\x1B]0;owned\\x07*CLS"},
        {"A\rB\tC\\D\x7f\xc3\xa9", "A\\x0DB\\x09C\\\\D\\x7F\\xC3\\xA9"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(client.Send(c.sent + "\n"));
        expected.push_back(c.logged);
    }
    ASSERT_TRUE(client.Query("*OPC?"));
    expected.push_back("*OPC?");
    EXPECT_EQ(ReadLines(log), expected);
    // Past the bound nothing more is written but the line that says so.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(client.Send("SOUR:FREQ 1000\n"));
    ASSERT_TRUE(client.Query("*OPC?"));
    std::vector<std::string> lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "kvx7720-sim: log stopped: it reached its bound of 400 bytes");
    size_t size = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        size += lines[i].size() + 1;
    EXPECT_LE(size, 400u);
    EXPECT_GT(size, 400u - 16);
}

TEST_F(RawFrontEnd, ConnectionsBeyondTheLimitAreClosed) {
    Start({"--max-clients", "2"});
    auto first = std::make_unique<RawClient>(sim_.Port());
    RawClient second(sim_.Port());
    ASSERT_TRUE(first->Query("*IDN?"));
    ASSERT_TRUE(second.Query("*IDN?"));
    RawClient third(sim_.Port());
    EXPECT_TRUE(third.WaitClosed());
    // Once a client has left, the next one is served.
    first.reset();
    // The server notices the close in its own time: try for a while, with
    // a pause between the attempts that it refuses.
    bool served = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!served && std::chrono::steady_clock::now() < deadline) {
        RawClient next(sim_.Port());
        served = next.Query("*IDN?", 2s).has_value();
        if (!served)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(RawFrontEnd, OversizeMessageIsDiscardedWithAnError) {
    std::string log = TempPath("log");
    Start({"--max-message", "4096", "--log", log});
    RawClient client(sim_.Port());
    // At the bound the message is served; one byte more and it is not.
    std::string atBound = "*IDN?" + std::string(4096 - 5, ' ');
    EXPECT_EQ(client.Query(atBound).value_or("").rfind(kIdentityPrefix, 0), 0u);
    EXPECT_TRUE(client.Send("SOUR:FREQ 1000" + std::string(4096, ' ') + "\n"));
    auto error = client.Query("SYST:ERR?");
    EXPECT_EQ(LeadingNumber(error), -223.0) << error.value_or("no answer");
    // A client streaming without a line feed does not make the server grow.
    long rssBefore = ResidentKilobytes(sim_.Pid());
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(client.Send(chunk));
    ASSERT_TRUE(client.Send("\n")); // ends the long one, which gets no answer
    EXPECT_EQ(LeadingNumber(client.Query("SYST:ERR?")), -223.0);
    long rssAfter = ResidentKilobytes(sim_.Pid());
    EXPECT_LT(rssAfter - rssBefore, 16 * 1024) << rssBefore << " kB -> " << rssAfter << " kB";
    EXPECT_EQ(client.Query("*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    for (const std::string& line : ReadLines(log))
        EXPECT_LT(line.size(), 4097u);
}

TEST_F(RawFrontEnd, ReplyDelayHoldsEachResponse) {
    Start({"--reply-delay-ms", "300"});
    RawClient client(sim_.Port());
    auto start = std::chrono::steady_clock::now();
    auto answer = client.Query("*IDN?");
    EXPECT_TRUE(answer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(RawFrontEnd, HungQueriesGetNoAnswerButCommandsStillWork) {
    std::string log = TempPath("log");
    Start({"--hang-queries", "--log", log});
    RawClient client(sim_.Port());
    EXPECT_FALSE(client.Query("*IDN?", 300ms));
    ASSERT_TRUE(client.Send("SOUR:FREQ 4321\n"));
    // The engine's SIM command ends the fault; queries are answered again.
    ASSERT_TRUE(client.Send("SIM:HANG 0\n"));
    EXPECT_EQ(LeadingNumber(client.Query("SOUR:FREQ?")), 4321.0);
    EXPECT_EQ(ReadLines(log),
              (std::vector<std::string>{"*IDN?", "SOUR:FREQ 4321", "SIM:HANG 0", "SOUR:FREQ?"}));
}

TEST_F(RawFrontEnd, DropsEachConnectionAfterNMessages) {
    Start({"--drop-after", "2"});
    for (int connection = 0; connection < 2; ++connection) {
        RawClient client(sim_.Port());
        EXPECT_TRUE(client.Send("*CLS\n"));
        EXPECT_TRUE(client.Query("*IDN?")) << connection;
        EXPECT_FALSE(client.Query("*IDN?")) << connection;
        EXPECT_TRUE(client.WaitClosed()) << connection;
    }
}

TEST_F(RawFrontEnd, DropSetAtRunTimeCountsFromThatMoment) {
    Start();
    RawClient setter(sim_.Port()), other(sim_.Port());
    ASSERT_TRUE(other.Query("*IDN?"));
    ASSERT_TRUE(setter.Send("SIM:DROP 1\n"));
    EXPECT_TRUE(setter.Query("*IDN?"));
    EXPECT_FALSE(setter.Query("*IDN?"));
    // A connection open before the change also gets one more message.
    EXPECT_TRUE(other.Query("*IDN?"));
    EXPECT_FALSE(other.Query("*IDN?"));
    // Switched off again, the fault drops nothing more.
    RawClient resetter(sim_.Port());
    ASSERT_TRUE(resetter.Send("SIM:DROP -1\n"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(resetter.Query("*IDN?")) << i;
}

TEST_F(RawFrontEnd, CompanionProbeUnansweredWithoutTheCompanion) {
    struct Case {
        std::vector<std::string> options;
        bool answered;
    };
    for (const Case& c : {Case{{}, true}, Case{{"--no-companion"}, false}}) {
        SimProcess sim;
        std::vector<std::string> args = {"--port", "0", "--no-rpcbind"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(sim.Start(kvxtest::SimulatorPath(), args)) << sim.Error();
        RawClient client(sim.Port());
        EXPECT_EQ(client.Query("OUTP2:STAT:ACT?", 500ms).has_value(), c.answered);
        // The generator itself still answers on the same connection.
        EXPECT_EQ(client.Query("*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    }
}

TEST_F(RawFrontEnd, QueuesErrorsGivenAtStart) {
    Start({"--error", "-222,Data out of range", "--error=-350,Queue overflow"});
    RawClient client(sim_.Port());
    auto first = client.Query("SYST:ERR?");
    auto second = client.Query("SYST:ERR?");
    EXPECT_EQ(LeadingNumber(first), -222.0);
    EXPECT_NE(first.value_or("").find("Data out of range"), std::string::npos);
    EXPECT_EQ(LeadingNumber(second), -350.0);
    EXPECT_EQ(LeadingNumber(client.Query("SYST:ERR?")), 0.0);
}

TEST_F(RawFrontEnd, SigtermEndsItCleanly) {
    std::string log = TempPath("log");
    Start({"--log", log});
    RawClient idle(sim_.Port());
    RawClient midMessage(sim_.Port());
    ASSERT_TRUE(midMessage.Query("*IDN?"));
    ASSERT_TRUE(midMessage.Send("SOUR:FREQ 1"));
    auto status = sim_.Terminate(5s);
    ASSERT_TRUE(status) << "did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_EQ(ReadLines(log), std::vector<std::string>{"*IDN?"});
}

TEST(SimCommandLine, ListensOnTheAddressGiven) {
    struct Case {
        std::vector<std::string> listen;
        bool on1, on2; // reachable on 127.0.0.1, on 127.0.0.2
    };
    // Loopback addresses only: tests never listen beyond this machine.
    for (const Case& c : {Case{{}, true, false}, Case{{"--listen", "127.0.0.2"}, false, true}}) {
        SimProcess sim;
        std::vector<std::string> args = {"--port", "0", "--no-rpcbind"};
        args.insert(args.end(), c.listen.begin(), c.listen.end());
        ASSERT_TRUE(sim.Start(kvxtest::SimulatorPath(), args)) << sim.Error();
        for (const auto& [address, expected] :
             {std::pair{"127.0.0.1", c.on1}, {"127.0.0.2", c.on2}}) {
            kvxsim::UniqueFd fd =
                kvxsim::ConnectTcp(*kvxsim::ParseIpv4(address), uint16_t(sim.Port()));
            EXPECT_EQ(fd.Valid(), expected) << address;
        }
    }
}

TEST(SimCommandLine, RejectsBadOptionsAndBusyPorts) {
    SimProcess first;
    ASSERT_TRUE(first.Start(kvxtest::SimulatorPath(), {"--port", "0", "--no-rpcbind"}))
        << first.Error();
    std::string busy = std::to_string(first.Port());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--port", "abc"}, 2},
        {{"--port", "70000"}, 2},
        {{"--listen", "999.1.1.1"}, 2},
        {{"--error", "no comma"}, 2},
        {{"--error", "0,No error"}, 2},
        {{"--reply-delay-ms"}, 2},
        {{"--delay-header", "SOUR:FREQ:BOGUS?:100"}, 2},
        {{"--delay-header", "SOUR:FREQ:STAR?"}, 2},
        {{"--delay-header", "*IDN?:-5"}, 2},
        {{"--connection-timeout-ms", "0"}, 2},
        {{"--bogus"}, 2},
        {{"--port", busy, "--no-rpcbind"}, 1},
        {{"--port", "0", "--no-rpcbind", "--log", "/nonexistent/dir/log"}, 1},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kvxtest::SimulatorPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramResult result = RunProgram(argv, 10s);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << ": " << result.output;
    }
}

} // namespace
