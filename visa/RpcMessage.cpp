#include "RpcMessage.h"

#include "XdrWriter.h"

namespace lanvisa {

namespace {
constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kAuthNone = 0;
constexpr std::uint32_t kMsgAccepted = 0;
constexpr std::uint32_t kLastFragment = 0x80000000u;
} // namespace

std::vector<std::uint8_t> RpcMessage::encodeCall(std::uint32_t xid, std::uint32_t program,
                                                 std::uint32_t version, std::uint32_t procedure,
                                                 const std::vector<std::uint8_t>& args) {
    XdrWriter w;
    w.putUint32(0); // record mark, filled in below
    w.putUint32(xid);
    w.putUint32(kCall);
    w.putUint32(kRpcVersion);
    w.putUint32(program);
    w.putUint32(version);
    w.putUint32(procedure);
    w.putUint32(kAuthNone); // credentials
    w.putUint32(0);
    w.putUint32(kAuthNone); // verifier
    w.putUint32(0);
    std::vector<std::uint8_t>& out = w.bytes();
    out.insert(out.end(), args.begin(), args.end());
    std::uint32_t mark = kLastFragment | static_cast<std::uint32_t>(out.size() - 4);
    out[0] = static_cast<std::uint8_t>(mark >> 24);
    out[1] = static_cast<std::uint8_t>(mark >> 16);
    out[2] = static_cast<std::uint8_t>(mark >> 8);
    out[3] = static_cast<std::uint8_t>(mark);
    return std::move(out);
}

RpcReplyStatus RpcMessage::decodeReply(const std::uint8_t* data, std::size_t size,
                                       std::uint32_t xid, XdrReader* results) {
    XdrReader r(data, size);
    std::uint32_t gotXid = r.getUint32();
    std::uint32_t type = r.getUint32();
    if (!r.ok() || type != kReply)
        return RpcReplyStatus::NotAReply;
    if (gotXid != xid)
        return RpcReplyStatus::WrongXid;
    std::uint32_t replyStat = r.getUint32();
    if (!r.ok())
        return RpcReplyStatus::NotAReply;
    if (replyStat != kMsgAccepted)
        return RpcReplyStatus::Denied;
    r.getUint32(); // verifier flavour
    std::size_t verfSize = 0;
    r.getOpaque(&verfSize, 400);
    std::uint32_t acceptStat = r.getUint32();
    if (!r.ok())
        return RpcReplyStatus::NotAReply;
    switch (acceptStat) {
    case 0:
        *results = r;
        return RpcReplyStatus::Success;
    case 1:
        return RpcReplyStatus::ProgUnavail;
    case 2:
        return RpcReplyStatus::ProgMismatch;
    case 3:
        return RpcReplyStatus::ProcUnavail;
    case 4:
        return RpcReplyStatus::GarbageArgs;
    default:
        return RpcReplyStatus::SystemError;
    }
}

void RecordAssembler::append(const std::uint8_t* data, std::size_t size) {
    if (start_ > 0 && start_ == stream_.size()) {
        stream_.clear();
        start_ = 0;
    }
    stream_.insert(stream_.end(), data, data + size);
}

bool RecordAssembler::takeRecord(std::vector<std::uint8_t>* record, bool* overflow) {
    *overflow = false;
    // Walk the fragments from the start of the pending record; only a record
    // whose last fragment is complete is taken.
    std::size_t pos = start_;
    std::size_t total = 0;
    for (;;) {
        if (stream_.size() - pos < 4)
            return false;
        std::uint32_t mark =
            (std::uint32_t(stream_[pos]) << 24) | (std::uint32_t(stream_[pos + 1]) << 16) |
            (std::uint32_t(stream_[pos + 2]) << 8) | std::uint32_t(stream_[pos + 3]);
        std::size_t length = mark & 0x7FFFFFFFu;
        total += length;
        if (total > kMaxRecord) {
            *overflow = true;
            return false;
        }
        if (stream_.size() - pos - 4 < length)
            return false;
        pos += 4 + length;
        if ((mark & kLastFragment) != 0)
            break;
    }
    record->clear();
    record->reserve(total);
    std::size_t p = start_;
    while (p < pos) {
        std::uint32_t mark = (std::uint32_t(stream_[p]) << 24) |
                             (std::uint32_t(stream_[p + 1]) << 16) |
                             (std::uint32_t(stream_[p + 2]) << 8) | std::uint32_t(stream_[p + 3]);
        std::size_t length = mark & 0x7FFFFFFFu;
        record->insert(record->end(), stream_.begin() + static_cast<std::ptrdiff_t>(p + 4),
                       stream_.begin() + static_cast<std::ptrdiff_t>(p + 4 + length));
        p += 4 + length;
    }
    start_ = pos;
    if (start_ == stream_.size()) {
        stream_.clear();
        start_ = 0;
    } else if (start_ > stream_.size() / 2) {
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return true;
}

} // namespace lanvisa
