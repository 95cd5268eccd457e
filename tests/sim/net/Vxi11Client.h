// A minimal VXI-11 client for the tests: ONC RPC calls over one TCP
// connection, and the core channel's procedures with their raw results, so
// that tests can check error codes and reasons exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simtest {

struct CreateLinkResult {
    int32_t error = -1;
    int32_t lid = 0;
    uint32_t abortPort = 0;
    uint32_t maxRecvSize = 0;
};
struct ReadResult {
    int32_t error = -1;
    int32_t reason = 0;
    std::string data;
};

constexpr int32_t kFlagWaitLock = 0x01;
constexpr int32_t kFlagEnd = 0x08;
constexpr int32_t kFlagTermChar = 0x80;

class RpcConnection {
public:
    explicit RpcConnection(int port);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;
    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // The results of an accepted, successful call; nullopt otherwise
    // (acceptStat then says why, or -1 when no reply came at all).
    std::optional<std::string> Call(uint32_t program, uint32_t version, uint32_t procedure,
                                    std::string_view args, int* acceptStat = nullptr);
    // Sends the raw bytes of one record, for malformed calls.
    std::optional<std::string> RawRecord(std::string_view message);

private:
    int fd_ = -1;
    uint32_t xid_ = 1;
};

class Vxi11Client {
public:
    explicit Vxi11Client(int corePort) : rpc_(corePort) {}
    bool Connected() const { return rpc_.Connected(); }
    RpcConnection& Rpc() { return rpc_; }

    CreateLinkResult CreateLink(std::string_view device = "inst0", bool lockDevice = false,
                                uint32_t lockTimeout = 0);
    // error and size written; error -1 when no reply came.
    std::pair<int32_t, uint32_t> Write(int32_t lid, std::string_view data, int32_t flags = kFlagEnd,
                                       uint32_t ioTimeout = 2000, uint32_t lockTimeout = 0);
    ReadResult Read(int32_t lid, uint32_t requestSize = 4096, uint32_t ioTimeout = 2000,
                    int32_t flags = 0, char termChar = '\n', uint32_t lockTimeout = 0);
    std::pair<int32_t, uint8_t> ReadStb(int32_t lid);
    int32_t Clear(int32_t lid);
    int32_t Lock(int32_t lid, int32_t flags = 0, uint32_t lockTimeout = 0);
    int32_t Unlock(int32_t lid);
    int32_t DestroyLink(int32_t lid);

    // Writes message with END and reads the whole response (without its
    // line feed); nullopt on any error.
    std::optional<std::string> Query(int32_t lid, std::string_view message);

private:
    int32_t ErrorOnly(uint32_t procedure, std::string_view args);
    RpcConnection rpc_;
};

// Sends device_abort for lid on the abort channel at port; the error code.
int32_t DeviceAbort(int abortPort, int32_t lid);

// PMAPPROC_GETPORT over UDP or TCP to a portmapper at port; 0 for none.
std::optional<uint32_t> PortmapperGetPort(int port, bool udp, uint32_t program, uint32_t version);

} // namespace simtest
