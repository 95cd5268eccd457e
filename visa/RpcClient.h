// An ONC RPC client on one TCP connection. Calls are answered in order; a
// call abandoned at its deadline leaves its reply on the stream, and the next
// call skips it by its transaction id. Bytes of a call that could not be sent
// in time are sent before the next call, so the record framing stays intact.
#pragma once

#include "Deadline.h"
#include "RpcMessage.h"
#include "TcpSocket.h"
#include "XdrReader.h"
#include "visa.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lanvisa {

class RpcClient {
public:
    ViStatus connect(const std::string& host, std::uint16_t port, Deadline deadline);
    void close();
    bool isOpen() const { return socket_.isOpen(); }
    std::string peerAddress() const { return socket_.peerAddress(); }

    // One call. On VI_SUCCESS, *results reads the procedure's results, which
    // live in this client until the next call. VI_ERROR_TMO at the deadline,
    // VI_ERROR_CONN_LOST when the connection broke, VI_ERROR_IO when the
    // server refused the call or sent something that is not a reply.
    ViStatus call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                  const std::vector<std::uint8_t>& args, Deadline deadline, XdrReader* results);

    // What the last VI_ERROR_IO from call() was about.
    RpcReplyStatus lastReplyStatus() const { return lastReply_; }

private:
    ViStatus flushPending(Deadline deadline);

    TcpSocket socket_;
    RecordAssembler assembler_;
    std::vector<std::uint8_t> unsent_;
    std::vector<std::uint8_t> reply_;
    std::vector<std::uint8_t> chunk_; // receive buffer, kept between calls
    std::uint32_t xid_ = 0;
    RpcReplyStatus lastReply_ = RpcReplyStatus::Success;
};

} // namespace lanvisa
