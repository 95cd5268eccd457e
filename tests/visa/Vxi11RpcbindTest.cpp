// The default way to a VXI-11 device: the portmapper on port 111, here the
// system's rpcbind with the simulator registered. Skipped where no rpcbind
// runs (tools/rpcbind-start starts one); runs under the "rpcbind" resource
// lock, since rpcbind holds one registration per program.

#include "ScopedEnv.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"
#include "support/SimProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool rpcbindListens() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(111);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class Vxi11RpcbindTest : public VisaTest {};

TEST_F(Vxi11RpcbindTest, InstrIsFoundThroughPort111ByDefault) {
    if (!rpcbindListens())
        GTEST_SKIP() << "no rpcbind on 127.0.0.1:111";
    TempConfigDir config; // no portmapper-port in any file
    ScopedEnv noPort("KVX7720_PORTMAPPER_PORT", std::nullopt);
    // Without a portmapper of its own it registers with rpcbind on port 111.
    kvxtest::SimProcess sim;
    ASSERT_TRUE(sim.Start(kvxtest::SimulatorPath(), {"--port", "0"})) << sim.Error();
    ViSession vi = openOk("TCPIP0::127.0.0.1::inst0::INSTR");
    std::string reply;
    ASSERT_EQ(visa.puts(vi, "*IDN?\n"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply.rfind("ZORVANTIX,Q7720,", 0), 0u);
    EXPECT_EQ(visa.close(vi), VI_SUCCESS);
}

} // namespace
