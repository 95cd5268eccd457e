// The VXI-11 core channel (ONC RPC program 0x0607AF, version 1, over TCP)
// and its abort channel (0x0607B0). Links, their buffered input and unread
// responses, and the device lock live here; the instrument behind them is
// the one all front ends share.
#pragma once

#include "sim/net/MessageFramer.h"
#include "sim/net/XdrReader.h"
#include "sim/net/XdrWriter.h"
#include "sim/net/SharedInstrument.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kvxsim {

constexpr uint32_t kVxi11CoreProgram = 0x0607AF;
constexpr uint32_t kVxi11AbortProgram = 0x0607B0;
constexpr uint32_t kVxi11Version = 1;

// The largest write data a client is asked to send in one device_write.
// Longer messages come in several writes, the last with END. (Longer writes
// are accepted too, up to the message bound.)
constexpr uint32_t kVxi11MaxRecvSize = 1024;

class Vxi11Server {
public:
    Vxi11Server(SharedInstrument& instrument, size_t maxMessage,
                std::chrono::milliseconds connectionTimeout);

    void SetAbortPort(uint16_t port) { abortPort_ = port; }

    // Serve one connection until the client leaves, a fault drops it or the
    // simulator stops; the links it created go with it. The caller closes fd.
    void ServeCore(int fd);
    void ServeAbort(int fd);

    // Ends every wait in progress; further calls are not served.
    void Stop();

private:
    struct Link {
        uint64_t connection = 0;
        MessageFramer input;
        std::string output; // the unread response, line feed included
        size_t outputPos = 0;
        std::string next; // a further message served once output is read (faults)
        std::chrono::steady_clock::time_point outputReadyAt;
        bool withheld = false; // a response the hang fault kept back
        bool reading = false;
        bool abortRequested = false;
        explicit Link(uint64_t c, size_t maxMessage) : connection(c), input(maxMessage) {}
        bool HasOutput() const { return outputPos < output.size(); }
    };
    struct Connection;

    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    std::string CreateLink(Connection& connection, XdrReader& args);
    // These two encode their results straight into the reply.
    void DeviceWrite(Connection& connection, XdrReader& args, XdrWriter& out);
    void DeviceRead(Connection& connection, XdrReader& args, XdrWriter& out);
    std::string DeviceReadStb(Connection& connection, XdrReader& args);
    std::string DeviceClear(Connection& connection, XdrReader& args);
    std::string DeviceLock(Connection& connection, XdrReader& args);
    std::string DeviceUnlock(Connection& connection, XdrReader& args);
    std::string DestroyLink(Connection& connection, XdrReader& args);
    std::string GenericNoOp(Connection& connection, XdrReader& args);

    // A link belongs to the connection that created it: another connection
    // naming it finds nothing (device_abort on the abort channel excepted).
    Link* FindLink(const Connection& connection, int32_t lid);
    Link* UsableLink(Lock& lock, Connection& connection, int32_t lid, int32_t flags,
                     uint32_t lockTimeout, int32_t& error);
    void CountPartialLinks(Connection& connection);

    // Waits, when waitLock is set, up to lockTimeoutMs for the device lock to
    // be free or held by lid; the wait ends when the connection closes.
    // Returns 0 or a VXI-11 error code.
    int32_t AwaitLock(Lock& lock, const Connection& connection, int32_t lid, bool waitLock,
                      uint32_t lockTimeoutMs);
    void ReleaseLinks(uint64_t connection);

    SharedInstrument& instrument_;
    size_t maxMessage_;
    std::chrono::milliseconds connectionTimeout_;
    uint16_t abortPort_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int32_t, Link> links_;
    int32_t nextLinkId_ = 1;
    int32_t lockHolder_ = 0; // 0: the device is not locked
    uint64_t nextConnection_ = 1;
    bool stopping_ = false;
};

} // namespace kvxsim
