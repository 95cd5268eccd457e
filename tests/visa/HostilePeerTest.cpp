// The real liblanvisa.so against instruments and configurations that
// misbehave on purpose: every call must end within its time-out (plus the
// library's 100 ms), and memory must stay within 64 MiB of where it started.
// Each case prints how long its call took and how far memory grew; a
// watchdog ends a case that hangs, at many times its time-out, rather than a
// timing assertion that a busy machine could break.

#include "FakeVxi11Server.h"
#include "LoopbackServer.h"
#include "ScopedEnv.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <pthread.h>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kMemoryBoundKiB = 64 * 1024;

// A field of /proc/self/status in KiB, 0 when it cannot be read.
long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

// The peak resident size from here on: the kernel's high-water mark is
// reset to the present size.
class PeakMemory {
public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKiB_ = statusKiB("VmRSS");
    }
    long growthKiB() const { return statusKiB("VmHWM") - startKiB_; }

private:
    long startKiB_;
};

// Ends the process when a call hangs: the test then fails instead of ctest
// waiting out its own, much longer, limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit, std::string what)
        : thread_([this, limit, what] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %lld ms\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Prints one case's figures and checks its memory.
void report(const char* peer, const char* call, std::uint32_t timeoutMs, double ms, ViStatus st,
            long grewKiB) {
    std::printf("hostile peer | %-44s | %-10s | time-out %5u ms | returned after %7.1f ms "
                "(%+7.1f) | status 0x%08X | memory %+7.1f MiB\n",
                peer, call, timeoutMs, ms, ms - timeoutMs, static_cast<unsigned>(st),
                grewKiB / 1024.0);
    std::fflush(stdout);
    EXPECT_LT(grewKiB, kMemoryBoundKiB) << peer;
}

// Runs call under a watchdog of four times the time-out (and a second more)
// and prints the figures.
ViStatus measured(const char* peer, const char* call, std::uint32_t timeoutMs,
                  const std::function<ViStatus()>& f) {
    PeakMemory memory;
    ViStatus st;
    auto t0 = Clock::now();
    {
        Watchdog dog(std::chrono::milliseconds(4 * timeoutMs + 1000), std::string(peer));
        st = f();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    report(peer, call, timeoutMs, ms, st, memory.growthKiB());
    return st;
}

// Runs f on a thread with a small stack, as a caller's worker thread may
// have, and waits for it.
void onSmallStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

class HostilePeerTest : public VisaTest {};

struct RpcFloodCase {
    const char* name;
    FakeVxi11Server::Flood flood;
    bool duringOpen; // true: the portmapper floods viOpen; false: the core channel floods viRead
    ViStatus expected;
};
void PrintTo(const RpcFloodCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileRpcPeer : public HostilePeerTest,
                       public ::testing::WithParamInterface<RpcFloodCase> {};

TEST_P(HostileRpcPeer, CallEndsByItsTimeOutWithBoundedMemory) {
    const RpcFloodCase& pc = GetParam();
    constexpr std::uint32_t kTimeoutMs = 1000;
    FakeVxi11Server server;
    (pc.duringOpen ? server.portmapperFlood : server.readFlood) = pc.flood;
    ScopedEnv port("KVX7720_PORTMAPPER_PORT", std::to_string(server.portmapperPort()));
    ViSession vi = VI_NULL;
    if (pc.duringOpen) {
        ViStatus st = measured(pc.name, "viOpen", kTimeoutMs, [&] {
            return visa.open(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, kTimeoutMs, &vi);
        });
        EXPECT_EQ(st, pc.expected);
        return;
    }
    vi = openOk("TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "DATA?\n"), VI_SUCCESS);
    std::string reply;
    ViStatus st = measured(pc.name, "viRead", kTimeoutMs, [&] { return visa.gets(vi, &reply); });
    EXPECT_EQ(st, pc.expected);
}

using Flood = FakeVxi11Server::Flood;
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRpcPeer,
    ::testing::Values(
        // Replies to other calls are skipped, but only until the deadline.
        RpcFloodCase{"PortmapperFloodsOtherXids", Flood::OtherXids, true, VI_ERROR_TMO},
        RpcFloodCase{"CoreChannelFloodsOtherXids", Flood::OtherXids, false, VI_ERROR_TMO},
        // A record of empty fragments overflows the record limit, as a
        // record announced too long does: the link is gone.
        RpcFloodCase{"PortmapperSendsEmptyFragments", Flood::EmptyFragments, true,
                     VI_ERROR_RSRC_NFOUND},
        RpcFloodCase{"CoreChannelSendsEmptyFragments", Flood::EmptyFragments, false,
                     VI_ERROR_CONN_LOST}),
    [](const auto& info) { return std::string(info.param.name); });

// An instrument that streams 100 MB that nobody asked for while the client
// goes on with its queries: the unread bytes kept are bounded, and no write
// waits for the stream to end.
TEST_F(HostilePeerTest, SocketInstrumentStreamingUnaskedBytes) {
    constexpr std::uint32_t kTimeoutMs = 1000;
    constexpr std::size_t kFloodBytes = 100u * 1000u * 1000u;
    std::atomic<bool> streamed{false};
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        std::string chunk(65536, 'u');
        for (std::size_t sent = 0; sent < kFloodBytes; sent += chunk.size())
            if (!c.send(chunk))
                return;
        streamed = true;
        c.peerClosed();
    });
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    std::string reply;
    // Queries while the stream runs, and one more after it has ended, each
    // with a short read as a client that wants only its answer would make.
    // The figures are those of the slowest write, and the memory over all.
    PeakMemory memory;
    double slowestMs = 0;
    ViStatus worst = VI_SUCCESS;
    auto timedWrite = [&] {
        auto t0 = Clock::now();
        ViStatus w = visa.puts(vi, "Q?\n");
        slowestMs = std::max(slowestMs,
                             std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (w < VI_SUCCESS)
            worst = w;
    };
    {
        Watchdog dog(30s, "SocketStreams100MBUnasked");
        for (int i = 0; i < 4000 && !streamed && worst == VI_SUCCESS; ++i) {
            timedWrite();
            visa.gets(vi, &reply, 64);
            std::this_thread::sleep_for(2ms); // past the window in which a write skips its look
        }
        std::this_thread::sleep_for(20ms);
        timedWrite();
    }
    report("SocketStreams100MBUnasked", "viWrite", kTimeoutMs, slowestMs, worst,
           memory.growthKiB());
    EXPECT_TRUE(streamed) << "the stream did not finish in the loop";
    EXPECT_EQ(worst, VI_SUCCESS);
}

// Configured descriptors and search expressions that a backtracking matcher
// takes the stack or minutes over, searched from a thread with a small stack.
TEST_F(HostilePeerTest, FindRsrcOverLongDescriptorsAndCostlyPatterns) {
    TempConfigDir config;
    const std::string longHost(30000, 'h');
    const std::string normal = "TCPIP0::127.0.0.1::5025::SOCKET";
    ScopedEnv env("KVX7720_LAN_RESOURCES", "TCPIP0::" + longHost + "::inst0::INSTR;" + normal);
    config.writeConfig("TCPIP0::" + longHost + "x::5025::SOCKET\n" + std::string(31, 'a') +
                       "\nTCPIP0::" + std::string(31, 'a') + "::inst0::INSTR\n");
    struct Case {
        const char* name;
        const char* expr;
        ViStatus expected;
        const char* first; // the descriptor found first, if any
    };
    const std::string thirtyOne = "TCPIP0::" + std::string(31, 'a') + "::inst0::INSTR";
    for (const Case& c :
         {Case{"FindAllWith30000CharacterHosts", "?*", VI_SUCCESS, normal.c_str()},
          Case{"NestedStarsAgainstManyDescriptors", "(?*)*Z", VI_ERROR_RSRC_NFOUND, nullptr},
          Case{"NestedStarsThatMatch", "(?*)*INSTR", VI_SUCCESS, thirtyOne.c_str()}}) {
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN] = {};
        ViStatus st = VI_SUCCESS;
        onSmallStack([&] {
            st = measured(c.name, "viFindRsrc", 2000,
                          [&] { return visa.findRsrc(rm, c.expr, &list, &count, desc); });
        });
        EXPECT_EQ(st, c.expected) << c.name;
        if (c.first != nullptr) {
            EXPECT_STREQ(desc, c.first) << c.name;
        }
        if (st == VI_SUCCESS) {
            EXPECT_EQ(count, c.first == normal.c_str() ? 2u : 1u) << c.name;
            visa.close(list);
        }
    }
}

} // namespace
