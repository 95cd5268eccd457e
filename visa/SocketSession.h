// TCPIP SOCKET sessions: messages over a raw TCP connection.
//
// Reading: bytes are taken until
//  - the term character, when VI_ATTR_TERMCHAR_EN is set (VI_SUCCESS_TERM_CHAR);
//  - a line feed, when VI_ATTR_SUPPRESS_END_EN is clear: a raw socket has no
//    END signal of its own, so the line feed that ends every message stands
//    for it (VI_SUCCESS);
//  - the caller's count (VI_SUCCESS_MAX_CNT);
// whichever comes first, however the reply is cut into TCP segments. Bytes
// after the end stay buffered for the next read.
//
// Writing: with VI_ATTR_SEND_END_EN set, a message that does not end in a
// line feed gets one.
//
// After a time-out the stream stays as it is: the reply that was waited for
// may still arrive, and the next read returns it, whether or not a new query
// was written meanwhile. Telling a late reply from the answer to a later
// query is the caller's business (the driver fences its queries); a session
// that connected afresh instead would lose the instrument for good whenever
// that new connection was refused once. A connection the peer has closed is
// lost: every later call fails at once with VI_ERROR_CONN_LOST, and stays so.
//
// Bytes the instrument sends unasked wait in the kernel until a read takes
// them. Before a write, what has arrived is taken into the session's buffer
// (at most kMaxUnread bytes are kept, the rest is dropped; at most kMaxDrain
// are taken per write, so a peer that never stops sending cannot hold the
// write), and a peer that has hung up is noticed before the message goes out.
// That look costs a system call; it is left out when a read or an earlier look
// found the connection drained less than kDrainedFor ago, which is the case
// for every query of a tight write-read loop. A hang-up in that window is
// noticed by the read that follows, at once.
//
// The exact clock costs dozens of nanoseconds, more than the rest of the
// library's work on a query: a write reads it only when the instrument does
// not take the message at once, and a read once, for its deadline. The window
// above is kept on the coarse clock, which moves on at the kernel's ticks, so
// it lasts until the next tick or so: a few milliseconds at most.
#pragma once

#include "Session.h"
#include "TcpSocket.h"

#include <chrono>
#include <vector>

namespace lanvisa {

class SocketSession : public Session {
public:
    explicit SocketSession(const ResourceName& name) : Session(name) {}
    ~SocketSession() override { close(); }

    ViStatus open(Deadline deadline);

    ViStatus read(ViByte* buffer, ViUInt32 count, ViUInt32* returned) override;
    ViStatus write(const ViByte* buffer, ViUInt32 count, ViUInt32* returned) override;
    ViStatus clear() override;
    ViStatus readStatusByte(ViUInt16* status) override;
    ViStatus flush(ViUInt16 mask) override;
    void close() override;

protected:
    std::string peerAddress() const override { return socket_.peerAddress(); }

public:
    static constexpr std::size_t kMaxUnread = 4u * 1024u * 1024u;
    static constexpr std::size_t kMaxDrain = 16u * 1024u * 1024u;
    static constexpr std::chrono::microseconds kDrainedFor{1000};

private:
    // Takes what has arrived (at most kMaxDrain bytes) and keeps what fits
    // below kMaxUnread; keep = false drops all of it.
    void takeAvailable(bool keep);
    std::size_t buffered() const { return buffer_.size() - start_; }
    void markDrained(Deadline::Clock::time_point when) { drainedAt_ = when; }
    bool recentlyDrained(Deadline::Clock::time_point now) const {
        return now - drainedAt_ < kDrainedFor;
    }

    TcpSocket socket_;
    std::vector<ViByte> buffer_; // received bytes not yet read: [start_, size)
    std::size_t start_ = 0;
    bool peerClosed_ = false; // the peer has closed; buffered bytes may remain
    bool lost_ = false;
    // When the kernel's queue was last seen empty, on the coarse clock.
    Deadline::Clock::time_point drainedAt_{};
};

} // namespace lanvisa
