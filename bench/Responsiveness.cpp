// The window while the instrument is slow, and what taking the driver calls
// off the user-interface thread costs.
//
// 1. Responsiveness: the Main panel's refresh (Systems > Sync) live against
//    the simulator, which delays its answer to one query of that refresh
//    ("SOUR:FUNC?") by 2 s. A probe timer of 0 ms fires on every turn of the
//    event loop; the longest gap between two of its firings is the longest
//    time the window could not paint. Goal: at most 50 ms with the worker;
//    the same refresh with the calls on the user-interface thread gives the
//    whole delay, for comparison.
// 2. Hand-off cost: the same refresh without delay over SOCKET, with the
//    calls on the worker and straight on the user-interface thread, taking
//    turns in one run; the minimum and median of each. Goal: the median at
//    most 1.2 x. And the process's CPU time for the refreshes (1000 by
//    default) of each, worker thread included. Goal: at most 1.2 x.
//
// Each part runs twice, the program and its simulator pinned to one
// processor and then to two (the first ones the process may use), each in a
// process of its own: `bench-responsiveness [ROUNDS]`. Prints each figure
// beside its goal; exits 1 when a goal is missed.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchLibraries.h"
#include "app/MainFrame.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "instrument/LibraryPaths.h"
#include "instrument/LiveInstrument.h"
#include "tests/support/SimProcess.h"

namespace {

using Libraries = BenchLibraries;

std::unique_ptr<CLiveInstrument> Open(const Libraries& l, const std::string& resource,
                                      const FunctionCode& function, CCallWaiter& waiter,
                                      CInstrumentLink::Mode mode) {
    std::string name = resource;
    ViSession vi = 0;
    if (l.driver.init(name.data(), 0, 0, &vi) != 0)
        return nullptr;
    l.driver.timeOut(vi, 12000);
    l.driver.errorQueryDetect(vi, 1);
    return std::make_unique<CLiveInstrument>(vi, l.driver, l.visa, function, waiter, mode);
}

// A program on one instrument: application state, frame with its panels.
struct Program {
    Program(COperator& op, const Libraries& l, const std::string& resource,
            CInstrumentLink::Mode mode)
        : app(op) {
        app.instrument = Open(l, resource, app.settings.functionCode, op, mode);
        if (!app.instrument)
            return;
        app.activeColour = kActiveColorLive;
        frame = std::make_unique<CMainFrame>(app);
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->Initialise();
    }
    ~Program() {
        frame.reset();
        app.instrument.reset();
    }
    SfpApp app;
    std::unique_ptr<CMainFrame> frame;
};

// The longest gap between two turns of the event loop while `work` runs.
double LongestGapMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    QCoreApplication::processEvents();
    clock.start();
    last = 0;
    work();
    // The turn right after the work counts too: the work may have blocked.
    QCoreApplication::processEvents();
    probe.stop();
    return static_cast<double>(longest) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The process's CPU time, every thread counted, in microseconds.
double ProcessCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Runs this program again on the first `cpus` processors it may use, for
// `rounds` refreshes; its exit status.
int RunPinned(const char* self, int cpus, int rounds) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    if (taken < cpus) {
        std::printf("fewer than %d processors: not measured\n", cpus);
        return 0;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        sched_setaffinity(0, sizeof pinned, &pinned);
        const std::string count = std::to_string(cpus);
        const std::string n = std::to_string(rounds);
        execl("/proc/self/exe", self, "--pinned", count.c_str(), n.c_str(), nullptr);
        _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

int Measure(int argc, char** argv, int cpus, int rounds);

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "--pinned") == 0)
        return Measure(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    int worst = 0;
    for (const int cpus : {1, 2}) {
        std::printf("== pinned to %d processor%s\n", cpus, cpus > 1 ? "s" : "");
        worst = std::max(worst, RunPinned(argv[0], cpus, rounds));
    }
    std::printf("%s\n", worst == 0 ? "all goals met" : worst == 1 ? "GOAL MISSED" : "FAILED");
    return worst;
}

namespace {

int Measure(int argc, char** argv, int cpus, int rounds) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qtApp(argc, argv);
    const Libraries libraries = LoadBenchLibraries();
    if (!libraries.ok)
        return 2;
    CQtOperator op;
    bool met = true;

    // 1. Responsiveness.
    {
        kvxtest::SimProcess sim;
        if (!sim.Start(kvxtest::SimulatorPath(),
                       {"--port", "0", "--no-rpcbind", "--delay-header", "SOUR:FUNC?:2000"})) {
            std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
            return 2;
        }
        const std::string resource = kvxtest::SocketResource(sim);
        double gaps[2] = {0, 0};
        double took[2] = {0, 0};
        const CInstrumentLink::Mode modes[2] = {CInstrumentLink::Mode::Worker,
                                                CInstrumentLink::Mode::Direct};
        for (int m = 0; m < 2; ++m) {
            Program program(op, libraries, resource, modes[m]);
            if (!program.frame)
                return 2;
            op.SetWindow(program.frame.get());
            op.SetPollTimer(program.frame->PollTimer());
            QElapsedTimer clock;
            clock.start();
            gaps[m] = LongestGapMs([&] { program.frame->Sync(); });
            took[m] = static_cast<double>(clock.elapsed());
        }
        std::printf("responsiveness: Main panel refresh with a 2 s reply delay on SOUR:FUNC?\n");
        std::printf("  worker thread:  longest event-loop gap %8.1f ms (refresh %6.0f ms), goal "
                    "<= 50 ms\n",
                    gaps[0], took[0]);
        std::printf("  straight calls: longest event-loop gap %8.1f ms (refresh %6.0f ms)\n",
                    gaps[1], took[1]);
        met = met && gaps[0] <= 50.0;
    }

    // 2. Hand-off cost.
    {
        kvxtest::SimProcess sim;
        if (!sim.Start(kvxtest::SimulatorPath(), {"--port", "0", "--no-rpcbind"})) {
            std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
            return 2;
        }
        const std::string resource = kvxtest::SocketResource(sim);
        Program worker(op, libraries, resource, CInstrumentLink::Mode::Worker);
        Program direct(op, libraries, resource, CInstrumentLink::Mode::Direct);
        if (!worker.frame || !direct.frame)
            return 2;
        std::vector<double> times[2];
        double cpu[2] = {0, 0};
        Program* programs[2] = {&worker, &direct};
        for (int i = 0; i < rounds + 20; ++i) {
            // The two take turns, and the one that goes first alternates.
            for (int k = 0; k < 2; ++k) {
                const int m = (i + k) % 2;
                const double cpuBefore = ProcessCpuMicros();
                const auto start = std::chrono::steady_clock::now();
                programs[m]->frame->Sync();
                const std::chrono::duration<double, std::micro> took =
                    std::chrono::steady_clock::now() - start;
                if (i >= 20) { // warm-up
                    times[m].push_back(took.count());
                    cpu[m] += ProcessCpuMicros() - cpuBefore;
                }
            }
        }
        const double w = Percentile(times[0], 0.5);
        const double d = Percentile(times[1], 0.5);
        std::printf("hand-off on %d processor%s: Main panel refresh over SOCKET, %d each, taking "
                    "turns\n",
                    cpus, cpus > 1 ? "s" : "", rounds);
        std::printf("  minimum: worker thread %8.1f us, straight %8.1f us: %.3f x\n",
                    Percentile(times[0], 0.0), Percentile(times[1], 0.0),
                    Percentile(times[1], 0.0) > 0
                        ? Percentile(times[0], 0.0) / Percentile(times[1], 0.0)
                        : 0.0);
        std::printf("  median:  worker thread %8.1f us, straight %8.1f us: %.3f x, goal <= 1.2 x\n",
                    w, d, d > 0 ? w / d : 0.0);
        std::printf("  process CPU time: worker thread %8.1f ms, straight %8.1f ms: %.3f x, goal "
                    "<= 1.2 x\n",
                    cpu[0] / 1e3, cpu[1] / 1e3, cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0);
        met = met && d > 0 && w / d <= 1.2 && cpu[1] > 0 && cpu[0] / cpu[1] <= 1.2;
    }
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}

} // namespace
