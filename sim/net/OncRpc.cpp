#include "sim/net/OncRpc.h"

#include "sim/net/NetSocket.h"
#include "sim/net/XdrWriter.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvxsim {

namespace {

constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kMsgAccepted = 0;
constexpr uint32_t kMsgDenied = 1;
constexpr uint32_t kRpcMismatch = 0;
constexpr uint32_t kRpcVersion = 2;
constexpr size_t kMaxAuthBytes = 400;

void AcceptedHeader(XdrWriter& out, uint32_t xid, uint32_t stat) {
    out.U32(xid);
    out.U32(kReply);
    out.U32(kMsgAccepted);
    out.U32(0); // verifier AUTH_NONE
    out.U32(0);
    out.U32(stat);
}

} // namespace

bool ServeRpcCallFramed(std::string_view message, uint32_t program, uint32_t version,
                        const RpcReplyWriter& procedure, std::string& reply) {
    XdrReader in(message);
    uint32_t xid = in.U32();
    if (in.U32() != kCall || !in.Ok())
        return false;
    uint32_t rpcVersion = in.U32();
    uint32_t callProgram = in.U32();
    uint32_t callVersion = in.U32();
    uint32_t callProcedure = in.U32();
    in.U32(); // credentials: flavour and body
    in.Opaque(kMaxAuthBytes);
    in.U32(); // verifier
    in.Opaque(kMaxAuthBytes);
    if (rpcVersion == kRpcVersion && !in.Ok())
        return false;
    const size_t start = reply.size();
    XdrWriter out(reply);
    out.U32(0); // the record mark, set below
    if (rpcVersion != kRpcVersion) {
        out.U32(xid);
        out.U32(kReply);
        out.U32(kMsgDenied);
        out.U32(kRpcMismatch);
        out.U32(kRpcVersion);
        out.U32(kRpcVersion);
    } else if (callProgram != program) {
        AcceptedHeader(out, xid, kRpcProgUnavail);
    } else if (callVersion != version) {
        AcceptedHeader(out, xid, kRpcProgMismatch);
        out.U32(version);
        out.U32(version);
    } else {
        AcceptedHeader(out, xid, kRpcSuccess);
        const size_t results = reply.size();
        XdrReader args(in.Rest());
        uint32_t stat = procedure(callProcedure, args, out);
        if (stat == kRpcSuccess && !args.Ok())
            stat = kRpcGarbageArgs;
        if (stat != kRpcSuccess) {
            reply.resize(results - 4);
            out.U32(stat);
        }
    }
    uint32_t mark = 0x80000000u | static_cast<uint32_t>(reply.size() - start - 4);
    for (int i = 0; i < 4; ++i)
        reply[start + static_cast<size_t>(i)] = static_cast<char>(mark >> (24 - 8 * i));
    return true;
}

std::optional<std::string> ServeRpcCall(std::string_view message, uint32_t program,
                                        uint32_t version, const RpcProcedure& procedure) {
    std::string reply;
    bool answered = ServeRpcCallFramed(
        message, program, version,
        [&](uint32_t callProcedure, XdrReader& args, XdrWriter& results) {
            RpcResult result = procedure(callProcedure, args);
            results.Encoded(result.body);
            return result.acceptStat;
        },
        reply);
    if (!answered)
        return std::nullopt;
    return reply.substr(4);
}

std::string EncodeRpcCall(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure,
                          std::string_view args) {
    XdrWriter out;
    out.U32(xid);
    out.U32(kCall);
    out.U32(kRpcVersion);
    out.U32(program);
    out.U32(version);
    out.U32(procedure);
    out.U32(0); // AUTH_NONE credentials and verifier
    out.U32(0);
    out.U32(0);
    out.U32(0);
    std::string call = out.Take();
    call += args;
    return call;
}

std::optional<std::string_view> DecodeRpcReply(std::string_view message, uint32_t xid) {
    XdrReader in(message);
    if (in.U32() != xid || in.U32() != kReply || in.U32() != kMsgAccepted)
        return std::nullopt;
    in.U32();
    in.Opaque(kMaxAuthBytes);
    if (in.U32() != kRpcSuccess || !in.Ok())
        return std::nullopt;
    return in.Rest();
}

RecordStatus ReadRecord(int fd, size_t maxSize, std::string& record) {
    record.clear();
    for (;;) {
        char header[4];
        if (!RecvExact(fd, header, sizeof header))
            return RecordStatus::Closed;
        XdrReader mark(std::string_view(header, sizeof header));
        uint32_t word = mark.U32();
        bool last = (word & 0x80000000u) != 0;
        size_t length = word & 0x7fffffffu;
        if (length > maxSize - record.size())
            return RecordStatus::TooLarge;
        size_t start = record.size();
        record.resize(start + length);
        if (!RecvExact(fd, record.data() + start, length))
            return RecordStatus::Closed;
        if (last)
            return RecordStatus::Ok;
    }
}

bool WriteRecord(int fd, std::string_view message) {
    XdrWriter mark;
    mark.U32(0x80000000u | static_cast<uint32_t>(message.size()));
    std::string framed = mark.Take();
    framed += message;
    return SendAll(fd, framed);
}

namespace {
constexpr size_t kReaderBuffer = 64 * 1024;
constexpr size_t kReaderMinimumSpace = 16 * 1024;

uint32_t MarkAt(const std::string& buffer, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(buffer[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
} // namespace

RecordStatus RecordReader::Next(int fd, size_t maxSize, std::string_view& record) {
    for (;;) {
        // Walk the fragments of the pending record; take it when its last
        // fragment is complete.
        size_t pos = begin_;
        size_t total = 0;
        size_t fragments = 0;
        bool complete = false;
        while (end_ - pos >= 4) {
            uint32_t word = MarkAt(buffer_, pos);
            size_t length = word & 0x7fffffffu;
            if (length > maxSize - total)
                return RecordStatus::TooLarge;
            if (end_ - pos - 4 < length)
                break;
            total += length;
            pos += 4 + length;
            ++fragments;
            if ((word & 0x80000000u) != 0) {
                complete = true;
                break;
            }
        }
        if (complete) {
            char* base = buffer_.data();
            if (fragments == 1) {
                record = std::string_view(base + begin_ + 4, total);
            } else {
                // Join the fragments in place, each body moved over the marks before it.
                size_t to = begin_;
                for (size_t from = begin_; from < pos;) {
                    size_t length = MarkAt(buffer_, from) & 0x7fffffffu;
                    std::memmove(base + to, base + from + 4, length);
                    to += length;
                    from += 4 + length;
                }
                record = std::string_view(base + begin_, total);
            }
            begin_ = pos;
            return RecordStatus::Ok;
        }
        // Make room at the end and receive what there is.
        if (begin_ == end_)
            begin_ = end_ = 0;
        if (buffer_.size() - end_ < kReaderMinimumSpace && begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < kReaderMinimumSpace)
            buffer_.resize(
                std::max({kReaderBuffer, buffer_.size() * 2, end_ + kReaderMinimumSpace}));
        ssize_t n = ::recv(fd, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return RecordStatus::Closed;
        end_ += static_cast<size_t>(n);
    }
}

} // namespace kvxsim
