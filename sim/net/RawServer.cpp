#include "sim/net/RawServer.h"

#include "sim/net/DropCounter.h"
#include "sim/net/MessageFramer.h"
#include "sim/net/NetSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace kvxsim {

namespace {
constexpr int kTooMuchData = -223;
constexpr size_t kFlushSize = 64 * 1024;
} // namespace

RawServer::RawServer(SharedInstrument& instrument, StopFlag& stop, size_t maxMessage,
                     std::chrono::milliseconds connectionTimeout)
    : instrument_(instrument), stop_(stop), maxMessage_(maxMessage),
      connectionTimeout_(connectionTimeout) {}

void RawServer::Serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    MessageFramer framer(maxMessage_);
    DropCounter drops(instrument_.Faults());
    ConnectionTimer timer(connectionTimeout_);
    // The responses to the messages of one received chunk go out together,
    // in one send (or several, past kFlushSize), as soon as the chunk is done.
    // output[sent...] is what has not gone out yet.
    std::string output;
    size_t sent = 0;
    bool broken = false;
    size_t cleared = 0; // bytes sent and dropped from output during a message
    auto flush = [&] {
        bool ok = !broken && SendAll(fd, std::string_view(output).substr(sent));
        output.clear();
        sent = 0;
        return ok;
    };
    // A long response goes out while it is produced, as far as the socket
    // takes it without waiting: a client that does not read holds up no
    // other client, and what it leaves unread stays within the reply bound.
    auto sink = [&](std::string& piece, bool mayGoOut) {
        // A long piece moves into an empty buffer instead of being copied.
        if (output.empty() && piece.size() > output.capacity())
            output.swap(piece);
        else
            output += piece;
        if (mayGoOut && !broken && output.size() - sent >= kFlushSize) {
            broken = !SendAvailable(fd, output, sent);
            if (sent == output.size()) {
                cleared += output.size();
                output.clear();
                sent = 0;
            }
        }
    };
    bool completed = false;
    auto onMessage = [&](std::string_view message) {
        completed = true;
        if (drops.DropNow(instrument_.Faults()))
            return false;
        size_t mark = output.size();
        cleared = 0;
        SharedInstrument::Outcome outcome = instrument_.Execute(message, sink);
        const SimFaults& faults = outcome.faults;
        drops.Served(faults);
        // What went out already stays out (only a message that set the fault
        // itself can have sent some).
        mark = std::max(mark > cleared ? mark - cleared : 0, sent);
        if (!outcome.reply.responded || faults.hangQueries) {
            output.resize(mark);
            return !broken;
        }
        int delayMs = std::max(faults.replyDelayMs, outcome.reply.delayMs);
        if (delayMs > 0) {
            // The responses already due go first; this one waits its delay.
            std::string response = output.substr(mark);
            output.resize(mark);
            if (!flush() || !stop_.SleepFor(std::chrono::milliseconds(delayMs)))
                return false;
            output = std::move(response);
            mark = 0;
        }
        output += '\n';
        // The faults of a misbehaving instrument: a response sent twice, or
        // a line sent unasked ahead of it, in the same piece.
        if (outcome.duplicate)
            output.append(output, mark, std::string::npos);
        if (outcome.stray)
            output.insert(mark, "0\n");
        return broken ? false : output.size() - sent < kFlushSize || flush();
    };
    auto onOverflow = [&] { instrument_.QueueError(kTooMuchData); };

    char buffer[65536];
    for (;;) {
        bool timedOut = false;
        ssize_t n = RecvBefore(fd, buffer, sizeof buffer, timer.Get(), timedOut);
        if (n <= 0 || stop_.IsSet())
            return;
        bool more =
            framer.Feed(std::string_view(buffer, static_cast<size_t>(n)), onMessage, onOverflow);
        // Whatever was answered before a drop still reaches the client.
        if (!flush() || !more)
            return;
        timer.Update(completed, framer.Partial());
        completed = false;
    }
}

} // namespace kvxsim
