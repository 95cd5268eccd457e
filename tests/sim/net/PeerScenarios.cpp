/*
 * Drives external client programs against a running simulator and judges them by exit code and
 * printed text. Both scenarios go through RunProgram, whose time limit keeps a stuck client from
 * hanging the test. The checks are non-fatal, so the later steps still run after one fails.
 */
#include "sim/net/PeerScenarios.h"

#include "sim/net/RunProgram.h"
#include "sim/net/SimTestUtil.h"

#include <gtest/gtest.h>

namespace simtest {

using namespace std::chrono_literals;

void ExpectPyvisaScenario(const std::string& resource) {
    ProgramResult result =
        RunProgram({"/usr/bin/python3", KVX_TEST_SOURCE_DIR "/peer_pyvisa.py", resource}, 60s);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ok"), std::string::npos) << result.output;
}

void ExpectLxiScenario(const std::vector<std::string>& transport) {
    // Each call is a new client process, so a value read back must have been kept by the simulator
    // between runs.
    auto lxi = [&](const std::string& command) {
        std::vector<std::string> argv = {"lxi", "scpi", "--address", "127.0.0.1"};
        argv.insert(argv.end(), transport.begin(), transport.end());
        argv.push_back(command);
        ProgramResult result = RunProgram(argv, 30s);
        EXPECT_EQ(result.exitCode, 0) << command << ": " << result.output;
        return result.output;
    };
    std::string idn = lxi("*IDN?");
    EXPECT_EQ(idn.rfind(kIdentityPrefix, 0), 0u) << idn;
    lxi("*CLS");
    lxi("SOUR:FREQ 4500");
    EXPECT_EQ(LeadingNumber(lxi("SOUR:FREQ?")), 4500.0);
    lxi("SOUR:FUNC TRI");
    EXPECT_EQ(lxi("SOUR:FUNC?").substr(0, 3), "TRI");
    // An empty queue here ties the -113 below to the bogus header.
    EXPECT_EQ(LeadingNumber(lxi("SYST:ERR?")), 0.0);
    lxi("BOGUS:HEADER 1");
    EXPECT_EQ(LeadingNumber(lxi("SYST:ERR?")), -113.0);
}

} // namespace simtest
