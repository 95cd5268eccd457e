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
// Bytes the instrument sends unasked are no answer to what the caller writes
// next: before a write, what is buffered and what has arrived in the kernel
// (at most kMaxDrain bytes per write, so a peer that never stops sending
// cannot hold the write) is dropped and counted (LANVISA_ATTR_STALE_BYTES),
// so that a reply sent twice, or a line sent unasked, never shifts later
// answers. The same look notices a peer that has hung up before the message
// goes out. It costs one non-blocking system call per write. A reply that
// arrives after the write that follows it (a late one) is read as usual;
// telling it from the answer is the caller's business.
//
// The exact clock costs dozens of nanoseconds, more than the rest of the
// library's work on a query: a write reads it only when the instrument does
// not take the message at once, and a read once, for its deadline.
#pragma once

#include "Session.h"
#include "TcpSocket.h"

#include <atomic>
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
    bool staleBytes(ViUInt64* count) const override {
        *count = staleBytes_.load(std::memory_order_relaxed);
        return true;
    }

public:
    static constexpr std::size_t kMaxDrain = 16u * 1024u * 1024u;

private:
    // Drops what has arrived, at most kMaxDrain bytes; returns how many.
    std::size_t dropAvailable();
    std::size_t buffered() const { return buffer_.size() - start_; }

    TcpSocket socket_;
    std::vector<ViByte> buffer_; // received bytes not yet read: [start_, size)
    std::size_t start_ = 0;
    bool peerClosed_ = false; // the peer has closed; buffered bytes may remain
    bool lost_ = false;
    std::atomic<ViUInt64> staleBytes_{0}; // read by viGetAttribute outside the I/O lock
};

} // namespace lanvisa
