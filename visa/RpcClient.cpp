#include "RpcClient.h"

#include <chrono>
#include <random>

namespace lanvisa {

ViStatus RpcClient::connect(const std::string& host, std::uint16_t port, Deadline deadline) {
    close();
    // Start from an unpredictable xid so that a reply meant for an earlier
    // connection's call is never mistaken for ours.
    std::random_device rd;
    xid_ = rd() ^
           static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return socket_.connect(host, port, deadline);
}

void RpcClient::close() {
    socket_.close();
    assembler_.clear();
    unsent_.clear();
}

ViStatus RpcClient::flushPending(Deadline deadline) {
    if (unsent_.empty())
        return VI_SUCCESS;
    std::size_t sent = 0;
    ViStatus st = socket_.sendAll(unsent_.data(), unsent_.size(), deadline, &sent);
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(sent));
    return st;
}

ViStatus RpcClient::call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                         const std::vector<std::uint8_t>& args, Deadline deadline,
                         XdrReader* results) {
    if (!socket_.isOpen())
        return VI_ERROR_CONN_LOST;
    ViStatus st = flushPending(deadline);
    if (st != VI_SUCCESS)
        return st;
    std::uint32_t xid = ++xid_;
    std::vector<std::uint8_t> message =
        RpcMessage::encodeCall(xid, program, version, procedure, args);
    std::size_t sent = 0;
    st = socket_.sendAll(message.data(), message.size(), deadline, &sent);
    if (st != VI_SUCCESS) {
        if (sent > 0 && sent < message.size())
            unsent_.assign(message.begin() + static_cast<std::ptrdiff_t>(sent), message.end());
        return st;
    }

    if (chunk_.empty())
        chunk_.resize(64 * 1024);
    for (;;) {
        bool overflow = false;
        while (assembler_.takeRecord(&reply_, &overflow)) {
            RpcReplyStatus rs = RpcMessage::decodeReply(reply_.data(), reply_.size(), xid, results);
            if (rs == RpcReplyStatus::WrongXid)
                continue; // the late reply to an abandoned call
            lastReply_ = rs;
            return rs == RpcReplyStatus::Success ? VI_SUCCESS : VI_ERROR_IO;
        }
        if (overflow) {
            lastReply_ = RpcReplyStatus::NotAReply;
            close();
            return VI_ERROR_CONN_LOST;
        }
        std::size_t got = 0;
        st = socket_.receiveSome(chunk_.data(), chunk_.size(), deadline, &got);
        if (st != VI_SUCCESS)
            return st;
        assembler_.append(chunk_.data(), got);
    }
}

} // namespace lanvisa
