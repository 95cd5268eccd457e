// Runs that use the system's rpcbind on port 111: the simulator registers
// there, and the peers find it through it. They run one at a time (one
// registration per host) and are skipped when no rpcbind answers.
#include "sim/net/PeerScenarios.h"
#include "sim/net/RunProgram.h"
#include "sim/net/SimTestUtil.h"
#include "sim/net/Vxi11Client.h"

#include "sim/net/PortmapperClient.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <sstream>

using namespace simtest;
using kvxtest::SimProcess;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kCore = 0x0607AF;

bool RpcbindRuns() {
    return RunProgram({"rpcinfo", "-p", "127.0.0.1"}, 10s).exitCode == 0;
}

// The core channel's port as rpcbind lists it (rpcinfo -p), or 0.
int RegisteredPort() {
    ProgramResult result = RunProgram({"rpcinfo", "-p", "127.0.0.1"}, 10s);
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string program, version, protocol;
        int port = 0;
        if (words >> program >> version >> protocol >> port && program == "395183" &&
            version == "1" && protocol == "tcp")
            return port;
    }
    return 0;
}

class Rpcbind : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RpcbindRuns())
            GTEST_SKIP() << "rpcbind does not run (tools/rpcbind-start starts it as root)";
    }
    void Start() {
        ASSERT_TRUE(sim_.Start(kvxtest::SimulatorPath(), {"--port", "0"})) << sim_.Error();
        ASSERT_EQ(RegisteredPort(), sim_.Port("vxi11-port"));
    }
    SimProcess sim_;
};

TEST_F(Rpcbind, RegistersAndSigtermUnregisters) {
    // A registration left by a simulator that was killed is taken over.
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    kvxsim::PortmapperClient rpcbind(loopback, 111, 2000);
    rpcbind.Unset(kCore, 1);
    ASSERT_EQ(rpcbind.Set(kCore, 1, 6, 9), true);
    Start();
    Vxi11Client client(RegisteredPort());
    CreateLinkResult link = client.CreateLink();
    ASSERT_EQ(link.error, 0);
    EXPECT_EQ(client.Query(link.lid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    auto status = sim_.Terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(RegisteredPort(), 0);
}

TEST_F(Rpcbind, PyvisaOverTcpipInstr) {
    Start();
    ExpectPyvisaScenario("TCPIP0::127.0.0.1::INSTR");
}

TEST_F(Rpcbind, LxiOverVxi11) {
    Start();
    ExpectLxiScenario({});
}

} // namespace
