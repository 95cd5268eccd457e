// Queries per second over raw TCP on loopback: kvx7720-sim against a minimal
// raw-socket echo server measured in the same run, which is the floor that
// the kernel's loopback round trip sets. One query per round trip, and
// sixteen in flight. Prints the ratios to the floor at the end.
//
//   build/bin/sim_qps [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures how fast two servers, both forked as child processes, answer one client over loopback.
// main starts them first and reads their ports through pipes into two globals, which the benchmark
// functions use to connect. RoundTrips and Pipelined do the sending and counting, and the items
// they report reach RatioReporter as rates, from which it prints the ratios once the runs are
// over. Both children are stopped at the end, also when one of them failed to start.
int g_echoPort = 0;
// The ports are globals because a registered benchmark function receives only its State. 0 means
// that the server did not start.
int g_simPort = 0;

// The floor: reads lines and writes each straight back, a thread per client.
[[noreturn]] void RunEchoServer(int reportFd) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 16) != 0)
        ::_exit(1);
    // The address was bound with port 0, so the kernel chose the port and it has to be asked for.
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    // Reported only after listen has succeeded, so the parent can connect as soon as it has read
    // the number. The plain bytes of an int will do, as both ends are the same program.
    int port = ntohs(sa.sin_port);
    [[maybe_unused]] ssize_t w = ::write(reportFd, &port, sizeof port);
    ::close(reportFd);
    for (;;) {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // The descriptor is captured by value, since the loop goes on to the next client at once.
        // The thread is detached because nothing ever joins it.
        std::thread([fd] {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[65536];
            std::string pending;
            for (;;) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                pending.append(buffer, static_cast<size_t>(n));
                // Everything up to the last line feed goes back in one send and the rest waits: of
                // "*IDN?\n*ID" the first 6 bytes are returned and "*ID" is kept. A batch of
                // sixteen queries received together thus costs one send.
                size_t end = pending.rfind('\n');
                if (end == std::string::npos)
                    continue;
                if (::send(fd, pending.data(), end + 1, MSG_NOSIGNAL) < 0)
                    break;
                pending.erase(0, end + 1);
            }
            ::close(fd);
        }).detach();
    }
}

pid_t StartEchoServer() {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunEchoServer(fds[1]);
    }
    ::close(fds[1]);
    // If the child could not bind or listen, or fork failed, no write end is left open and this
    // read gets end of file, which leaves the port at 0.
    if (::read(fds[0], &g_echoPort, sizeof g_echoPort) != sizeof g_echoPort)
        g_echoPort = 0;
    ::close(fds[0]);
    return pid;
}

pid_t StartSimulator() {
    // Found through the running executable's own path, so the current directory does not matter.
    std::string program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/kvx7720-sim";
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::execl(program.c_str(), program.c_str(), "--port", "0", "--no-rpcbind",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char c;
    // Ends at "ready" or when the child closes its output, as it does when execl fails.
    while (text.find("ready\n") == std::string::npos && ::read(fds[0], &c, 1) == 1)
        text += c;
    ::close(fds[0]);
    // Matches only at the very start of the output, so the raw port must be the first thing
    // printed; otherwise g_simPort stays 0.
    std::sscanf(text.c_str(), "port %d", &g_simPort);
    return pid;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    // Sends small messages at once; otherwise they could be held back until earlier data is
    // acknowledged, and that delay would be measured too.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One query and its one-line response per iteration.
void RoundTrips(benchmark::State& state, int port, const std::string& query) {
    int fd = Connect(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::string message = query + "\n";
    char buffer[4096];
    for (auto _ : state) {
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("send failed");
            break;
        }
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                state.SkipWithError("connection lost");
                break;
            }
            // Looking at the last byte is enough because only one query is outstanding, so nothing
            // can follow its line feed.
            if (buffer[n - 1] == '\n')
                break;
        }
    }
    // Becomes the items_per_second counter that RatioReporter reads.
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}

// Sixteen queries in flight: the wake-up latency of the loopback round trip
// drops out and what remains is each server's own work per query.
void Pipelined(benchmark::State& state, int port, const std::string& query) {
    constexpr int kInFlight = 16;
    int fd = Connect(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    // All sixteen go out in one send: for "*IDN?" that is 16 times 6, or 96 bytes.
    std::string batch;
    for (int i = 0; i < kInFlight; ++i)
        batch += query + "\n";
    char buffer[65536];
    for (auto _ : state) {
        if (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) < 0) {
            state.SkipWithError("send failed");
            break;
        }
        // Replies may arrive joined or split anywhere, so line feeds are counted. This needs
        // queries that give exactly one line each.
        for (int lines = 0; lines < kInFlight;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                state.SkipWithError("connection lost");
                break;
            }
            for (ssize_t i = 0; i < n; ++i)
                lines += buffer[i] == '\n';
        }
    }
    // An iteration answers sixteen queries, so the rate stays per query and can be compared with
    // its floor.
    state.SetItemsProcessed(state.iterations() * kInFlight);
    ::close(fd);
}

void BM_EchoFloor(benchmark::State& state) {
    RoundTrips(state, g_echoPort, "*IDN?");
}
void BM_SimIdentity(benchmark::State& state) {
    RoundTrips(state, g_simPort, "*IDN?");
}
void BM_SimFrequency(benchmark::State& state) {
    RoundTrips(state, g_simPort, "SOUR:FREQ?");
}
void BM_SimCompound(benchmark::State& state) {
    // One message with a setting and two queries; its answers come back in one line, and it counts
    // as one item.
    RoundTrips(state, g_simPort, "SOUR:FREQ 1000;:SOUR:FREQ?;:VOLT?");
}

void BM_EchoFloorPipelined(benchmark::State& state) {
    Pipelined(state, g_echoPort, "*IDN?");
}
void BM_SimIdentityPipelined(benchmark::State& state) {
    Pipelined(state, g_simPort, "*IDN?");
}
void BM_SimFrequencyPipelined(benchmark::State& state) {
    Pipelined(state, g_simPort, "SOUR:FREQ?");
}

// Wall time, because the server works in another process and this thread's CPU time would leave
// out the wait for it.
BENCHMARK(BM_EchoFloor)->UseRealTime();
BENCHMARK(BM_EchoFloorPipelined)->UseRealTime();
BENCHMARK(BM_SimIdentityPipelined)->UseRealTime();
BENCHMARK(BM_SimFrequencyPipelined)->UseRealTime();
BENCHMARK(BM_SimIdentity)->UseRealTime();
BENCHMARK(BM_SimFrequency)->UseRealTime();
BENCHMARK(BM_SimCompound)->UseRealTime();

// Keeps each benchmark's queries per second (the median when repeated) for
// the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A plain run counts only until a median has been seen for that name; from then on
            // only a median may replace the rate.
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name)))
                rates_[name] = it->second;
            if (median)
                medians_[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nqueries per second on loopback, one client (median of the runs)\n");
        for (const auto& [name, rate] : rates_) {
            bool pipelined = name.ends_with("Pipelined");
            // Each rate is compared with the floor of its own kind, told by the end of the
            // function's name, so new benchmarks must follow that naming. A floor of 50,000
            // against a rate of 40,000 prints 1.25, and a floor against itself 1.00. If a filter
            // left the floor out, no ratio is printed.
            auto floor = rates_.find(pipelined ? "BM_EchoFloorPipelined" : "BM_EchoFloor");
            if (floor == rates_.end() || rate <= 0)
                continue;
            std::printf("  %-26s %10.0f   floor/this = %.2f\n", name.c_str(), rate,
                        floor->second / rate);
        }
        std::printf("goal: floor/this <= 1.30 for one query per round trip\n");
    }

private:
    std::map<std::string, double> rates_;
    std::map<std::string, bool> medians_;
};

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Both forks come before the benchmark library is set up, so the children start from a process
    // without its state.
    pid_t echo = StartEchoServer();
    pid_t sim = StartSimulator();
    int status = 1;
    if (g_echoPort != 0 && g_simPort != 0) {
        // Without options: repeated, interleaved runs, so that a busy machine
        // disturbs the floor and the simulator alike.
        std::vector<char*> args(argv, argv + argc);
        // args holds pointers into these four strings, so they must outlive the call to
        // Initialize.
        std::string repetitions = "--benchmark_repetitions=10";
        std::string interleave = "--benchmark_enable_random_interleaving=true";
        std::string aggregates = "--benchmark_report_aggregates_only=true";
        std::string minTime = "--benchmark_min_time=0.2";
        if (argc == 1)
            args.insert(args.end(),
                        {repetitions.data(), interleave.data(), aggregates.data(), minTime.data()});
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatios();
        // Says only that the benchmarks were run; a missed goal does not change the exit status.
        status = 0;
    } else {
        std::fprintf(stderr, "sim_qps: could not start the echo server or the simulator\n");
    }
    for (pid_t pid : {echo, sim}) {
        // A failed start may have left -1 here, which kill would take as every process it may
        // signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    return status;
}
