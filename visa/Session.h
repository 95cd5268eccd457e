// An open instrument session: the attributes every LAN resource has, and the
// I/O operations each transport provides. Calls on one session are serialised
// by ioMutex; attributes have their own lock so that they stay readable while
// a read waits.
#pragma once

#include "Deadline.h"
#include "ResourceName.h"
#include "visa.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lanvisa {

struct SessionAttributes {
    std::uint32_t timeoutMs = 2000;
    std::uint8_t termChar = '\n';
    bool termCharEnabled = false;
    bool sendEndEnabled = true;
    bool suppressEndEnabled = false;
};

class Session {
public:
    explicit Session(const ResourceName& name) : name_(name) {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const ResourceName& name() const { return name_; }

    virtual ViStatus read(ViByte* buffer, ViUInt32 count, ViUInt32* returned) = 0;
    virtual ViStatus write(const ViByte* buffer, ViUInt32 count, ViUInt32* returned) = 0;
    virtual ViStatus clear() = 0;
    virtual ViStatus readStatusByte(ViUInt16* status) = 0;
    virtual ViStatus flush(ViUInt16 mask) = 0;
    virtual void close() = 0;

    ViStatus getAttribute(ViAttr attr, void* value);
    ViStatus setAttribute(ViAttr attr, ViAttrState value);

    // Read without a lock, once per operation: all of them fit one word.
    SessionAttributes attributes() const { return unpack(packed_.load(std::memory_order_acquire)); }

    // Guards the I/O calls and closed; held for the length of one operation.
    std::mutex ioMutex;
    bool closed = false;

protected:
    // The bytes sent unasked and dropped so far, for LANVISA_ATTR_STALE_BYTES;
    // false where the transport has none.
    virtual bool staleBytes(ViUInt64*) const { return false; }
    // The peer's numeric address for VI_ATTR_TCPIP_ADDR.
    virtual std::string peerAddress() const = 0;

private:
    ResourceName name_;
    static std::uint64_t pack(const SessionAttributes& a) {
        return std::uint64_t(a.timeoutMs) | std::uint64_t(a.termChar) << 32 |
               std::uint64_t(a.termCharEnabled) << 40 | std::uint64_t(a.sendEndEnabled) << 41 |
               std::uint64_t(a.suppressEndEnabled) << 42;
    }
    static SessionAttributes unpack(std::uint64_t v) {
        SessionAttributes a;
        a.timeoutMs = static_cast<std::uint32_t>(v);
        a.termChar = static_cast<std::uint8_t>(v >> 32);
        a.termCharEnabled = (v >> 40) & 1;
        a.sendEndEnabled = (v >> 41) & 1;
        a.suppressEndEnabled = (v >> 42) & 1;
        return a;
    }

    std::mutex attrMutex_;    // serialises the changes of attrs_
    SessionAttributes attrs_; // changed under attrMutex_, then published in packed_
    std::atomic<std::uint64_t> packed_{pack(SessionAttributes{})};
};

} // namespace lanvisa
