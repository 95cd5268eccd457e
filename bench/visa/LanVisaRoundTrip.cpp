// Query round trips ("*IDN?") against kvx7720-sim on loopback:
//   RawSocket  - a minimal C client: send, recv until the line feed;
//   VisaSocket - viWrite + viRead on TCPIP0::127.0.0.1::<port>::SOCKET;
//   VisaVxi11  - viWrite + viRead on TCPIP0::127.0.0.1::inst0::INSTR;
//   *Timeout   - how far past a 200 ms time-out a read of an unanswered
//                query returns (the simulator withholds replies: SIM:HANG 1).
// The client and the simulator run pinned to one CPU (the first this process
// may use, or --cpu=N; --cpu=none leaves them free), as taskset would pin
// them, so that the round trip is the same two processes taking turns
// whatever the machine's load. At the end the SOCKET figures are printed side
// by side, measured in turns: liblanvisa's query against the raw C socket
// floor (goal: at most 1.05 x), and the floor of a raw client that bounds its
// wait with SO_RCVTIMEO as liblanvisa does. Run from the build tree: build/bin/lanvisa_roundtrip
// [--cpu=N|none] [benchmark options, e.g. --benchmark_repetitions=5].

#include "visa/visa.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <algorithm>
#include <poll.h>
#include <sched.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_buildDir;
pid_t g_sim = -1;
int g_rawPort = 0;
int g_portmapperPort = 0;

struct Visa {
    decltype(&::viOpenDefaultRM) openDefaultRM;
    decltype(&::viOpen) open;
    decltype(&::viClose) close;
    decltype(&::viRead) read;
    decltype(&::viWrite) write;
    decltype(&::viSetAttribute) setAttribute;
} g_visa;

bool loadVisa() {
    std::string path = g_buildDir + "/lib/liblanvisa.so";
    void* h = dlopen(path.c_str(), RTLD_NOW);
    if (h == nullptr)
        return false;
    g_visa.openDefaultRM =
        reinterpret_cast<decltype(g_visa.openDefaultRM)>(dlsym(h, "viOpenDefaultRM"));
    g_visa.open = reinterpret_cast<decltype(g_visa.open)>(dlsym(h, "viOpen"));
    g_visa.close = reinterpret_cast<decltype(g_visa.close)>(dlsym(h, "viClose"));
    g_visa.read = reinterpret_cast<decltype(g_visa.read)>(dlsym(h, "viRead"));
    g_visa.write = reinterpret_cast<decltype(g_visa.write)>(dlsym(h, "viWrite"));
    g_visa.setAttribute =
        reinterpret_cast<decltype(g_visa.setAttribute)>(dlsym(h, "viSetAttribute"));
    return g_visa.openDefaultRM && g_visa.open && g_visa.read && g_visa.write;
}

bool startSim() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    std::string exe = g_buildDir + "/bin/kvx7720-sim";
    g_sim = fork();
    if (g_sim == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(exe.c_str(), exe.c_str(), "--port", "0", "--portmapper", "0", "--no-rpcbind",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    while (text.find("ready\n") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return false;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::sscanf(text.c_str() + text.find("port "), "port %d", &g_rawPort);
    std::size_t pm = text.find("portmapper-port ");
    if (pm != std::string::npos)
        std::sscanf(text.c_str() + pm, "portmapper-port %d", &g_portmapperPort);
    return g_rawPort > 0 && g_portmapperPort > 0;
}

void RawSocket(benchmark::State& state) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(g_rawPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    char buf[256];
    for (auto _ : state) {
        send(fd, "*IDN?\n", 6, 0);
        std::size_t got = 0;
        while (got == 0 || buf[got - 1] != '\n') {
            ssize_t n = recv(fd, buf + got, sizeof buf - got, 0);
            if (n <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    close(fd);
}

void VisaQuery(benchmark::State& state, const std::string& resource) {
    ViSession rm = VI_NULL, vi = VI_NULL;
    g_visa.openDefaultRM(&rm);
    if (g_visa.open(rm, resource.c_str(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS) {
        state.SkipWithError("viOpen failed");
        g_visa.close(rm);
        return;
    }
    g_visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    ViByte buf[256];
    ViUInt32 n = 0;
    for (auto _ : state) {
        g_visa.write(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n);
        if (g_visa.read(vi, buf, sizeof buf, &n) < VI_SUCCESS) {
            state.SkipWithError("viRead failed");
            break;
        }
    }
    g_visa.close(rm);
}

void VisaSocket(benchmark::State& state) {
    VisaQuery(state, "TCPIP0::127.0.0.1::" + std::to_string(g_rawPort) + "::SOCKET");
}

void VisaVxi11(benchmark::State& state) {
    VisaQuery(state, "TCPIP0::127.0.0.1::inst0::INSTR");
}

// Each iteration is one query that the simulator leaves unanswered; the
// counters give the mean and the largest overshoot past the time-out.
void VisaTimeout(benchmark::State& state, const std::string& resource) {
    constexpr ViUInt32 kTimeoutMs = 200;
    ViSession rm = VI_NULL, vi = VI_NULL;
    g_visa.openDefaultRM(&rm);
    if (g_visa.open(rm, resource.c_str(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS) {
        state.SkipWithError("viOpen failed");
        g_visa.close(rm);
        return;
    }
    g_visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    g_visa.setAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs);
    ViByte buf[256];
    ViUInt32 n = 0;
    g_visa.write(vi, reinterpret_cast<ViConstBuf>("SIM:HANG 1\n"), 11, &n);
    double sumMs = 0, maxMs = 0;
    for (auto _ : state) {
        g_visa.write(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_MONOTONIC, &t0);
        ViStatus st = g_visa.read(vi, buf, sizeof buf, &n);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        if (st != VI_ERROR_TMO) {
            state.SkipWithError("the unanswered query did not time out");
            break;
        }
        double ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6 - kTimeoutMs;
        sumMs += ms;
        maxMs = ms > maxMs ? ms : maxMs;
    }
    g_visa.write(vi, reinterpret_cast<ViConstBuf>("SIM:HANG 0\n"), 11, &n);
    state.counters["overshoot_ms_mean"] = state.iterations() ? sumMs / state.iterations() : 0;
    state.counters["overshoot_ms_max"] = maxMs;
    g_visa.close(rm);
}

void VisaSocketTimeout(benchmark::State& state) {
    VisaTimeout(state, "TCPIP0::127.0.0.1::" + std::to_string(g_rawPort) + "::SOCKET");
}

void VisaVxi11Timeout(benchmark::State& state) {
    VisaTimeout(state, "TCPIP0::127.0.0.1::inst0::INSTR");
}

// A connected raw client socket to the simulator, -1 on failure.
int connectRaw(bool timed) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (timed) {
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(g_rawPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool rawQuery(int fd) {
    char buf[256];
    if (send(fd, "*IDN?\n", 6, 0) != 6)
        return false;
    std::size_t got = 0;
    while (got == 0 || buf[got - 1] != '\n') {
        ssize_t n = recv(fd, buf + got, sizeof buf - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

double nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The SOCKET query of liblanvisa against the raw C floor, side by side: short
// batches of each in turn, so that a change in the machine's load meets both
// alike. Prints the median and the best batch of each, per query.
void compareSocketSideBySide(const char* pinning) {
    constexpr int kRounds = 41, kBatch = 2000;
    int raw = connectRaw(false), timed = connectRaw(true);
    ViSession rm = VI_NULL, vi = VI_NULL;
    g_visa.openDefaultRM(&rm);
    std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(g_rawPort) + "::SOCKET";
    if (raw < 0 || timed < 0 ||
        g_visa.open(rm, resource.c_str(), VI_NO_LOCK, 0, &vi) != VI_SUCCESS) {
        std::printf("side by side: cannot connect\n");
        return;
    }
    g_visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    ViByte buf[256];
    ViUInt32 n = 0;
    std::vector<double> rawNs, timedNs, visaNs;
    bool ok = true;
    // One batch of client c (0 raw, 1 raw with a time-out, 2 liblanvisa): ns per query.
    auto batch = [&](int c) {
        double t0 = nowNs();
        for (int i = 0; i < kBatch && ok; ++i) {
            if (c == 2) {
                g_visa.write(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n);
                ok = g_visa.read(vi, buf, sizeof buf, &n) >= VI_SUCCESS;
            } else {
                ok = rawQuery(c == 0 ? raw : timed);
            }
        }
        return (nowNs() - t0) / kBatch;
    };
    std::vector<double>* results[3] = {&rawNs, &timedNs, &visaNs};
    // The order of the three turns round from batch to batch, so that none
    // always follows the same one.
    for (int r = 0; r < kRounds && ok; ++r)
        for (int k = 0; k < 3; ++k) {
            int c = (r + k) % 3;
            results[c]->push_back(batch(c));
        }
    g_visa.close(rm);
    close(raw);
    close(timed);
    if (!ok) {
        std::printf("side by side: a query failed\n");
        return;
    }
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double floorMedian = median(rawNs), floorBest = best(rawNs);
    std::printf("\nSOCKET query round trip, side by side (%s; %d batches of %d queries "
                "each, in turn):\n"
                "                                   median      best\n"
                "  raw C socket floor            %7.0f ns %7.0f ns\n"
                "  raw C socket with SO_RCVTIMEO %7.0f ns %7.0f ns   %.3f x / %.3f x the floor\n"
                "  liblanvisa viWrite + viRead   %7.0f ns %7.0f ns   %.3f x / %.3f x the floor"
                " (goal: at most 1.05 x)\n",
                pinning, kRounds, kBatch, floorMedian, floorBest, median(timedNs), best(timedNs),
                median(timedNs) / floorMedian, best(timedNs) / floorBest, median(visaNs),
                best(visaNs), median(visaNs) / floorMedian, best(visaNs) / floorBest);
}

// Pins this process, and so the simulator it starts, to one CPU: the one
// named by --cpu=N, or the first it may use. Returns the CPU, -1 if none.
int pinToOneCpu(int* argc, char** argv) {
    int wanted = -2; // the first allowed
    for (int i = 1; i < *argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--cpu=", 0) != 0)
            continue;
        wanted = arg == "--cpu=none" ? -1 : std::atoi(arg.c_str() + 6);
        std::copy(argv + i + 1, argv + *argc, argv + i);
        --*argc;
        break;
    }
    if (wanted == -1)
        return -1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    int cpu = wanted;
    if (cpu < 0)
        for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed); ++cpu) {
        }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

} // namespace

BENCHMARK(RawSocket)->UseRealTime();
BENCHMARK(VisaSocket)->UseRealTime();
BENCHMARK(VisaVxi11)->UseRealTime();
BENCHMARK(VisaSocketTimeout)->Iterations(10)->UseRealTime();
BENCHMARK(VisaVxi11Timeout)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    g_buildDir.assign(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int up = 0; up < 2; ++up)
        g_buildDir.erase(g_buildDir.rfind('/'));
    const int cpu = pinToOneCpu(&argc, argv);
    if (!loadVisa() || !startSim()) {
        std::fprintf(stderr, "lanvisa_roundtrip: cannot load liblanvisa.so or start kvx7720-sim\n");
        return 1;
    }
    setenv("KVX7720_PORTMAPPER_PORT", std::to_string(g_portmapperPort).c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareSocketSideBySide(
        cpu >= 0 ? ("client and simulator pinned to CPU " + std::to_string(cpu)).c_str()
                 : "not pinned");
    kill(g_sim, SIGTERM);
    waitpid(g_sim, nullptr, 0);
    return 0;
}
