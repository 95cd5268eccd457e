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
                         const std::uint8_t* args, std::size_t argsSize, Deadline deadline,
                         XdrReader* results) {
    if (!socket_.isOpen())
        return VI_ERROR_CONN_LOST;
    ViStatus st = flushPending(deadline);
    if (st != VI_SUCCESS)
        return st;
    std::uint32_t xid = ++xid_;
    // Record mark, header and arguments go out in one send: one segment.
    RpcMessage::encodeCallInto(&message_, xid, program, version, procedure, args, argsSize);
    std::size_t sent = 0;
    st = socket_.sendAll(message_.data(), message_.size(), deadline, &sent);
    if (st != VI_SUCCESS) {
        if (sent > 0 && sent < message_.size())
            unsent_.assign(message_.begin() + static_cast<std::ptrdiff_t>(sent), message_.end());
        return st;
    }

    // The reply is received into the assembler and decoded where it lies.
    // The deadline is checked on every pass: a peer that keeps sending
    // replies to other calls, or records that never end, must not hold the
    // call past it.
    for (;;) {
        bool overflow = false;
        const std::uint8_t* record = nullptr;
        std::size_t size = 0;
        while (assembler_.nextRecord(&record, &size, &overflow)) {
            RpcReplyStatus rs = RpcMessage::decodeReply(record, size, xid, results);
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
        if (deadline.passed())
            return VI_ERROR_TMO;
        std::size_t capacity = 0;
        std::uint8_t* room = assembler_.space(&capacity);
        std::size_t got = 0;
        st = socket_.receiveSome(room, capacity, deadline, &got);
        if (st != VI_SUCCESS)
            return st;
        assembler_.commit(got);
    }
}

} // namespace lanvisa
