#include "sim/net/RawServer.h"

#include "sim/net/DropCounter.h"
#include "sim/net/MessageFramer.h"
#include "sim/net/NetSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace kvxsim {

namespace {
constexpr int kTooMuchData = -223;
constexpr size_t kFlushSize = 64 * 1024;
} // namespace

RawServer::RawServer(SharedInstrument& instrument, StopFlag& stop, size_t maxMessage)
    : instrument_(instrument), stop_(stop), maxMessage_(maxMessage) {}

void RawServer::Serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    MessageFramer framer(maxMessage_);
    DropCounter drops(instrument_.Faults());
    // The responses to the messages of one received chunk go out together,
    // in one send (or several, past kFlushSize), as soon as the chunk is done.
    std::string output;
    auto flush = [&] {
        bool sent = SendAll(fd, output);
        output.clear();
        return sent;
    };
    auto onMessage = [&](std::string_view message) {
        if (drops.DropNow(instrument_.Faults()))
            return false;
        std::optional<std::string> response = instrument_.Execute(message);
        SimFaults faults = instrument_.Faults();
        drops.Served(faults);
        if (!response || faults.hangQueries)
            return true;
        if (faults.replyDelayMs > 0) {
            // The responses already due go first; this one waits its delay.
            if (!flush() || !stop_.SleepFor(std::chrono::milliseconds(faults.replyDelayMs)))
                return false;
        }
        output += *response;
        output += '\n';
        return output.size() < kFlushSize || flush();
    };
    auto onOverflow = [&] { instrument_.QueueError(kTooMuchData); };

    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || stop_.IsSet())
            return;
        bool more =
            framer.Feed(std::string_view(buffer, static_cast<size_t>(n)), onMessage, onOverflow);
        // Whatever was answered before a drop still reaches the client.
        if (!flush() || !more)
            return;
    }
}

} // namespace kvxsim
