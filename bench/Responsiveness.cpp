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
//    turns in one run; the median of each. Goal: at most 1.2 x.
//
// Prints the figures; exits 1 when a goal is missed.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "instrument/LibraryPaths.h"
#include "instrument/LiveInstrument.h"
#include "tests/support/SimProcess.h"

namespace {

struct Libraries {
    DriverBinding driver;
    VisaBinding visa;
    bool ok = false;
};

Libraries Load() {
    Libraries l;
    std::string visaFile, driverFile;
    void* visaHandle = OpenVisaLibrary(visaFile);
    void* driverHandle = OpenDriverLibrary(driverFile);
    if (!visaHandle || !driverHandle) {
        std::fprintf(stderr, "cannot load %s or %s\n", visaFile.c_str(), driverFile.c_str());
        return l;
    }
    l.visa = BindVisa(visaHandle);
    l.driver = BindDriver(driverHandle);
    l.ok = l.driver.HasSessionSetup();
    return l;
}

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication qtApp(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    const Libraries libraries = Load();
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
        Program* programs[2] = {&worker, &direct};
        for (int i = 0; i < rounds + 20; ++i) {
            for (int m = 0; m < 2; ++m) {
                const auto start = std::chrono::steady_clock::now();
                programs[m]->frame->Sync();
                const std::chrono::duration<double, std::micro> took =
                    std::chrono::steady_clock::now() - start;
                if (i >= 20) // warm-up
                    times[m].push_back(took.count());
            }
        }
        const double w = Percentile(times[0], 0.5);
        const double d = Percentile(times[1], 0.5);
        std::printf("hand-off: Main panel refresh over SOCKET, median of %d (10th and 90th "
                    "percentiles: worker %.1f and %.1f us, straight %.1f and %.1f us)\n",
                    rounds, Percentile(times[0], 0.1), Percentile(times[0], 0.9),
                    Percentile(times[1], 0.1), Percentile(times[1], 0.9));
        std::printf("  worker thread %8.1f us, straight %8.1f us: %.3f x, goal <= 1.2 x\n", w, d,
                    d > 0 ? w / d : 0.0);
        met = met && d > 0 && w / d <= 1.2;
    }
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}
