// The simulator against hostile peers: for each peer, a well-behaved client
// keeps querying (raw SCPI, or VXI-11 where the peer is) with a 2 s
// time-out, while a sampler reads the simulator's resident memory every
// 5 ms. Prints, per peer, the slowest call of the well-behaved client, the
// calls that failed, and the most the simulator's memory grew. Goal: every
// call within its time-out plus 100 ms, memory within 64 MiB of where it
// started.
//
//   build/bin/sim_hostile
#include "sim/net/NetSocket.h"
#include "sim/net/OncRpc.h"
#include "sim/net/XdrReader.h"
#include "sim/net/XdrWriter.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kvxsim;
using Clock = std::chrono::steady_clock;

namespace {

// Puts one misbehaving client at a time on a freshly started simulator process and checks that an
// ordinary client is still served. main walks a table of peers: for each it forks a simulator
// through StartSimulator, which learns the ports from the child's output, hands the peer and a
// query function to Measure, then kills the child. Measure queries on the calling thread while the
// peer and the memory sampler run on two more, sharing one stop flag. The exit status is 0 only if
// every peer met the goal.
constexpr int kTimeoutMs = 2000;
// The VXI-11 core program number, which Call puts into each request with version 1.
constexpr uint32_t kCore = 0x0607AF;

struct Simulator {
    pid_t pid = -1;
    // A port stays 0 when the simulator did not report it; main takes raw == 0 as a failed start.
    int raw = 0, core = 0, portmapper = 0;
};

Simulator StartSimulator(const std::string& program, std::vector<std::string> extra) {
    int out[2];
    Simulator sim;
    if (::pipe(out) != 0)
        return sim;
    // Port 0 lets the kernel pick free ports, so the real numbers have to be read back from the
    // output below.
    std::vector<std::string> args = {program, "--port", "0", "--portmapper", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim.pid = ::fork();
    if (sim.pid == 0) {
        ::dup2(out[1], 1);
        // argv only points into the strings of args, so args must stay unchanged until execv,
        // which also needs the closing null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    // The parent has closed its copy of the write end, so a child that dies before "ready" gives
    // end of file here instead of a read that blocks for good.
    while (text.find("ready\n") == std::string::npos) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // The first match wins, and "port " is also the tail of "vxi11-port " and "portmapper-port ".
    // The raw port is therefore found only if its line is printed before those two.
    auto port = [&](const std::string& key) {
        size_t at = text.find(key + " ");
        return at == std::string::npos ? 0 : std::stoi(text.substr(at + key.size() + 1));
    };
    sim.raw = port("port");
    sim.core = port("vxi11-port");
    sim.portmapper = port("portmapper-port");
    return sim;
}

// Needs the pid of a real child, because kill with -1 signals every process the user may signal.
// main keeps to this: when pipe or fork fails, raw stays 0 and it returns before coming here.
void Stop(const Simulator& sim) {
    ::kill(sim.pid, SIGKILL);
    ::waitpid(sim.pid, nullptr, 0);
}

// Takes the number after the label: "VmRSS:    5120 kB" gives 5120, as stol skips the blanks and
// stops at the unit. Gives -1 when the process has gone.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

UniqueFd Connect(int port) {
    UniqueFd fd = ConnectTcp(*ParseIpv4("127.0.0.1"), static_cast<uint16_t>(port));
    // A peer may send to a simulator that has stopped reading. Without this limit such a send
    // could block for ever, and Measure would never get past joining the peer's thread.
    timeval tv{5, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

// One raw query on a fresh connection: true when the answer came in time.
bool RawQuery(int port) {
    // Taken before connecting, so that time spent on the connection is deducted from the time left
    // for the answer.
    auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    UniqueFd fd = Connect(port);
    if (!fd.Valid() || !SendAll(fd.Get(), "*IDN?\n"))
        return false;
    std::string got;
    bool timedOut = false;
    char buffer[512];
    // The answer may arrive in pieces; a closed connection, an error and a passed deadline all
    // count as a failed query.
    while (got.find('\n') == std::string::npos) {
        ssize_t n = RecvBefore(fd.Get(), buffer, sizeof buffer, deadline, timedOut);
        if (n <= 0)
            return false;
        got.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// One RPC call with the deadline; the results, or nullopt.
std::optional<std::string> Call(int fd, uint32_t procedure, const std::string& args) {
    // Atomic because the peer that takes links calls this from its own thread while the
    // well-behaved client does so from another.
    static std::atomic<uint32_t> xid{1};
    uint32_t id = xid++;
    if (!WriteRecord(fd, EncodeRpcCall(id, kCore, 1, procedure, args)))
        return std::nullopt;
    ConnectionTimer timer{std::chrono::milliseconds(kTimeoutMs)};
    RecordReader reader;
    std::string_view record;
    if (reader.Next(fd, 1 << 20, record, &timer, true) != RecordStatus::Ok)
        return std::nullopt;
    auto results = DecodeRpcReply(record, id);
    // Copied into a string of its own, since the reader that received the record ends with this
    // function.
    return results ? std::optional<std::string>(std::string(*results)) : std::nullopt;
}

// create_link, device_write "*IDN?", device_read on a fresh VXI-11
// connection: true when each answered in time without error.
bool Vxi11Query(int port) {
    UniqueFd fd = Connect(port);
    XdrWriter create;
    create.I32(1);
    create.Bool(false);
    create.U32(0);
    create.Opaque("inst0");
    auto link = Call(fd.Get(), 10, create.Take());
    if (!link)
        return false;
    XdrReader in(*link);
    // The results open with the error code, 0 for success; the link number that the next two calls
    // need follows it.
    if (in.I32() != 0)
        return false;
    int32_t lid = in.I32();
    XdrWriter write;
    write.I32(lid);
    write.U32(kTimeoutMs);
    write.U32(0);
    // The end flag: the data below completes the message.
    write.I32(8);
    write.Opaque("*IDN?\n");
    XdrWriter read;
    read.I32(lid);
    read.U32(4096);
    read.U32(kTimeoutMs);
    read.U32(0);
    read.I32(0);
    read.U32(0);
    auto wrote = Call(fd.Get(), 11, write.Take());
    auto answer = wrote ? Call(fd.Get(), 12, read.Take()) : std::nullopt;
    return answer && XdrReader(*answer).I32() == 0;
}

struct Figures {
    double slowestMs = 0;
    int calls = 0, failed = 0;
    long growthKb = 0;
};

// Runs the peer in a thread of its own while the well-behaved client calls
// for `duration`, and the sampler watches the memory.
Figures Measure(const Simulator& sim, const std::function<void(std::atomic<bool>&)>& peer,
                const std::function<bool()>& wellBehaved, std::chrono::milliseconds duration) {
    Figures f;
    long start = ResidentKb(sim.pid);
    std::atomic<bool> done{false};
    // Starts at the first reading, so the growth is never negative and a reading of -1 changes
    // nothing. Only the sampler writes it, so loading and storing in two steps loses no update.
    std::atomic<long> peak{start};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentKb(sim.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread hostile([&] { peer(done); });
    auto end = Clock::now() + duration;
    // The pause of 20 ms after each query allows at most about 150 queries in 3 s. A query begun
    // just before the end still runs to completion.
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        bool ok = wellBehaved();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        f.slowestMs = std::max(f.slowestMs, ms);
        ++f.calls;
        f.failed += ok ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    // A peer that ignores the flag, such as the one sending fragments, is waited for until it has
    // sent everything or a send fails.
    hostile.join();
    sampler.join();
    f.growthKb = peak - start;
    return f;
}

} // namespace

int main(int, char** argv) {
    // The simulator must lie beside this program, and argv[0] must carry the directory: execv does
    // not search PATH.
    std::string program = (std::filesystem::path(argv[0]).parent_path() / "kvx7720-sim").string();
    struct Peer {
        const char* name;
        std::vector<std::string> options;
        std::function<void(const Simulator&, std::atomic<bool>&)> run;
        bool vxi11; // the well-behaved client speaks VXI-11
    };
    const std::chrono::milliseconds kRun(3000);
    const Peer peers[] = {
        {"80 KB of SIM:LOG? queries, never read",
         {},
         [](const Simulator& sim, std::atomic<bool>& done) {
             UniqueFd fd = Connect(sim.raw);
             for (int i = 0; i < 256; ++i)
                 SendAll(fd.Get(), "*CLS" + std::string(252, ' ') + "\n");
             std::string message = "SIM:LOG?";
             // 8 bytes and then 7999 times 10 make 79,998 bytes in a single message, and none of
             // the replies is read.
             for (int i = 1; i < 8000; ++i)
                 message += ";:SIM:LOG?";
             SendAll(fd.Get(), message + "\n");
             while (!done)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         },
         false},
        {"400 MiB of empty record fragments",
         {},
         [](const Simulator& sim, std::atomic<bool>&) {
             UniqueFd fd = Connect(sim.core);
             // Four zero bytes are a record mark of length 0 without the last-fragment bit, so the
             // record never ends. Each chunk holds 16,384 of them, and 6400 chunks make 400 MiB.
             const std::string chunk(64 * 1024, '\0');
             for (int i = 0; i < 6400; ++i)
                 if (::send(fd.Get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                     break;
         },
         true},
        {"64 idle connections to the portmapper",
         {},
         [](const Simulator& sim, std::atomic<bool>& done) {
             std::vector<UniqueFd> idle;
             for (int i = 0; i < 64; ++i)
                 idle.push_back(Connect(sim.portmapper));
             while (!done)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         },
         false},
        {"64 raw connections stopped mid-message (time-out 1 s)",
         {"--connection-timeout-ms", "1000"},
         [](const Simulator& sim, std::atomic<bool>& done) {
             // The vector keeps the connections open until the run is over. No line feed follows
             // the text, so each message stays incomplete.
             std::vector<UniqueFd> stuck;
             for (int i = 0; i < 64; ++i) {
                 stuck.push_back(Connect(sim.raw));
                 SendAll(stuck.back().Get(), "SOUR:FREQ 1");
             }
             while (!done)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         },
         true},
        {"one connection taking every link",
         {},
         [](const Simulator& sim, std::atomic<bool>& done) {
             UniqueFd fd = Connect(sim.core);
             for (int i = 0; i < 64; ++i) {
                 XdrWriter create;
                 create.I32(1);
                 create.Bool(false);
                 create.U32(0);
                 create.Opaque("inst0");
                 Call(fd.Get(), 10, create.Take());
             }
             while (!done)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         },
         true},
    };
    std::printf("%-56s %10s %7s %8s %12s\n", "hostile peer", "slowest", "calls", "failed",
                "memory");
    bool met = true;
    for (const Peer& peer : peers) {
        // A new process for each peer, so that neither memory nor connections left by one peer
        // count against the next.
        Simulator sim = StartSimulator(program, peer.options);
        if (sim.raw == 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            return 1;
        }
        Figures f = Measure(
            sim, [&](std::atomic<bool>& done) { peer.run(sim, done); },
            [&] { return peer.vxi11 ? Vxi11Query(sim.core) : RawQuery(sim.raw); }, kRun);
        Stop(sim);
        std::printf("%-56s %7.1f ms %7d %8d %+9.1f MiB\n", peer.name, f.slowestMs, f.calls,
                    f.failed, f.growthKb / 1024.0);
        // With the constants above: no failed call, none slower than 2100 ms, and growth below
        // 65,536 KiB.
        met = met && f.failed == 0 && f.slowestMs <= kTimeoutMs + 100 && f.growthKb < 64 * 1024;
    }
    std::printf("goal (each call within %d + 100 ms, memory within 64 MiB): %s\n", kTimeoutMs,
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
