// The real liblanvisa.so against the real kvx7720-sim: TCPIP INSTR found
// through the simulator's own portmapper, and TCPIP SOCKET on its raw port.

#include "ScopedEnv.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"
#include "support/SimProcess.h"

#include <chrono>
#include <csignal>
#include <string>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Room for a busy machine's scheduling on top of a time-out; far below the
// fixed waits of a transport that ignores the caller's time-out.
constexpr long long kSchedulingSlackMs = 1500;

namespace {

long long msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class Vxi11SimTest : public VisaTest {
protected:
    void startSim(std::vector<std::string> extra = {}) {
        sim_ = std::make_unique<kvxtest::SimProcess>();
        ASSERT_TRUE(sim_->Start(kvxtest::SimulatorPath(), kvxtest::OwnPortmapperArgs(extra)))
            << sim_->Error();
        ASSERT_GT(sim_->Port("portmapper-port"), 0) << "kvx7720-sim printed no portmapper port";
        port_ = std::make_unique<ScopedEnv>("KVX7720_PORTMAPPER_PORT",
                                            std::to_string(sim_->Port("portmapper-port")));
    }
    void TearDown() override {
        VisaTest::TearDown(); // closes the sessions while the simulator still runs
        port_.reset();
        sim_.reset();
    }

    std::string query(ViSession vi, const std::string& q) {
        std::string reply;
        EXPECT_EQ(visa.puts(vi, q), VI_SUCCESS);
        EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
        return reply;
    }

    TempConfigDir config_;
    std::unique_ptr<kvxtest::SimProcess> sim_;
    std::unique_ptr<ScopedEnv> port_;
};

TEST_F(Vxi11SimTest, OpenQueryAndTheInstrOperations) {
    startSim();
    for (const char* name : {"TCPIP0::127.0.0.1::INSTR", "TCPIP::127.0.0.1::inst0::INSTR",
                             "tcpip0::127.0.0.1::INST1"}) {
        SCOPED_TRACE(name);
        ViSession vi = openOk(name);
        EXPECT_EQ(query(vi, "*IDN?\n").rfind("ZORVANTIX,Q7720,", 0), 0u);
        ViUInt16 stb = 0xFFFF;
        EXPECT_EQ(visa.readSTB(vi, &stb), VI_SUCCESS);
        EXPECT_LE(stb, 0xFF);
        EXPECT_EQ(visa.clear(vi), VI_SUCCESS);
        EXPECT_EQ(query(vi, "*IDN?").rfind("ZORVANTIX,Q7720,", 0), 0u);
        ViUInt16 intf = 0;
        EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
        EXPECT_EQ(intf, VI_INTF_TCPIP);
        EXPECT_EQ(visa.close(vi), VI_SUCCESS);
    }
}

TEST_F(Vxi11SimTest, ShortReadsReturnTheRestNext) {
    startSim();
    ViSession vi = openOk("TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(visa.puts(vi, "*IDN?\n"), VI_SUCCESS);
    std::string head, rest;
    EXPECT_EQ(visa.gets(vi, &head, 9), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(head, "ZORVANTIX");
    EXPECT_EQ(visa.gets(vi, &rest), VI_SUCCESS);
    EXPECT_EQ(rest.rfind(",Q7720,", 0), 0u);
    // With the term character enabled the device stops there.
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(visa.gets(vi, &head), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(head, "ZORVANTIX,");
}

// Time-outs, whether the device reports its own io_timeout (hanging queries)
// or does not answer at all (stopped process).
struct TimeoutCase {
    const char* name;
    bool stopProcess;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class Vxi11SimTimeout : public Vxi11SimTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(Vxi11SimTimeout, TimeOutEndsTheWait) {
    if (GetParam().stopProcess)
        startSim();
    else
        startSim({"--hang-queries"});
    if (HasFatalFailure())
        return;
    ViSession vi = openOk("TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    if (GetParam().stopProcess)
        sim_->Pause();
    auto t0 = Clock::now();
    ViStatus st = visa.puts(vi, "*IDN?\n");
    if (st == VI_SUCCESS) {
        std::string reply;
        st = visa.gets(vi, &reply);
    }
    long long ms = msSince(t0);
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_GE(ms, 299);
    EXPECT_LT(ms, 300 + kSchedulingSlackMs);
    if (GetParam().stopProcess) {
        // Once the device runs again the session carries on.
        sim_->Resume();
        ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
        EXPECT_EQ(query(vi, "*IDN?\n").rfind("ZORVANTIX,Q7720,", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Vxi11SimTimeout,
                         ::testing::Values(TimeoutCase{"DeviceTimesOut", false},
                                           TimeoutCase{"DeviceStopped", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Vxi11SimTest, OpenFailuresAreErrorsNeverSuccess) {
    startSim();
    struct Case {
        const char* name;
        ViStatus expected;
    };
    for (const Case& c : {Case{"TCPIP0::127.0.0.1::gpib0,5::INSTR", VI_ERROR_RSRC_NFOUND},
                          Case{"TCPIP0::127.0.0.1::scope7::INSTR", VI_ERROR_RSRC_NFOUND}}) {
        ViSession vi = 777;
        EXPECT_EQ(visa.open(rm, c.name, VI_NO_LOCK, 0, &vi), c.expected) << c.name;
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
    }
    // No portmapper where the configuration points.
    ScopedEnv nowhere("KVX7720_PORTMAPPER_PORT", std::to_string(sim_->Port("port")));
    ViSession vi = 777;
    EXPECT_LT(visa.open(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 500, &vi), VI_SUCCESS);
    EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
}

// Where the portmapper port comes from: the environment ahead of the file.
struct PortCase {
    const char* name;
    bool fileGood;
    std::optional<bool> envGood; // nullopt: variable unset
    bool opens;
};
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class Vxi11SimPortmapperPort : public Vxi11SimTest,
                               public ::testing::WithParamInterface<PortCase> {};

TEST_P(Vxi11SimPortmapperPort, EnvironmentOverridesTheFile) {
    startSim();
    const PortCase& pc = GetParam();
    std::string good = std::to_string(sim_->Port("portmapper-port"));
    std::string bad = std::to_string(sim_->Port("port"));
    config_.writeConfig("# test instruments\nportmapper-port = " + (pc.fileGood ? good : bad) +
                        "\n");
    std::optional<std::string> env;
    if (pc.envGood)
        env = *pc.envGood ? good : bad;
    ScopedEnv e("KVX7720_PORTMAPPER_PORT", env);
    ViSession vi = VI_NULL;
    ViStatus st = visa.open(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 500, &vi);
    EXPECT_EQ(st == VI_SUCCESS, pc.opens) << std::hex << st;
}

INSTANTIATE_TEST_SUITE_P(Cases, Vxi11SimPortmapperPort,
                         ::testing::Values(PortCase{"FileOnly", true, std::nullopt, true},
                                           PortCase{"EnvFixesBadFile", false, true, true},
                                           PortCase{"EnvWinsOverGoodFile", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Vxi11SimTest, KilledDeviceGivesConnectionLostAtOnce) {
    startSim();
    ViSession vi = openOk("TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    sim_->Kill();
    auto t0 = Clock::now();
    EXPECT_EQ(visa.puts(vi, "*IDN?\n"), VI_ERROR_CONN_LOST);
    std::string reply;
    EXPECT_EQ(visa.gets(vi, &reply), VI_ERROR_CONN_LOST);
    ViUInt16 stb = 0;
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_ERROR_CONN_LOST);
    EXPECT_EQ(visa.clear(vi), VI_ERROR_CONN_LOST);
    EXPECT_LT(msSince(t0), 5000);
    EXPECT_EQ(visa.close(vi), VI_SUCCESS);
}

// A stopped instrument misses the time-out of one query and answers it once
// it runs again. Over VXI-11 the late answer is recognised and skipped, and
// the next query gets its own answer; over SOCKET the late answer is the next
// thing read (the driver fences it off), and the next query's answer follows.
struct LateCase {
    const char* name;
    bool socket;
};
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class SimLateReply : public Vxi11SimTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(SimLateReply, NextQueryGetsItsOwnAnswer) {
    startSim();
    const bool socket = GetParam().socket;
    ViSession vi =
        openOk(socket ? "TCPIP0::127.0.0.1::" + std::to_string(sim_->Port("port")) + "::SOCKET"
                      : std::string("TCPIP0::127.0.0.1::inst0::INSTR"));
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    // Over SOCKET the query waits in the connection; over VXI-11 the device
    // has taken it and the read is what it cannot answer.
    if (socket)
        sim_->Pause();
    ASSERT_EQ(visa.puts(vi, "*IDN?\n"), VI_SUCCESS);
    if (!socket)
        sim_->Pause();
    std::string reply;
    ASSERT_EQ(visa.gets(vi, &reply), VI_ERROR_TMO);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    if (socket) {
        ASSERT_EQ(visa.puts(vi, "*OPC?\n"), VI_SUCCESS);
    }
    sim_->Resume();
    if (!socket) {
        ASSERT_EQ(visa.puts(vi, "*OPC?\n"), VI_SUCCESS);
    }
    if (socket) {
        EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
        EXPECT_EQ(reply.rfind("ZORVANTIX,Q7720,", 0), 0u) << reply;
    }
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "1\n");
    EXPECT_EQ(query(vi, "*IDN?\n").rfind("ZORVANTIX,Q7720,", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimLateReply,
                         ::testing::Values(LateCase{"Socket", true}, LateCase{"Instr", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
