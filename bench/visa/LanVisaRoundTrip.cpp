// Query round trips ("*IDN?") against kvx7720-sim on loopback:
//   RawSocket  - a minimal C client: send, recv until the line feed;
//   VisaSocket - viWrite + viRead on TCPIP0::127.0.0.1::<port>::SOCKET;
//   VisaVxi11  - viWrite + viRead on TCPIP0::127.0.0.1::inst0::INSTR.
// Run from the build tree: build/bin/lanvisa_roundtrip.

#include "visa/visa.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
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

} // namespace

BENCHMARK(RawSocket)->UseRealTime();
BENCHMARK(VisaSocket)->UseRealTime();
BENCHMARK(VisaVxi11)->UseRealTime();

int main(int argc, char** argv) {
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    g_buildDir.assign(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int up = 0; up < 2; ++up)
        g_buildDir.erase(g_buildDir.rfind('/'));
    if (!loadVisa() || !startSim()) {
        std::fprintf(stderr, "lanvisa_roundtrip: cannot load liblanvisa.so or start kvx7720-sim\n");
        return 1;
    }
    setenv("KVX7720_PORTMAPPER_PORT", std::to_string(g_portmapperPort).c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(g_sim, SIGTERM);
    waitpid(g_sim, nullptr, 0);
    return 0;
}
