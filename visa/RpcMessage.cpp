/*
 * Builds ONC RPC calls, checks the replies to them and cuts a received byte stream into records.
 * Incoming bytes enter RecordAssembler through space() and commit(), or through append();
 * nextRecord() joins complete fragments in place, and decodeReply() reads the record that results.
 * Filling and parsing share one buffer and keep begin_ + joined_ <= raw_ <= end_, so a pointer
 * handed out lasts only until space() runs again.
 */
#include "RpcMessage.h"

#include <algorithm>
#include <cstring>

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
    std::vector<std::uint8_t> out;
    encodeCallInto(&out, xid, program, version, procedure, args.data(), args.size());
    return out;
}

// args must not point into *out, which is resized and overwritten here.
void RpcMessage::encodeCallInto(std::vector<std::uint8_t>* out, std::uint32_t xid,
                                std::uint32_t program, std::uint32_t version,
                                std::uint32_t procedure, const std::uint8_t* args,
                                std::size_t argsSize) {
    constexpr std::size_t kHeader = 11 * 4; // record mark and call header
    // The mark counts what follows it, not itself: 8 bytes of arguments give 44 - 4 + 8 = 48, so
    // the mark is 0x80000030 and the buffer 52 bytes.
    const std::uint32_t mark = kLastFragment | static_cast<std::uint32_t>(kHeader - 4 + argsSize);
    const std::uint32_t words[11] = {
        mark,      xid,       kCall, kRpcVersion, program, version,
        procedure, kAuthNone, 0,     kAuthNone,   0}; // credentials, verifier
    out->resize(kHeader + argsSize);
    std::uint8_t* p = out->data();
    for (std::uint32_t w : words) {
        p[0] = static_cast<std::uint8_t>(w >> 24);
        p[1] = static_cast<std::uint8_t>(w >> 16);
        p[2] = static_cast<std::uint8_t>(w >> 8);
        p[3] = static_cast<std::uint8_t>(w);
        p += 4;
    }
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (argsSize > 0)
        std::memcpy(p, args, argsSize);
}

RpcReplyStatus RpcMessage::decodeReply(const std::uint8_t* data, std::size_t size,
                                       std::uint32_t xid, XdrReader* results) {
    XdrReader r(data, size);
    std::uint32_t gotXid = r.getUint32();
    std::uint32_t type = r.getUint32();
    if (!r.ok() || type != kReply)
        return RpcReplyStatus::NotAReply;
    // Compared before any status, so that a refusal meant for an abandoned call is skipped by
    // RpcClient::call and does not end the current one.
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
    // The reader is copied as it stands, past the header: with an empty verifier that is six
    // words, so results start at byte 24. Other outcomes leave *results alone.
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

namespace {

// Needs four readable bytes; each is widened first, as shifting a promoted int by 24 could reach
// its sign bit.
std::uint32_t markAt(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

constexpr std::size_t kInitialBuffer = 64u * 1024u;
constexpr std::size_t kMinimumSpace = 16u * 1024u;

} // namespace

std::uint8_t* RecordAssembler::space(std::size_t* capacity) {
    if (!started_ && raw_ == end_)
        clear(); // nothing pending: start again at the front
    if (buffer_.size() - end_ < kMinimumSpace && (begin_ > 0 || raw_ > begin_ + joined_)) {
        // Move the joined bodies and the unparsed bytes to the front, over the
        // dropped marks and what was handed out already.
        std::uint8_t* base = buffer_.data();
        // The joined bodies move first: they end at or before raw_, so the pending bytes are still
        // whole. In the other order, pending bytes could overwrite bodies not yet moved.
        if (joined_ > 0)
            std::memmove(base, base + begin_, joined_);
        std::size_t pending = end_ - raw_;
        if (pending > 0)
            std::memmove(base + joined_, base + raw_, pending);
        begin_ = 0;
        raw_ = joined_;
        end_ = raw_ + pending;
    }
    if (buffer_.size() - end_ < kMinimumSpace)
        buffer_.resize(
            std::max(kInitialBuffer, std::max(buffer_.size() * 2, end_ + kMinimumSpace)));
    *capacity = buffer_.size() - end_;
    return buffer_.data() + end_;
}

void RecordAssembler::append(const std::uint8_t* data, std::size_t size) {
    // space() may offer less than size: 100 KB into a new assembler goes in as 64 KB, then 36 KB
    // once the buffer has doubled to 128 KB.
    while (size > 0) {
        std::size_t room = 0;
        std::uint8_t* to = space(&room);
        std::size_t n = std::min(room, size);
        std::memcpy(to, data, n);
        commit(n);
        data += n;
        size -= n;
    }
}

bool RecordAssembler::nextRecord(const std::uint8_t** data, std::size_t* size, bool* overflow) {
    *overflow = false;
    std::uint8_t* base = buffer_.data();
    // Say a body of 3 bytes and a last one of 2 arrive, with marks at 0 and 7 and bodies at 4 and
    // 11. The first sets begin_ = 4, joined_ = 3, raw_ = 7; the second moves down to 7, and 5
    // bytes are handed out from offset 4.
    for (;;) {
        if (end_ - raw_ < 4)
            return false;
        const std::uint32_t mark = markAt(base + raw_);
        const std::size_t length = mark & 0x7FFFFFFFu;
        const bool last = (mark & kLastFragment) != 0;
        // Judged from the mark alone, without waiting for the body. Nothing advances here, so
        // later calls overflow again until clear().
        if (wire_ + 4 + length > kMaxRecord) {
            *overflow = true;
            return false;
        }
        if (end_ - raw_ - 4 < length)
            return false; // the rest of this fragment is still to come
        if (!started_) {
            // The first fragment stays where it is; later ones join it.
            begin_ = raw_ + 4;
            joined_ = length;
            started_ = true;
        } else {
            if (length > 0)
                std::memmove(base + begin_ + joined_, base + raw_ + 4, length);
            joined_ += length;
        }
        raw_ += 4 + length;
        wire_ += 4 + length;
        if (last) {
            *data = base + begin_;
            *size = joined_;
            // The next record starts after this one; the one handed out stays
            // in place until space() moves bytes.
            begin_ = raw_;
            joined_ = 0;
            wire_ = 0;
            started_ = false;
            return true;
        }
    }
}

bool RecordAssembler::takeRecord(std::vector<std::uint8_t>* record, bool* overflow) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!nextRecord(&data, &size, overflow))
        return false;
    // The copy outlives the next space(), unlike the bytes nextRecord() points at.
    record->assign(data, data + size);
    return true;
}

} // namespace lanvisa
