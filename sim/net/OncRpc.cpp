/*
 * Encodes and decodes ONC RPC calls and replies, and splits a TCP stream into record-marked
 * messages. On the serving side a received record goes to ServeRpcCallFramed, which checks the
 * call header, lets the procedure write its results straight into the reply and fills in the
 * record mark last. ReadRecord reads each mark and body straight from the socket, while
 * RecordReader buffers what arrives and joins fragments in place. After TooLarge the rest of the
 * record is still unread, so the stream cannot be used for further records.
 */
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

// The status must stay the last word written: ServeRpcCallFramed replaces it by cutting the final
// four bytes.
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
    // A call with another RPC version may lay out the remaining fields differently, so failing to
    // decode them does not matter there; it still gets the denial below.
    if (rpcVersion == kRpcVersion && !in.Ok())
        return false;
    // The reply string may already hold earlier replies, so the mark's place and the length are
    // measured from here.
    const size_t start = reply.size();
    XdrWriter out(reply);
    out.U32(0); // the record mark, set below
    if (rpcVersion != kRpcVersion) {
        out.U32(xid);
        out.U32(kReply);
        out.U32(kMsgDenied);
        out.U32(kRpcMismatch);
        // Lowest and highest supported version, both 2.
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
        // Arguments are decoded inside the procedure, so only now is it known whether they were
        // well formed.
        if (stat == kRpcSuccess && !args.Ok())
            stat = kRpcGarbageArgs;
        if (stat != kRpcSuccess) {
            // Cuts the partial results and the success word before them. With an empty reply at
            // the start, results is 28 (mark plus six words), so the reply shrinks to 24 and the
            // new status brings it back to 28.
            reply.resize(results - 4);
            out.U32(stat);
        }
    }
    // The top bit flags the last fragment and the low 31 bits give the length without the mark: a
    // 28-byte reply gets 0x80000018, sent high byte first.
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
            // The body is written whatever the status, since ServeRpcCallFramed drops it again on
            // failure.
            results.Encoded(result.body);
            return result.acceptStat;
        },
        reply);
    if (!answered)
        return std::nullopt;
    // Strips the record mark, which a caller of this form does not expect.
    return reply.substr(4);
}

// Here args must already be XDR-encoded, as they are appended unchanged; the result has no record
// mark, which WriteRecord adds.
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

// The results are a view into message, so they last only as long as its bytes.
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
    size_t counted = 0;
    for (;;) {
        char header[4];
        if (!RecvExact(fd, header, sizeof header))
            return RecordStatus::Closed;
        XdrReader mark(std::string_view(header, sizeof header));
        uint32_t word = mark.U32();
        bool last = (word & 0x80000000u) != 0;
        size_t length = word & 0x7fffffffu;
        counted += 4;
        // The first test keeps maxSize - counted from wrapping below zero. With maxSize 100, a
        // single fragment may hold at most 96 bytes.
        if (counted > maxSize || length > maxSize - counted)
            return RecordStatus::TooLarge;
        counted += length;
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
    // The length shares its word with the last-fragment flag, so message must be shorter than
    // 0x80000000 bytes.
    mark.U32(0x80000000u | static_cast<uint32_t>(message.size()));
    std::string framed = mark.Take();
    framed += message;
    return SendAll(fd, framed);
}

namespace {
constexpr size_t kReaderBuffer = 64 * 1024;
constexpr size_t kReaderMinimumSpace = 16 * 1024;

uint32_t MarkAt(const std::string& buffer, size_t at) {
    // Going through uint8_t stops sign extension: a char holding 0x80 would otherwise become
    // 0xffffff80 and spoil the other bytes.
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(buffer[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
} // namespace

void RecordReader::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        MakeRoom();
        // MakeRoom leaves free space at the end, so n is above zero and the loop advances.
        size_t n = std::min(bytes.size(), buffer_.size() - end_);
        std::memcpy(buffer_.data() + end_, bytes.data(), n);
        end_ += n;
        bytes.remove_prefix(n);
    }
}

RecordStatus RecordReader::Take(size_t maxSize, std::string_view& record) {
    char* base = buffer_.data();
    while (end_ - scan_ >= 4) {
        uint32_t word = MarkAt(buffer_, scan_);
        size_t length = word & 0x7fffffffu;
        if (counted_ + 4 > maxSize || length > maxSize - counted_ - 4)
            return RecordStatus::TooLarge;
        if (end_ - scan_ - 4 < length)
            break; // the body is still coming; its mark is read again then
        counted_ += 4 + length;
        // Example with fragments of 3 and 2 bytes from offset 0: the first sets kept_ and scan_ to
        // 7; the second body moves from 11 to 7, giving kept_ 9 and scan_ 13. The record is then
        // the 5 bytes from offset 4.
        if (kept_ == 0) {
            // The first fragment stays where it is, behind its mark.
            kept_ = 4 + length;
        } else {
            std::memmove(base + begin_ + kept_, base + scan_ + 4, length);
            kept_ += length;
        }
        scan_ += 4 + length;
        if ((word & 0x80000000u) != 0) {
            record = std::string_view(base + begin_ + 4, kept_ - 4);
            // Only the offsets move on; the record's bytes stay put until a later MakeRoom shifts
            // or reallocates the buffer.
            begin_ = scan_;
            kept_ = 0;
            counted_ = 0;
            return RecordStatus::Ok;
        }
    }
    return RecordStatus::Closed;
}

void RecordReader::MakeRoom() {
    // With nothing pending, going back to the front frees the whole buffer without copying.
    if (begin_ == end_) {
        begin_ = scan_ = end_ = 0;
        kept_ = 0;
    }
    if (buffer_.size() - end_ >= kReaderMinimumSpace)
        return;
    // Close the gaps: the pending record's kept bytes, then what is not
    // walked yet, go to the front.
    char* base = buffer_.data();
    if (begin_ > 0 || scan_ > begin_ + kept_) {
        // The kept bytes must move first: they end at or before scan_, so they cannot overwrite
        // unwalked bytes, while the reverse order could overwrite them.
        std::memmove(base, base + begin_, kept_);
        std::memmove(base + kept_, base + scan_, end_ - scan_);
        end_ = kept_ + (end_ - scan_);
        scan_ = kept_;
        begin_ = 0;
    }
    // The first call allocates 64 KiB; later growth at least doubles the size, which keeps
    // repeated copying of a long record cheap.
    if (buffer_.size() - end_ < kReaderMinimumSpace)
        buffer_.resize(std::max({kReaderBuffer, buffer_.size() * 2, end_ + kReaderMinimumSpace}));
}

RecordStatus RecordReader::Next(int fd, size_t maxSize, std::string_view& record,
                                ConnectionTimer* timer, bool otherPartial) {
    for (;;) {
        // Tried before receiving, because an earlier recv may have brought several records;
        // waiting first could block with a whole call already in the buffer.
        RecordStatus status = Take(maxSize, record);
        if (status != RecordStatus::Closed)
            return status;
        MakeRoom();
        // Updated before each wait, so a record begun by the last recv starts the deadline if none
        // is running, and further bytes of it do not extend that deadline.
        if (timer)
            timer->Update(false, Pending() || otherPartial);
        bool timedOut = false;
        ssize_t n = RecvBefore(fd, buffer_.data() + end_, buffer_.size() - end_,
                               timer ? timer->Get() : Deadline{}, timedOut);
        if (timedOut)
            return RecordStatus::TimedOut;
        if (n <= 0)
            return RecordStatus::Closed;
        end_ += static_cast<size_t>(n);
    }
}

} // namespace kvxsim
