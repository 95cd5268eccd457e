#include "sim/net/OncRpc.h"

#include "sim/net/NetSocket.h"
#include "sim/net/XdrWriter.h"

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

std::optional<std::string> ServeRpcCall(std::string_view message, uint32_t program,
                                        uint32_t version, const RpcProcedure& procedure) {
    XdrReader in(message);
    uint32_t xid = in.U32();
    if (in.U32() != kCall || !in.Ok())
        return std::nullopt;
    uint32_t rpcVersion = in.U32();
    uint32_t callProgram = in.U32();
    uint32_t callVersion = in.U32();
    uint32_t callProcedure = in.U32();
    in.U32(); // credentials: flavour and body
    in.Opaque(kMaxAuthBytes);
    in.U32(); // verifier
    in.Opaque(kMaxAuthBytes);
    XdrWriter out;
    if (rpcVersion != kRpcVersion) {
        out.U32(xid);
        out.U32(kReply);
        out.U32(kMsgDenied);
        out.U32(kRpcMismatch);
        out.U32(kRpcVersion);
        out.U32(kRpcVersion);
        return out.Take();
    }
    if (!in.Ok())
        return std::nullopt;
    if (callProgram != program) {
        AcceptedHeader(out, xid, kRpcProgUnavail);
        return out.Take();
    }
    if (callVersion != version) {
        AcceptedHeader(out, xid, kRpcProgMismatch);
        out.U32(version);
        out.U32(version);
        return out.Take();
    }
    XdrReader args(in.Rest());
    RpcResult result = procedure(callProcedure, args);
    if (result.acceptStat == kRpcSuccess && !args.Ok())
        result.acceptStat = kRpcGarbageArgs;
    AcceptedHeader(out, xid, result.acceptStat);
    std::string reply = out.Take();
    if (result.acceptStat == kRpcSuccess)
        reply += result.body;
    return reply;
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

} // namespace kvxsim
