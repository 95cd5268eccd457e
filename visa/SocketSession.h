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
// After a time-out the stream is out of step: the reply that was waited for
// may still arrive. Another read keeps waiting for it. The next write,
// though, starts a new query; it first closes the connection, drops every
// buffered byte and connects afresh, so that a late reply can never be read
// as the answer to that query. A connection the peer has closed is lost: every
// later call fails at once with VI_ERROR_CONN_LOST.
#pragma once

#include "Session.h"
#include "TcpSocket.h"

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

private:
    ViStatus reconnectIfOutOfStep(Deadline deadline);
    void takeAvailable();
    void discardInput();
    std::size_t buffered() const { return buffer_.size() - start_; }

    TcpSocket socket_;
    std::vector<ViByte> buffer_; // received bytes not yet read: [start_, size)
    std::size_t start_ = 0;
    bool peerClosed_ = false; // the peer has closed; buffered bytes may remain
    bool lost_ = false;
    bool outOfStep_ = false;
};

} // namespace lanvisa
