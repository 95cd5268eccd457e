// An open instrument session: the attributes every LAN resource has, and the
// I/O operations each transport provides. Calls on one session are serialised
// by ioMutex; attributes have their own lock so that they stay readable while
// a read waits.
#pragma once

#include "Deadline.h"
#include "ResourceName.h"
#include "visa.h"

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

    SessionAttributes attributes() const {
        std::lock_guard lock(attrMutex_);
        return attrs_;
    }

    // Guards the I/O calls and closed; held for the length of one operation.
    std::mutex ioMutex;
    bool closed = false;

protected:
    // The peer's numeric address for VI_ATTR_TCPIP_ADDR.
    virtual std::string peerAddress() const = 0;

private:
    ResourceName name_;
    mutable std::mutex attrMutex_;
    SessionAttributes attrs_;
};

} // namespace lanvisa
