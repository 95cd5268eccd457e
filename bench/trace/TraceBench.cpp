// What the I/O trace costs a checked query through CLiveInstrument (the
// real driver and VISA libraries against kvx7720-sim over SOCKET): the trace
// absent, capturing with its window closed, and capturing with the window
// open and refreshing, side by side in one run.
//
// Goals: at most 1.03 times the query without a trace while the window is
// closed, and at most 1.10 times while it is open.
//
// Closed against absent: the two take turns query by query, so that other
// load on a shared machine weighs on both alike, and each reports its
// median query time (the closed trace costs the same on every call, and the
// median leaves out the calls that other processes held up). Open against absent: the open window's
// cost comes in bursts, a refresh and a paint every 200 ms of wall time, so the two take turns of
// 0.4 s (two refreshes) each instead, the window open all along (without a trace it finds nothing
// new to take or paint), events are processed every few queries in both, and the figure is the
// median over the pairs of turns of the ratio of their mean query times. The ring is full before
// timing starts, so the trace runs as it does after its first 10,000 calls.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/QtOperator.h"
#include "app/TraceModel.h"
#include "app/TraceWindow.h"
#include "e2e/LiveRig.h"
#include "support/BlockingWaiter.h"
#include "instrument/TraceRecorder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Events are processed after every so many queries, as the event loop runs
// between the calls of operator actions.
constexpr long kEventsEvery = 8;
constexpr auto kTurn = std::chrono::milliseconds(400);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One turn of queries for `kTurn`: the mean query time in microseconds.
template <class Query> double Turn(Query query) {
    const auto start = Clock::now();
    auto now = start;
    long count = 0;
    while (now - start < kTurn) {
        query();
        if (++count % kEventsEvery == 0) {
            QCoreApplication::processEvents();
            now = Clock::now();
        }
    }
    return std::chrono::duration<double, std::micro>(now - start).count() /
           static_cast<double>(count);
}

void Report(const char* name, double us, double ratio, double goal, bool& met) {
    const bool ok = ratio <= goal;
    met = met && ok;
    std::printf("  %-13s  %7.2f us  %.3f x  (goal <= %.2f x: %s)\n", name, us, ratio, goal,
                ok ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long interleaved = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;

    // Made first, so that the instrument's last call (closing the session)
    // still finds them. The calls are waited for without an event loop.
    CTraceRecorder recorder;
    BlockingWaiter waiter;
    CQtOperator op;
    LiveRig rig(Transport::Socket);
    if (!rig.Start()) {
        std::fprintf(stderr, "trace bench: %s\n", rig.Error().c_str());
        return 1;
    }
    std::unique_ptr<CLiveInstrument> live = rig.Open(waiter);
    if (!live) {
        std::fprintf(stderr, "trace bench: %s\n", rig.Error().c_str());
        return 1;
    }
    CTraceWindow window(op, &recorder, nullptr);
    FunctionCode function = FunctionCode::Dc;
    const auto query = [&] { live->GetFunction(&function); };

    std::vector<double> absentQueries, closedQueries;
    std::vector<double> openRatios, openUs, floorUs;
    try {
        live->SetTrace(&recorder);
        for (std::size_t i = 0; i < CTraceRecorder::kCapacity; ++i)
            query();

        for (long i = 0; i < 2 * interleaved; ++i) {
            // Absent and closed in turn, each first every other time.
            const bool closed = (i % 2 == 0) == (i % 4 < 2);
            live->SetTrace(closed ? &recorder : nullptr);
            const auto start = Clock::now();
            query();
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            (closed ? closedQueries : absentQueries).push_back(us);
        }

        // The window stays open; without a trace it finds nothing new and
        // neither refreshes nor paints.
        window.show();
        QCoreApplication::processEvents();
        for (int pair = 0; pair < pairs; ++pair) {
            double open = 0.0, absent = 0.0;
            for (const bool openTurn : {pair % 2 == 0, pair % 2 != 0}) {
                live->SetTrace(openTurn ? &recorder : nullptr);
                (openTurn ? open : absent) = Turn(query);
            }
            openUs.push_back(open);
            floorUs.push_back(absent);
            openRatios.push_back(open / absent);
        }
        window.hide();
    } catch (const InstrumentError&) {
        std::fprintf(stderr, "trace bench: the query failed with status 0x%08X\n",
                     static_cast<unsigned>(live->GetLastStatus()));
        return 1;
    }
    if (function != FunctionCode::Sine) {
        std::fprintf(stderr, "trace bench: the query did not answer SIN\n");
        return 1;
    }

    std::printf("I/O trace on a checked query (GetFunction, SOCKET, kvx7720-sim)\n");
    std::printf(" closed against absent, %ld queries each, taking turns query by query (the "
                "median query):\n",
                interleaved);
    const double absentUs = Median(absentQueries);
    const double closedUs = Median(closedQueries);
    std::printf("  %-13s  %7.2f us\n", "trace absent", absentUs);
    bool met = true;
    Report("window closed", closedUs, closedUs / absentUs, 1.03, met);
    std::printf(" open against absent, %d pairs of 0.4 s turns (the median pair):\n", pairs);
    std::printf("  %-13s  %7.2f us\n", "trace absent", Median(floorUs));
    Report("window open", Median(openUs), Median(openRatios), 1.10, met);
    std::printf("  rows in the window: %d\n", window.Model()->rowCount());
    return met ? 0 : 2;
}
