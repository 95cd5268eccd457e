// The waveform import at the generator's full size, 262,144 points, each
// against its floor in the same run:
//
// - CsvRead: reading a CSV of one value per line, against std::from_chars
//   over the same bytes (a loop that only finds the line ends and converts).
//   Goal: at most 2 x.
// - SendSegment: formatting the points as the segment text and sending them
//   through the real driver and liblanvisa (with error detection, as the
//   panel sends) to a server that answers every query with a fixed "0",
//   against one raw write of the same bytes and the read of that reply.
//   Goal: at most 1.2 x.
// - PreviewFrame / PreviewZoomedFrame: one frame of the preview, the lines
//   computed afresh and painted into an image. Goal: at most 20 ms, zoomed
//   no slower.
//
// The two sides of a ratio take turns inside one loop and each reports its
// median, so that other load on a shared machine weighs on both alike. The
// reading and the drawing are timed in the thread's processor time (the
// drawing in wall time too); the send, which waits for the network, in wall
// time.
#include "tests/driver/DriverApi.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <arpa/inet.h>
#include <time.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "waveforms/PreviewPlot.h"
#include "waveforms/SegmentText.h"
#include "waveforms/WaveformFiles.h"
#include "waveforms/WaveformShapes.h"

namespace {

constexpr std::size_t kPoints = 262144;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The calling thread's processor time, in seconds: what a computation costs
// whatever else the shared machine runs at the same time.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::vector<double> Noise() {
    return MakeShape({WaveShape::Noise, kPoints, 1, 0.5, 11});
}

void BM_CsvRead(benchmark::State& state) {
    std::string csv;
    for (double v : Noise()) {
        char text[32];
        csv.append(text, std::to_chars(text, text + sizeof text, v * 5).ptr);
        csv += '\n';
    }
    std::vector<double> floorValues;
    floorValues.reserve(kPoints);
    std::vector<double> reader, floor;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const TextTable t = ParseTextTable(csv);
        const double t1 = ThreadSeconds();
        benchmark::DoNotOptimize(t.columns.data());
        if (!t.ok || t.columns[0].size() != kPoints)
            state.SkipWithError("the CSV did not read");
        floorValues.clear();
        const char* p = csv.data();
        const char* end = p + csv.size();
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            double v = 0;
            std::from_chars(p, nl, v);
            floorValues.push_back(v);
            p = nl + 1;
        }
        const double t2 = ThreadSeconds();
        benchmark::DoNotOptimize(floorValues.data());
        reader.push_back(t1 - t0);
        floor.push_back(t2 - t1);
    }
    state.counters["reader_ms"] = Median(reader) * 1e3;
    state.counters["from_chars_ms"] = Median(floor) * 1e3;
    state.counters["ratio"] = Median(reader) / Median(floor);
}

// Reads every byte it is sent and answers each message (up to a line feed)
// that holds a query with "0\n".
class FixedReplyServer {
public:
    FixedReplyServer() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        listen(listener, 4);
        thread = std::thread([this] { Serve(); });
    }
    ~FixedReplyServer() {
        stop = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        thread.join();
    }
    int port = 0;

private:
    void Serve() {
        while (!stop) {
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                return;
            std::thread([c] {
                std::vector<char> buffer(1 << 20);
                bool query = false;
                for (;;) {
                    const ssize_t n = read(c, buffer.data(), buffer.size());
                    if (n <= 0)
                        break;
                    const char* p = buffer.data();
                    const char* end = p + n;
                    while (p < end) {
                        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
                        const char* stop = nl ? nl : end;
                        query = query || std::memchr(p, '?', stop - p) != nullptr;
                        if (!nl)
                            break;
                        if (query && write(c, "0\n", 2) != 2)
                            break;
                        query = false;
                        p = nl + 1;
                    }
                }
                close(c);
            }).detach();
        }
    }
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

void BM_SendSegment(benchmark::State& state) {
    static FixedReplyServer server;
    const DriverApi& d = DriverApi::Get();
    std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(server.port) + "::SOCKET";
    ViSession vi = VI_NULL;
    if (d.kvx7720_init(resource.data(), 0, 0, &vi) != VI_SUCCESS) {
        state.SkipWithError("kvx7720_init failed");
        return;
    }
    d.kvx7720_timeOut(vi, 10000);
    d.kvx7720_errorQueryDetect(vi, 1);
    const int raw = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(raw, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::vector<double> points = Noise();
    std::string command = "SOUR:LIST:SEGM:VOLT ";
    // The bytes a checked set puts on the wire: the command and the status
    // query in one message.
    const std::string message = command + SegmentVoltageText(points) + ";*ESR?\n";
    std::vector<double> driver, floor, formatting;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string text = SegmentVoltageText(points);
        auto t1 = Clock::now();
        const ViStatus status = d.kvx7720_cmdString(vi, command.data(), text.data(), 1);
        auto t2 = Clock::now();
        if (status < 0)
            state.SkipWithError("the driver's send failed");
        std::size_t done = 0;
        while (done < message.size()) {
            const ssize_t n = write(raw, message.data() + done, message.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        char reply[8];
        std::size_t got = 0;
        while (got < 2) {
            const ssize_t n = read(raw, reply + got, sizeof reply - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        auto t3 = Clock::now();
        formatting.push_back(Seconds(t0, t1));
        driver.push_back(Seconds(t0, t2));
        floor.push_back(Seconds(t2, t3));
    }
    d.kvx7720_close(vi);
    close(raw);
    state.counters["bytes"] = static_cast<double>(message.size());
    state.counters["format_ms"] = Median(formatting) * 1e3;
    state.counters["format_send_ms"] = Median(driver) * 1e3;
    state.counters["raw_write_ms"] = Median(floor) * 1e3;
    state.counters["ratio"] = Median(driver) / Median(floor);
}

void PreviewFrames(benchmark::State& state, bool zoomed) {
    CPreviewPlot plot;
    plot.resize(800, 300);
    plot.SetPoints(Noise());
    if (zoomed)
        plot.SetView({100000, 100000 + kPoints / 20});
    QImage image(plot.size(), QImage::Format_RGB32);
    std::vector<double> frames, cpu;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const double c0 = ThreadSeconds();
        plot.SetView(plot.View()); // the lines are computed again
        QPainter painter(&image);
        plot.render(&painter);
        painter.end();
        cpu.push_back(ThreadSeconds() - c0);
        frames.push_back(Seconds(t0, Clock::now()));
    }
    state.counters["frame_ms"] = Median(frames) * 1e3;
    state.counters["frame_cpu_ms"] = Median(cpu) * 1e3;
}

void BM_PreviewFrame(benchmark::State& state) {
    PreviewFrames(state, false);
}
void BM_PreviewZoomedFrame(benchmark::State& state) {
    PreviewFrames(state, true);
}

BENCHMARK(BM_CsvRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendSegment)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewZoomedFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setenv("KVX_BUILD_DIR", KVX_TEST_BUILD_DIR, 0);
    const std::string visa = std::string(KVX_TEST_BUILD_DIR) + "/lib/liblanvisa.so";
    setenv("KVX7720_VISA_LIBRARY", visa.c_str(), 1);
    try {
        DriverApi::Get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
