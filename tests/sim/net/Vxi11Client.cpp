/*
 * Turns VXI-11 core and abort requests and portmapper lookups into ONC RPC calls on loopback and
 * returns the raw result fields. Apart from the UDP lookup, a request is encoded with XdrWriter in
 * wire order, sent through RpcConnection::Call, and its results are decoded with XdrReader in
 * reply order. Call relies on RawRecord, which sends one record and blocks for one reply, so a
 * connection carries one call at a time. A call without usable results shows as -1 or nullopt,
 * while error codes from the server are passed on unchanged.
 */
#include "sim/net/Vxi11Client.h"

#include "sim/net/OncRpc.h"
#include "sim/net/PortmapperClient.h"
#include "sim/net/XdrReader.h"
#include "sim/net/XdrWriter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace simtest {

using kvxsim::XdrReader;
using kvxsim::XdrWriter;

namespace {
constexpr uint32_t kCore = 0x0607AF;
constexpr uint32_t kAbort = 0x0607B0;
constexpr uint32_t kPortmapper = 100000;
} // namespace

// A failed socket or connect leaves fd_ at -1. Connected() reports that, and RawRecord tests it
// before it touches the socket.
RpcConnection::RpcConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Every reply is awaited for at most ten seconds.
    timeval tv{10, 0};
    if (fd_ >= 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

RpcConnection::~RpcConnection() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string> RpcConnection::RawRecord(std::string_view message) {
    if (fd_ < 0 || !kvxsim::WriteRecord(fd_, message))
        return std::nullopt;
    std::string reply;
    // Replies are bounded at 1 << 24 bytes, 16 MiB.
    if (kvxsim::ReadRecord(fd_, 1 << 24, reply) != kvxsim::RecordStatus::Ok)
        return std::nullopt;
    return reply;
}

std::optional<std::string> RpcConnection::Call(uint32_t program, uint32_t version,
                                               uint32_t procedure, std::string_view args,
                                               int* acceptStat) {
    // Each call takes a new number, so a late reply to an earlier, timed-out call cannot pass for
    // the answer to this one.
    uint32_t xid = xid_++;
    // Set before anything can fail, so each early return below leaves -1, which is no valid
    // accept_stat.
    if (acceptStat)
        *acceptStat = -1;
    auto reply = RawRecord(kvxsim::EncodeRpcCall(xid, program, version, procedure, args));
    if (!reply)
        return std::nullopt;
    // xid, REPLY, MSG_ACCEPTED, verifier, accept_stat
    XdrReader in(*reply);
    // Each U32() consumes a word and the chain runs left to right, so the order of the comparisons
    // is the order on the wire.
    if (in.U32() != xid || in.U32() != 1 || in.U32() != 0)
        return std::nullopt;
    // The verifier is a flavor word and a body of at most 400 bytes. It is skipped, but must be
    // consumed to reach accept_stat.
    in.U32();
    in.Opaque(400);
    uint32_t stat = in.U32();
    // A truncated reply is rejected here, before its stat could reach the caller.
    if (!in.Ok())
        return std::nullopt;
    if (acceptStat)
        *acceptStat = static_cast<int>(stat);
    if (stat != 0)
        return std::nullopt;
    return std::string(in.Rest());
}

CreateLinkResult Vxi11Client::CreateLink(std::string_view device, bool lockDevice,
                                         uint32_t lockTimeout) {
    XdrWriter args;
    args.I32(4711);
    args.Bool(lockDevice);
    args.U32(lockTimeout);
    args.Opaque(device);
    CreateLinkResult result;
    if (auto r = rpc_.Call(kCore, 1, 10, args.Data())) {
        XdrReader in(*r);
        result.error = in.I32();
        result.lid = in.I32();
        result.abortPort = in.U32();
        result.maxRecvSize = in.U32();
    }
    // Without a reply the defaults remain: error -1 and lid 0.
    return result;
}

std::pair<int32_t, uint32_t> Vxi11Client::Write(int32_t lid, std::string_view data, int32_t flags,
                                                uint32_t ioTimeout, uint32_t lockTimeout) {
    XdrWriter args;
    args.I32(lid);
    args.U32(ioTimeout);
    args.U32(lockTimeout);
    // The flags follow both timeouts here, whereas GenericParms puts them ahead.
    args.I32(flags);
    args.Opaque(data);
    auto r = rpc_.Call(kCore, 1, 11, args.Data());
    if (!r)
        return {-1, 0};
    XdrReader in(*r);
    int32_t error = in.I32();
    return {error, in.U32()};
}

ReadResult Vxi11Client::Read(int32_t lid, uint32_t requestSize, uint32_t ioTimeout, int32_t flags,
                             char termChar, uint32_t lockTimeout) {
    XdrWriter args;
    args.I32(lid);
    args.U32(requestSize);
    args.U32(ioTimeout);
    args.U32(lockTimeout);
    args.I32(flags);
    // XDR sends a byte as a whole word. Without the cast a signed char 0xFF would widen to
    // 0xFFFFFFFF instead of 255.
    args.U32(static_cast<uint8_t>(termChar));
    ReadResult result;
    if (auto r = rpc_.Call(kCore, 1, 12, args.Data())) {
        XdrReader in(*r);
        result.error = in.I32();
        result.reason = in.I32();
        result.data = std::string(in.Opaque(1 << 24));
    }
    return result;
}

// Serves the procedures whose only result is an error code.
int32_t Vxi11Client::ErrorOnly(uint32_t procedure, std::string_view args) {
    auto r = rpc_.Call(kCore, 1, procedure, args);
    if (!r)
        return -1;
    XdrReader in(*r);
    return in.I32();
}

namespace {
std::string GenericParms(int32_t lid, int32_t flags) {
    XdrWriter args;
    args.I32(lid);
    args.I32(flags);
    // Lock timeout 0, then an I/O timeout of 1000 ms.
    args.U32(0);
    args.U32(1000);
    return args.Take();
}
std::string LinkOnly(int32_t lid) {
    XdrWriter args;
    args.I32(lid);
    return args.Take();
}
} // namespace

std::pair<int32_t, uint8_t> Vxi11Client::ReadStb(int32_t lid) {
    auto r = rpc_.Call(kCore, 1, 13, GenericParms(lid, 0));
    if (!r)
        return {-1, 0};
    XdrReader in(*r);
    int32_t error = in.I32();
    return {error, static_cast<uint8_t>(in.U32())};
}

int32_t Vxi11Client::Clear(int32_t lid) {
    return ErrorOnly(15, GenericParms(lid, 0));
}

int32_t Vxi11Client::Lock(int32_t lid, int32_t flags, uint32_t lockTimeout) {
    XdrWriter args;
    args.I32(lid);
    args.I32(flags);
    args.U32(lockTimeout);
    return ErrorOnly(18, args.Data());
}

int32_t Vxi11Client::Unlock(int32_t lid) {
    return ErrorOnly(19, LinkOnly(lid));
}
int32_t Vxi11Client::DestroyLink(int32_t lid) {
    return ErrorOnly(23, LinkOnly(lid));
}

std::optional<std::string> Vxi11Client::Query(int32_t lid, std::string_view message) {
    if (Write(lid, message).first != 0)
        return std::nullopt;
    std::string response;
    for (;;) {
        ReadResult r = Read(lid);
        if (r.error != 0)
            return std::nullopt;
        response += r.data;
        // Bit 4 is END. A 10000-byte response takes three reads of 4096, 4096 and 1808 bytes, and
        // only the last one carries it.
        if (r.reason & 4)
            break;
    }
    if (!response.empty() && response.back() == '\n')
        response.pop_back();
    return response;
}

// Uses a connection of its own, so it can run while another thread is blocked in Read on the core
// channel.
int32_t DeviceAbort(int abortPort, int32_t lid) {
    RpcConnection rpc(abortPort);
    auto r = rpc.Call(kAbort, 1, 1, LinkOnly(lid));
    if (!r)
        return -1;
    XdrReader in(*r);
    return in.I32();
}

std::optional<uint32_t> PortmapperGetPort(int port, bool udp, uint32_t program, uint32_t version) {
    if (udp) {
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        // The 6 is IPPROTO_TCP on both paths: udp selects how the question travels, not which kind
        // of port is asked for.
        return kvxsim::PortmapperClient(loopback, static_cast<uint16_t>(port), 2000)
            .GetPort(program, version, 6);
    }
    RpcConnection rpc(port);
    XdrWriter args;
    args.U32(program);
    args.U32(version);
    args.U32(6);
    // GETPORT's argument has a port field too, which the lookup ignores.
    args.U32(0);
    auto r = rpc.Call(kPortmapper, 2, 3, args.Data());
    if (!r)
        return std::nullopt;
    XdrReader in(*r);
    return in.U32();
}

} // namespace simtest
