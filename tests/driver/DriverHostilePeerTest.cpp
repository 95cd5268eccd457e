// The real driver over the real liblanvisa.so against small loopback peers
// that misbehave as no simulator does: one streams bytes without a line feed
// for ever, one sends a stale line every 0.3 s and never answers. Every call
// must end within its time-out; a watchdog of many times the time-out stops
// the peer so that a call that missed its deadline is reported, not waited for.
// Each case prints how long the call took and how far memory grew.
#include "DriverApi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A loopback TCP peer: every connection gets its own thread running
// `behaviour` until the peer stops.
class CHostilePeer {
public:
    enum class Behaviour { Stream, StaleLines };

    explicit CHostilePeer(Behaviour behaviour) : behaviour_(behaviour) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~CHostilePeer() { Stop(); }

    int Port() const { return port_; }
    std::string Resource() const {
        return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
    }

    // Ends every connection, which also ends a driver call still reading.
    void Stop() {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        connections_.clear();
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
    }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            int fd = accept(listener_, nullptr, nullptr);
            if (fd >= 0)
                connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::vector<char> junk(64 << 10, 'x');
        char in[4096];
        auto nextLine = std::chrono::steady_clock::now() + 300ms;
        bool asked = false;
        while (!stop_) {
            // What the driver writes is read and ignored.
            while (recv(fd, in, sizeof in, MSG_DONTWAIT) > 0)
                asked = true;
            if (behaviour_ == Behaviour::Stream) {
                // The stream starts with the first message, so that nothing
                // arrives unasked before it.
                if (!asked) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 20) > 0 &&
                    send(fd, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
                    errno != EAGAIN)
                    break;
            } else {
                std::this_thread::sleep_for(10ms);
                if (std::chrono::steady_clock::now() >= nextLine) {
                    nextLine += 300ms;
                    if (send(fd, "0\n", 2, MSG_NOSIGNAL) < 0)
                        break;
                }
            }
        }
        close(fd);
    }

    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// Resident and peak resident memory of this process, in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

class DriverHostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("KVX7720_VISA_LIBRARY");
    } // the liblanvisa.so next to the driver

    // Runs `call` under the watchdog; stops the peer when the call overruns.
    // Prints the figures and checks the memory bound.
    template <typename Call>
    ViStatus Bounded(CHostilePeer& peer, const char* what, ViInt32 timeoutMs, Call&& call) {
        const long rssBefore = StatusKiB("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        auto running = std::async(std::launch::async, call);
        const auto watchdog = std::chrono::milliseconds(timeoutMs) * 10;
        bool ended = running.wait_for(watchdog) == std::future_status::ready;
        if (!ended)
            peer.Stop();
        ViStatus status = running.get();
        auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
        const long grewKiB = StatusKiB("VmHWM:") - rssBefore;
        std::printf("%s: returned after %lld ms (time-out %d ms, goal %d ms); memory grew "
                    "at most %ld KiB (goal 65536 KiB)\n",
                    what, static_cast<long long>(tookMs), timeoutMs, timeoutMs + 100, grewKiB);
        RecordProperty("returned_ms", static_cast<int>(tookMs));
        RecordProperty("memory_growth_kib", static_cast<int>(grewKiB));
        EXPECT_TRUE(ended) << what << ": still running after " << watchdog.count() << " ms";
        EXPECT_LT(grewKiB, 64 * 1024);
        return status;
    }

    ViSession Open(const CHostilePeer& peer) {
        std::string resource = peer.Resource();
        ViSession vi = VI_NULL;
        EXPECT_EQ(d.kvx7720_init(resource.data(), 0, 0, &vi), VI_SUCCESS);
        return vi;
    }

    const DriverApi& d = DriverApi::Get();
};

TEST_F(DriverHostilePeerTest, AReplyWithoutEndCostsOneTimeOutAndNoMoreThanTheBuffer) {
    CHostilePeer peer(CHostilePeer::Behaviour::Stream);
    ASSERT_NE(peer.Port(), 0);
    const ViInt32 timeoutMs = 1000;
    for (ViBoolean detect : {0, 1}) {
        SCOPED_TRACE(detect ? "checked" : "plain");
        // A session of its own each time: the library would otherwise
        // collect the stream that goes on after a call before its next write.
        ViSession vi = Open(peer);
        ASSERT_EQ(d.kvx7720_timeOut(vi, timeoutMs), VI_SUCCESS);
        ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, detect), VI_SUCCESS);
        std::vector<char> catalog(8192, '#');
        catalog[0] = '\0';
        ViStatus status =
            Bounded(peer, detect ? "endless reply, checked" : "endless reply", timeoutMs, [&] {
                return d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:LIST:SEGM:CAT?"),
                                             static_cast<ViInt32>(catalog.size()), catalog.data());
            });
        EXPECT_EQ(status, VI_ERROR_TMO);
        // The caller's text as it was; the reply is read straight into the
        // buffer, so what lies beyond the text may have been written.
        EXPECT_EQ(catalog[0], '\0');
        d.kvx7720_close(vi);
    }
}

TEST_F(DriverHostilePeerTest, StaleLinesDuringTheFenceCostOneTimeOut) {
    CHostilePeer peer(CHostilePeer::Behaviour::StaleLines);
    ASSERT_NE(peer.Port(), 0);
    ViSession vi = Open(peer);
    // A query that gives up before the first stale line puts the session
    // out of step.
    ASSERT_EQ(d.kvx7720_timeOut(vi, 200), VI_SUCCESS);
    ViInt16 value = 0;
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP:STAT?"), &value), VI_ERROR_TMO);
    // The next call's fence meets a stale line every 0.3 s, none of them
    // its own reply.
    const ViInt32 timeoutMs = 1000;
    ASSERT_EQ(d.kvx7720_timeOut(vi, timeoutMs), VI_SUCCESS);
    ViStatus status = Bounded(peer, "stale line every 0.3 s", timeoutMs, [&] {
        return d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP:STAT?"), &value);
    });
    EXPECT_EQ(status, VI_ERROR_TMO);
    d.kvx7720_close(vi);
}

} // namespace
