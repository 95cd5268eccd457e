// Clients that try to exhaust the simulator or starve the others: a message
// that asks for an endless response, a stream of empty record fragments,
// connections that never say anything or never end their message, a client
// that takes every link, a lock waiter that leaves, and a connection that
// uses another's link. Each runs against the real kvx7720-sim process.
#include <cstdlib>
#include "sim/net/NetSocket.h"
#include "sim/net/OncRpc.h"
#include "sim/net/RawClient.h"
#include "sim/net/SimTestUtil.h"
#include "sim/net/Vxi11Client.h"
#include "sim/net/XdrWriter.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace simtest;
using kvxtest::SimProcess;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kCore = 0x0607AF;
constexpr uint32_t kPortmapper = 100000;
constexpr int32_t kInvalidLink = 4, kOutOfResources = 9;
constexpr long kMemoryBoundKb = 64 * 1024;

class HostilePeer : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory in quarantine, which would count
        // as the simulator's own growth: a small quarantine keeps the memory
        // figures about the simulator.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS",
                 (std::string(asan ? asan : "") + ":quarantine_size_mb=4").c_str(), 1);
#endif
        std::vector<std::string> args = {"--port", "0", "--portmapper", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim_.Start(kvxtest::SimulatorPath(), args)) << sim_.Error();
        core_ = sim_.Port("vxi11-port");
    }
    bool IdentityAnswered(std::chrono::milliseconds within = 5s) {
        RawClient client(sim_.Port());
        return client.Query("*IDN?", within).value_or("").rfind(kIdentityPrefix, 0) == 0;
    }
    SimProcess sim_;
    int core_ = 0;
};

kvxsim::UniqueFd Connect(int port) {
    kvxsim::UniqueFd fd = kvxsim::ConnectTcp(*kvxsim::ParseIpv4("127.0.0.1"), uint16_t(port));
    timeval tv{5, 0}; // no send in these tests waits longer
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

// True when the server ends the connection within timeout (whatever it
// sends before that is read and dropped).
bool ClosedWithin(int fd, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

std::string Null(uint32_t program, uint32_t version) {
    return kvxsim::EncodeRpcCall(7, program, version, 0, {});
}

TEST_F(HostilePeer, AnEndlessResponseIsCutAtTheBoundAndStarvesNoOne) {
    Start();
    RawClient hostile(sim_.Port());
    // 256 log entries of 256 characters: each SIM:LOG? answers 66 KB, and
    // 8000 of them in one 80 KB message would be 530 MB.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(hostile.Send("*CLS" + std::string(252, ' ') + "\n"));
    std::string message = "SIM:LOG?";
    for (int i = 1; i < 8000; ++i)
        message += ";:SIM:LOG?";
    long before = ResidentKilobytes(sim_.Pid());
    // The hostile client does not read; everyone else is still served.
    ASSERT_TRUE(hostile.Send(message + "\n"));
    EXPECT_TRUE(IdentityAnswered());
    long after = ResidentKilobytes(sim_.Pid());
    EXPECT_LT(after - before, kMemoryBoundKb) << before << " kB -> " << after << " kB";
    auto reply = hostile.ReadLine(20s);
    ASSERT_TRUE(reply);
    EXPECT_LE(reply->size(), size_t{8} << 20);
    EXPECT_GT(reply->size(), size_t{7} << 20);
    EXPECT_EQ(LeadingNumber(hostile.Query("SYST:ERR?")), -225.0);
}

TEST_F(HostilePeer, MaxMessageLiftsTheWholeMessageBound) {
    // A full segment of 1.3 MB, taken whole once --max-message allows it.
    Start({"--max-message", "2000000"});
    std::string upload = "SOUR:LIST:SEGM:SEL BIG;VOLT 0.12";
    for (int i = 1; i < 262144; ++i)
        upload += ",0.12";
    RawClient client(sim_.Port());
    ASSERT_TRUE(client.Send(upload + "\n"));
    EXPECT_EQ(client.Query("SYST:ERR?", 20s), "0,\"No error\"");
    EXPECT_EQ(client.Query("SOUR:LIST:SEGM:SEL BIG;VOLT:POIN?"), "262144");
    // Its points come back as one response over VXI-11 too.
    Vxi11Client vxi(core_);
    int32_t lid = vxi.CreateLink().lid;
    auto points = vxi.Query(lid, "SOUR:LIST:SEGM:VOLT?");
    EXPECT_EQ(points.value_or("").size(), 262144u * 17 - 1);
}

TEST_F(HostilePeer, EmptyRecordFragmentsEndTheConnectionWithoutGrowth) {
    Start();
    kvxsim::UniqueFd fd = Connect(core_);
    ASSERT_TRUE(fd.Valid());
    long before = ResidentKilobytes(sim_.Pid());
    // Marks of empty fragments that are never the last, 64 KiB at a time, up
    // to 64 MiB: the record bound is reached long before.
    const std::string chunk(64 * 1024, '\0');
    bool sendFailed = false;
    for (int i = 0; i < 1024 && !sendFailed; ++i)
        sendFailed = ::send(fd.Get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0;
    EXPECT_TRUE(sendFailed) << "64 MiB of empty fragments were taken";
    EXPECT_TRUE(ClosedWithin(fd.Get(), 5s));
    long after = ResidentKilobytes(sim_.Pid());
    EXPECT_LT(after - before, kMemoryBoundKb) << before << " kB -> " << after << " kB";
    Vxi11Client client(core_);
    EXPECT_EQ(client.CreateLink().error, 0);
}

TEST_F(HostilePeer, SilentAndUnfinishedConnectionsTimeOutFinishedOnesStay) {
    Start({"--connection-timeout-ms", "300"});
    const int raw = sim_.Port(), portmapper = sim_.Port("portmapper-port");
    const int abort = static_cast<int>(Vxi11Client(core_).CreateLink().abortPort);
    const std::string rpc = Null(kPortmapper, 2);
    std::string half = rpc;
    half.resize(half.size() - 4);
    // The unfinished record: its mark promises more than comes.
    std::string partialRecord = std::string("\x80\0\0", 3) + char(rpc.size()) + half;
    struct Case {
        const char* name;
        int port;
        std::string bytes; // sent first; then the connection says nothing
        bool closed;
    };
    const Case cases[] = {
        {"raw, silent", raw, "", true},
        {"raw, partial message", raw, "*IDN", true},
        {"raw, finished", raw, "*CLS\n", false},
        {"core, silent", core_, "", true},
        {"core, partial record", core_, partialRecord, true},
        {"portmapper, silent", portmapper, "", true},
        {"portmapper, partial record", portmapper, partialRecord, true},
        // Clients open the abort channel ahead and keep it silent until needed.
        {"abort, silent", abort, "", false},
        {"abort, partial record", abort, partialRecord, true},
    };
    for (const Case& c : cases) {
        kvxsim::UniqueFd fd = Connect(c.port);
        ASSERT_TRUE(fd.Valid()) << c.name;
        ASSERT_TRUE(kvxsim::SendAll(fd.Get(), c.bytes)) << c.name;
        EXPECT_EQ(ClosedWithin(fd.Get(), c.closed ? 5000ms : 1000ms), c.closed) << c.name;
    }
    // RPC clients that finished their calls stay, however long they idle;
    // so does a link between messages, but not one that stops mid-message.
    RpcConnection pm(portmapper);
    ASSERT_TRUE(pm.Call(kPortmapper, 2, 0, {}));
    Vxi11Client idle(core_), unfinished(core_);
    int32_t idleLid = idle.CreateLink().lid;
    int32_t unfinishedLid = unfinished.CreateLink().lid;
    EXPECT_EQ(unfinished.Write(unfinishedLid, "SOUR:FREQ 12", 0).first, 0);
    EXPECT_TRUE(ClosedWithin(unfinished.Rpc().Fd(), 5s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(pm.Call(kPortmapper, 2, 0, {}));
    EXPECT_EQ(idle.Query(idleLid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
}

TEST_F(HostilePeer, IdleConnectionsToOnePortLockOutNoOtherPort) {
    Start({"--max-clients", "2"});
    RpcConnection first(sim_.Port("portmapper-port")), second(sim_.Port("portmapper-port"));
    ASSERT_TRUE(first.Call(kPortmapper, 2, 0, {}));
    ASSERT_TRUE(second.Call(kPortmapper, 2, 0, {}));
    kvxsim::UniqueFd third = Connect(sim_.Port("portmapper-port"));
    EXPECT_TRUE(ClosedWithin(third.Get(), 5s));
    EXPECT_TRUE(IdentityAnswered());
    Vxi11Client client(core_);
    EXPECT_EQ(client.CreateLink().error, 0);
}

TEST_F(HostilePeer, OneConnectionCannotTakeEveryLink) {
    Start();
    Vxi11Client greedy(core_);
    int taken = 0;
    while (taken < 64 && greedy.CreateLink().error == 0)
        ++taken;
    EXPECT_EQ(taken, 16);
    EXPECT_EQ(greedy.CreateLink().error, kOutOfResources);
    Vxi11Client other(core_);
    CreateLinkResult link = other.CreateLink();
    EXPECT_EQ(link.error, 0);
    EXPECT_EQ(other.Query(link.lid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
}

TEST_F(HostilePeer, ALockWaiterEndsWhenItsConnectionCloses) {
    // Two core connections at most: the third gets in only once the waiter
    // has gone.
    Start({"--max-clients", "2"});
    Vxi11Client holder(core_);
    int32_t held = holder.CreateLink("inst0", true, 0).lid;
    {
        Vxi11Client waiter(core_);
        int32_t lid = waiter.CreateLink().lid;
        kvxsim::XdrWriter args;
        args.I32(lid);
        args.I32(kFlagWaitLock);
        args.U32(3600000); // an hour
        ASSERT_TRUE(kvxsim::WriteRecord(waiter.Rpc().Fd(),
                                        kvxsim::EncodeRpcCall(9, kCore, 1, 18, args.Take())));
        std::this_thread::sleep_for(100ms); // the call is in the wait
    }
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        Vxi11Client next(core_);
        served = next.CreateLink().error == 0;
        if (!served)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(holder.Unlock(held), 0);
}

TEST_F(HostilePeer, ALinkIsUsableOnlyFromItsOwnConnection) {
    Start();
    Vxi11Client owner(core_), other(core_);
    CreateLinkResult link = owner.CreateLink();
    ASSERT_EQ(link.error, 0);
    ASSERT_EQ(owner.Lock(link.lid), 0);
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"write", [&] { return other.Write(link.lid, "*RST").first; }},
        {"read", [&] { return other.Read(link.lid, 4096, 100).error; }},
        {"readstb", [&] { return other.ReadStb(link.lid).first; }},
        {"clear", [&] { return other.Clear(link.lid); }},
        {"lock", [&] { return other.Lock(link.lid); }},
        {"unlock", [&] { return other.Unlock(link.lid); }},
        {"destroy", [&] { return other.DestroyLink(link.lid); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), kInvalidLink) << name;
    // The abort channel names its link from any connection, as VXI-11 says.
    EXPECT_EQ(DeviceAbort(static_cast<int>(link.abortPort), link.lid), 0);
    EXPECT_EQ(owner.Query(link.lid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    EXPECT_EQ(owner.Unlock(link.lid), 0);
    EXPECT_EQ(owner.DestroyLink(link.lid), 0);
}

TEST_F(HostilePeer, OneHeadersDelayHoldsOnlyItsResponses) {
    Start({"--delay-header", "SOUR:FREQ:STAR?:3000"});
    RawClient client(sim_.Port());
    // Well within the other header's delay: *IDN? is not held.
    EXPECT_TRUE(client.Query("*IDN?", 2500ms));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.Query("FREQ:STAR?", 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
}

} // namespace
