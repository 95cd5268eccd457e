// Clients written by others talk to the real kvx7720-sim over its raw
// socket: Debian's pyvisa with pyvisa-py, and lxi-tools' lxi command.
// (Their VXI-11 runs need rpcbind and live in RpcbindTest.cpp.)
#include "sim/net/PeerScenarios.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

using namespace simtest;
using kvxtest::SimProcess;

namespace {

class SocketPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(kvxtest::SimulatorPath(), {"--port", "0", "--no-rpcbind"}))
            << sim_.Error();
    }
    SimProcess sim_;
};

TEST_F(SocketPeer, PyvisaOverTcpipSocket) {
    ExpectPyvisaScenario("TCPIP0::127.0.0.1::" + std::to_string(sim_.Port()) + "::SOCKET");
}

TEST_F(SocketPeer, LxiRaw) {
    ExpectLxiScenario({"--port", std::to_string(sim_.Port()), "--raw"});
}

} // namespace
