// A query round trip through the driver and the VISA library, against the
// floor of a minimal C socket client measured in the same run, over SOCKET and
// over VXI-11 (the simulator's own portmapper). Also counts the messages that
// a set operation with error detection costs.
//
// Goals: SOCKET at most 1.15 times the floor, VXI-11 at most 2 times, and
// one message (one round trip) per checked set. A reply of about 1 MiB (a
// segment's points) through the driver, with error detection, takes at most
// 1.1 times the VISA library's own viWrite and viRead of it, over VXI-11 and
// over SOCKET. Each case's goal is its label. driver_query_bench measures the
// same against a fixed-reply server as well, pinned to one CPU and to two.
//
// The floor and the driver take turns inside one loop, and each reports the
// median of its round trips, so that other load on a shared machine weighs
// on both alike.
#include "tests/driver/DriverApi.h"
#include "tests/support/SimProcess.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* kQuery = "SOUR:FUNC?";

// The timed queries go to `sim`; the message count comes from `loggedSim`,
// whose log writing would slow every reply.
std::unique_ptr<kvxtest::SimProcess> sim;
std::unique_ptr<kvxtest::SimProcess> loggedSim;
std::string logPath;

// The floor: one write and a read to the line feed on a plain TCP socket.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    bool Query(const std::string& message) {
        if (write(fd_, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            return false;
        char buffer[256];
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            if (buffer[n - 1] == '\n')
                return true;
        }
    }

private:
    int fd_ = -1;
};

double Median(std::vector<double>& v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

ViSession Open(benchmark::State& state, const std::string& resource, bool detect) {
    const DriverApi& d = DriverApi::Get();
    ViSession vi = VI_NULL;
    ViStatus status = d.kvx7720_init(const_cast<char*>(resource.c_str()), 1, 0, &vi);
    if (status != VI_SUCCESS) {
        state.SkipWithError(("kvx7720_init failed: " + std::to_string(status)).c_str());
        return VI_NULL;
    }
    d.kvx7720_errorQueryDetect(vi, detect ? 1 : 0);
    return vi;
}

// The VISA library alone, as the driver loads it: the same query with
// viWrite and viRead on a session of its own.
struct VisaDirect {
    ViStatus (*viOpenDefaultRM)(ViPSession) = nullptr;
    ViStatus (*viOpen)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession) = nullptr;
    ViStatus (*viClose)(ViObject) = nullptr;
    ViStatus (*viSetAttribute)(ViObject, ViAttr, ViAttrState) = nullptr;
    ViStatus (*viWrite)(ViSession, ViConstBuf, ViUInt32, ViPUInt32) = nullptr;
    ViStatus (*viRead)(ViSession, ViPBuf, ViUInt32, ViPUInt32) = nullptr;

    static const VisaDirect& Get() {
        static VisaDirect v = [] {
            VisaDirect f;
            void* h = dlopen((std::string(KVX_BENCH_BUILD_DIR) + "/lib/liblanvisa.so").c_str(),
                             RTLD_NOW | RTLD_LOCAL);
            if (h == nullptr)
                return f;
            f.viOpenDefaultRM =
                reinterpret_cast<decltype(f.viOpenDefaultRM)>(dlsym(h, "viOpenDefaultRM"));
            f.viOpen = reinterpret_cast<decltype(f.viOpen)>(dlsym(h, "viOpen"));
            f.viClose = reinterpret_cast<decltype(f.viClose)>(dlsym(h, "viClose"));
            f.viSetAttribute =
                reinterpret_cast<decltype(f.viSetAttribute)>(dlsym(h, "viSetAttribute"));
            f.viWrite = reinterpret_cast<decltype(f.viWrite)>(dlsym(h, "viWrite"));
            f.viRead = reinterpret_cast<decltype(f.viRead)>(dlsym(h, "viRead"));
            return f;
        }();
        return v;
    }
};

// Alternates a raw round trip, a VISA round trip and a driver round trip of
// the same query.
void Interleaved(benchmark::State& state, const std::string& resource, bool detect) {
    const DriverApi& d = DriverApi::Get();
    const VisaDirect& visa = VisaDirect::Get();
    RawClient raw(sim->Port("port"));
    ViSession vi = Open(state, resource, detect);
    if (vi == VI_NULL)
        return;
    ViSession rm = VI_NULL, direct = VI_NULL;
    if (!raw.Ok() || visa.viOpen == nullptr || visa.viOpenDefaultRM(&rm) < VI_SUCCESS ||
        visa.viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &direct) < VI_SUCCESS) {
        state.SkipWithError("cannot connect to the simulator");
        d.kvx7720_close(vi);
        return;
    }
    visa.viSetAttribute(direct, VI_ATTR_TERMCHAR, '\n');
    visa.viSetAttribute(direct, VI_ATTR_TERMCHAR_EN, resource.ends_with("SOCKET"));
    const std::string message = std::string(kQuery) + "\n";
    std::vector<double> floorUs, visaUs, driverUs;
    char reply[64];
    ViByte visaReply[64];
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::duration t) {
        return std::chrono::duration<double, std::micro>(t).count();
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool rawOk = raw.Query(message);
        auto t1 = Clock::now();
        ViUInt32 n = 0;
        ViStatus visaStatus = visa.viWrite(direct, reinterpret_cast<const ViByte*>(message.data()),
                                           ViUInt32(message.size()), &n);
        if (visaStatus >= VI_SUCCESS)
            visaStatus = visa.viRead(direct, visaReply, sizeof visaReply, &n);
        auto t2 = Clock::now();
        ViStatus status = d.kvx7720_cmdString_Q(vi, const_cast<char*>(kQuery), sizeof reply, reply);
        auto t3 = Clock::now();
        if (!rawOk || visaStatus < VI_SUCCESS || status != VI_SUCCESS) {
            state.SkipWithError(("query failed: " + std::to_string(status)).c_str());
            break;
        }
        floorUs.push_back(us(t1 - t0));
        visaUs.push_back(us(t2 - t1));
        driverUs.push_back(us(t3 - t2));
    }
    double floor = Median(floorUs), visaAlone = Median(visaUs), driver = Median(driverUs);
    state.counters["floor_us"] = floor;
    state.counters["visa_us"] = visaAlone;
    state.counters["driver_us"] = driver;
    state.counters["ratio"] = floor > 0 ? driver / floor : 0;
    state.SetLabel(resource.ends_with("SOCKET") ? "goal ratio <= 1.15 x" : "goal ratio <= 2 x");
    visa.viClose(direct);
    d.kvx7720_close(vi);
}

void BM_QuerySocket(benchmark::State& state) {
    Interleaved(state, kvxtest::SocketResource(*sim), false);
}
void BM_QuerySocketChecked(benchmark::State& state) {
    Interleaved(state, kvxtest::SocketResource(*sim), true);
}
void BM_QueryVxi11(benchmark::State& state) {
    Interleaved(state, kvxtest::Vxi11Resource(*sim), false);
}
void BM_QueryVxi11Checked(benchmark::State& state) {
    Interleaved(state, kvxtest::Vxi11Resource(*sim), true);
}

// A set with error detection, taking turns with a plain query round trip on
// another session. Reports the time of each (set_per_query near 1 means one
// round trip), and the program messages the simulator received per set (its
// --log): the command and "*ESR?", both in one write.
void SetChecked(benchmark::State& state, const std::string& resource) {
    const DriverApi& d = DriverApi::Get();
    ViSession vi = Open(state, resource, true);
    ViSession plain = Open(state, resource, false);
    if (vi == VI_NULL || plain == VI_NULL)
        return;
    size_t before = kvxtest::ReadLines(logPath).size();
    int64_t sets = 0;
    std::vector<double> setUs, queryUs;
    char reply[64];
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::duration t) {
        return std::chrono::duration<double, std::micro>(t).count();
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        ViStatus status = d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 1.5, 1);
        auto t1 = Clock::now();
        ViStatus queryStatus =
            d.kvx7720_cmdString_Q(plain, const_cast<char*>(kQuery), sizeof reply, reply);
        auto t2 = Clock::now();
        if (status != VI_SUCCESS || queryStatus != VI_SUCCESS) {
            state.SkipWithError(("set failed: " + std::to_string(status)).c_str());
            break;
        }
        ++sets;
        setUs.push_back(us(t1 - t0));
        queryUs.push_back(us(t2 - t1));
    }
    size_t after = kvxtest::ReadLines(logPath).size();
    double set = Median(setUs), query = Median(queryUs);
    state.counters["set_us"] = set;
    state.counters["query_us"] = query;
    state.counters["set_per_query"] = query > 0 ? set / query : 0;
    // Each iteration's query adds one message of its own.
    state.counters["messages_per_set"] =
        sets > 0 ? static_cast<double>(after - before) / static_cast<double>(sets) - 1 : 0;
    d.kvx7720_close(plain);
    d.kvx7720_close(vi);
}

void BM_SetCheckedSocket(benchmark::State& state) {
    SetChecked(state, kvxtest::SocketResource(*loggedSim));
}
void BM_SetCheckedVxi11(benchmark::State& state) {
    SetChecked(state, kvxtest::Vxi11Resource(*loggedSim));
}

// A segment of about 1 MiB of reply text, read back through the driver and
// through the VISA library alone, taking turns; the driver reads into a
// buffer of the caller's size rather than in small pieces.
void LargeReply(benchmark::State& state, const std::string& resource) {
    const DriverApi& d = DriverApi::Get();
    const VisaDirect& visa = VisaDirect::Get();
    // With error detection, as the panel reads a segment back.
    ViSession vi = Open(state, resource, true);
    if (vi == VI_NULL)
        return;
    ViSession rm = VI_NULL, direct = VI_NULL;
    if (visa.viOpen == nullptr || visa.viOpenDefaultRM(&rm) < VI_SUCCESS ||
        visa.viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &direct) < VI_SUCCESS) {
        state.SkipWithError("cannot connect to the simulator");
        d.kvx7720_close(vi);
        return;
    }
    const bool socket = resource.ends_with("SOCKET");
    visa.viSetAttribute(direct, VI_ATTR_TERMCHAR, '\n');
    visa.viSetAttribute(direct, VI_ATTR_TERMCHAR_EN, socket);
    visa.viSetAttribute(direct, VI_ATTR_TMO_VALUE, 10000);
    // "+1.00000000E-001," is 17 characters a point.
    const int points = (1 << 20) / 17;
    std::string upload = "SOUR:LIST:SEGM:SEL BENCH;:SOUR:LIST:SEGM:DEF " + std::to_string(points) +
                         ";:SOUR:LIST:SEGM:VOLT 0.1";
    for (int i = 1; i < points; ++i)
        upload += ",0.1";
    if (d.kvx7720_cmd(vi, upload.data()) != VI_SUCCESS) {
        state.SkipWithError("cannot upload the segment");
        return;
    }
    const char* query = "SOUR:LIST:SEGM:VOLT?";
    const std::string message = std::string(query) + "\n";
    std::vector<char> reply(2 << 20);
    std::vector<ViByte> visaReply(2 << 20);
    std::vector<double> visaUs, driverUs;
    size_t bytes = 0;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::duration t) {
        return std::chrono::duration<double, std::micro>(t).count();
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        ViUInt32 n = 0;
        ViStatus visaStatus = visa.viWrite(direct, reinterpret_cast<const ViByte*>(message.data()),
                                           ViUInt32(message.size()), &n);
        size_t got = 0;
        while (visaStatus >= VI_SUCCESS) {
            visaStatus =
                visa.viRead(direct, visaReply.data() + got, ViUInt32(visaReply.size() - got), &n);
            got += n;
            if (visaStatus != VI_SUCCESS_MAX_CNT || got == visaReply.size())
                break;
        }
        auto t1 = Clock::now();
        ViStatus status = d.kvx7720_cmdString_Q(vi, const_cast<char*>(query), ViInt32(reply.size()),
                                                reply.data());
        auto t2 = Clock::now();
        if (visaStatus < VI_SUCCESS || status != VI_SUCCESS || got < (1u << 19)) {
            state.SkipWithError(("large query failed: " + std::to_string(status)).c_str());
            break;
        }
        bytes = got;
        visaUs.push_back(us(t1 - t0));
        driverUs.push_back(us(t2 - t1));
    }
    double visaAlone = Median(visaUs), driver = Median(driverUs);
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.counters["visa_us"] = visaAlone;
    state.counters["driver_us"] = driver;
    state.counters["ratio"] = visaAlone > 0 ? driver / visaAlone : 0;
    state.SetLabel("goal ratio <= 1.1 x");
    visa.viClose(direct);
    d.kvx7720_close(vi);
}

void BM_LargeReplyVxi11(benchmark::State& state) {
    LargeReply(state, kvxtest::Vxi11Resource(*sim));
}
void BM_LargeReplySocket(benchmark::State& state) {
    LargeReply(state, kvxtest::SocketResource(*sim));
}

BENCHMARK(BM_QuerySocket)->UseRealTime();
BENCHMARK(BM_QuerySocketChecked)->UseRealTime();
BENCHMARK(BM_QueryVxi11)->UseRealTime();
BENCHMARK(BM_QueryVxi11Checked)->UseRealTime();
BENCHMARK(BM_SetCheckedSocket)->UseRealTime();
BENCHMARK(BM_SetCheckedVxi11)->UseRealTime();
BENCHMARK(BM_LargeReplyVxi11)->UseRealTime();
BENCHMARK(BM_LargeReplySocket)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    unsetenv("KVX7720_VISA_LIBRARY"); // the bundled liblanvisa.so, as installed
    const std::string buildDir = KVX_BENCH_BUILD_DIR;
    logPath = buildDir + "/bench-driver-sim.log";
    std::remove(logPath.c_str());
    sim = std::make_unique<kvxtest::SimProcess>();
    loggedSim = std::make_unique<kvxtest::SimProcess>();
    const std::string simulator = buildDir + "/bin/kvx7720-sim";
    if (!sim->Start(simulator, kvxtest::OwnPortmapperArgs())) {
        std::fprintf(stderr, "driver bench: %s\n", sim->Error().c_str());
        return 1;
    }
    if (!loggedSim->Start(simulator, kvxtest::OwnPortmapperArgs({"--log", logPath}))) {
        std::fprintf(stderr, "driver bench: %s\n", loggedSim->Error().c_str());
        return 1;
    }
    try {
        setenv("KVX_BUILD_DIR", buildDir.c_str(), 0);
        DriverApi::Get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "driver bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    sim.reset();
    loggedSim.reset();
    benchmark::Shutdown();
    return 0;
}
