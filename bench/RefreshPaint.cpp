// What a panel refresh costs the window beside the messages it sends.
//
// The Main and the Frequency panel, live against the simulator over SOCKET
// with the calls on the user-interface thread: Systems > Sync followed by the
// repaint it causes, against a raw replay of the same program messages over
// a plain TCP socket to the same simulator (write each message, read the
// reply of each query). The messages are taken from the simulator's log of
// one refresh. The two take turns, median of each. Goal: at most 1.3 x.
//
// Usage: bench-refresh-paint [rounds]. Prints the figures; exits 1 when a goal
// is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibraries.h"
#include "app/MainFrame.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "instrument/LibraryPaths.h"
#include "instrument/LiveInstrument.h"
#include "tests/support/SimProcess.h"

namespace {

using Libraries = BenchLibraries;

// Counts the paint events of every widget of the application.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A raw client: one TCP connection, messages written as they are, one reply
// line read for each query.
class RawClient {
public:
    explicit RawClient(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0)
            close(fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool Ok() const { return fd >= 0; }

    bool Replay(const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            const std::string line = m + "\n";
            if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(line.size()))
                return false;
            if (m.find('?') != std::string::npos && !ReadLine())
                return false;
        }
        return true;
    }

private:
    bool ReadLine() {
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                pending.erase(0, end + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(got));
        }
    }
    int fd = -1;
    std::string pending;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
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
    const Libraries libraries = LoadBenchLibraries();
    if (!libraries.ok)
        return 2;
    CQtOperator op;
    PaintCounter counter;
    qtApp.installEventFilter(&counter);

    const std::string log = "/tmp/bench-refresh-paint-" + std::to_string(getpid()) + ".log";
    kvxtest::SimProcess sim;
    if (!sim.Start(kvxtest::SimulatorPath(), {"--port", "0", "--no-rpcbind", "--log", log})) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 2;
    }
    const std::string resource = kvxtest::SocketResource(sim);

    SfpApp app(op);
    {
        std::string name = resource;
        ViSession vi = 0;
        if (libraries.driver.init(name.data(), 0, 0, &vi) != 0)
            return 2;
        libraries.driver.timeOut(vi, 12000);
        libraries.driver.errorQueryDetect(vi, 1);
        app.instrument = std::make_unique<CLiveInstrument>(vi, libraries.driver, libraries.visa,
                                                           app.settings.functionCode, op,
                                                           CInstrumentLink::Mode::Direct);
    }
    app.activeColour = kActiveColorLive;
    auto frame = std::make_unique<CMainFrame>(app);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->Initialise();
    frame->PollTimer()->stop();
    op.SetWindow(frame.get());
    op.SetPollTimer(frame->PollTimer());
    RawClient raw(sim.Port());
    if (!raw.Ok())
        return 2;

    bool met = true;
    for (const char* panel : {"Main Panel", "Frequency Panel"}) {
        frame->ShowPanel(panel);
        for (int i = 0; i < 5; ++i) {
            frame->Sync();
            QCoreApplication::processEvents();
        }
        // The messages of one refresh, as the simulator received them.
        std::ofstream(log, std::ios::trunc).close();
        counter.paints = 0;
        frame->Sync();
        QCoreApplication::processEvents();
        const int paints = counter.paints;
        const std::vector<std::string> messages = kvxtest::ReadLines(log);
        if (messages.empty()) {
            std::fprintf(stderr, "no messages logged\n");
            return 2;
        }

        std::vector<double> times[2];
        for (int i = 0; i < rounds + 20; ++i) {
            auto start = std::chrono::steady_clock::now();
            frame->Sync();
            QCoreApplication::processEvents();
            std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            if (i >= 20)
                times[0].push_back(took.count());
            start = std::chrono::steady_clock::now();
            if (!raw.Replay(messages))
                return 2;
            took = std::chrono::steady_clock::now() - start;
            if (i >= 20)
                times[1].push_back(took.count());
        }
        const double refresh = Median(times[0]);
        const double replay = Median(times[1]);
        std::printf("%s: refresh with its repaint against a raw replay of its %zu messages, "
                    "SOCKET, median of %d\n",
                    panel, messages.size(), rounds);
        std::printf("  paint events after one refresh: %d\n", paints);
        std::printf("  10th percentiles: refresh %.1f us, replay %.1f us: %.3f x\n",
                    Percentile(times[0], 0.1), Percentile(times[1], 0.1),
                    Percentile(times[0], 0.1) / Percentile(times[1], 0.1));
        std::printf("  refresh %8.1f us, replay %8.1f us: %.3f x, goal <= 1.3 x\n", refresh, replay,
                    refresh / replay);
        met = met && refresh <= 1.3 * replay;
    }
    frame.reset();
    app.instrument.reset();
    std::remove(log.c_str());
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}
