// TCPIP INSTR sessions over VXI-11: the portmapper tells the port of the
// core channel, create_link opens the device, and every operation is one or
// more RPCs on the core channel under the session's time-out.
#pragma once

#include "RpcClient.h"
#include "Session.h"

#include <cstdint>

namespace lanvisa {

namespace vxi11 {
constexpr std::uint32_t kPortmapProgram = 100000;
constexpr std::uint32_t kPortmapVersion = 2;
constexpr std::uint32_t kPortmapGetPort = 3;
constexpr std::uint32_t kIpProtoTcp = 6;

constexpr std::uint32_t kCoreProgram = 0x0607AF;
constexpr std::uint32_t kCoreVersion = 1;
constexpr std::uint32_t kCreateLink = 10;
constexpr std::uint32_t kDeviceWrite = 11;
constexpr std::uint32_t kDeviceRead = 12;
constexpr std::uint32_t kDeviceReadStb = 13;
constexpr std::uint32_t kDeviceClear = 15;
constexpr std::uint32_t kDestroyLink = 23;

constexpr std::uint32_t kFlagWaitLock = 0x01;
constexpr std::uint32_t kFlagEnd = 0x08;
constexpr std::uint32_t kFlagTermCharSet = 0x80;

constexpr std::uint32_t kReasonRequestCount = 0x01;
constexpr std::uint32_t kReasonTermChar = 0x02;
constexpr std::uint32_t kReasonEnd = 0x04;

constexpr std::int32_t kErrorIoTimeout = 15;

// The VISA status for a device error code of the core channel.
ViStatus statusForDeviceError(std::int32_t error);
// The same for create_link, where most failures mean "no such device".
ViStatus statusForLinkError(std::int32_t error);
} // namespace vxi11

class Vxi11Session : public Session {
public:
    explicit Vxi11Session(const ResourceName& name) : Session(name) {}
    ~Vxi11Session() override { close(); }

    // exclusive asks the device for its lock while the link is open.
    ViStatus open(std::uint16_t portmapperPort, bool exclusive, Deadline deadline);

    ViStatus read(ViByte* buffer, ViUInt32 count, ViUInt32* returned) override;
    ViStatus write(const ViByte* buffer, ViUInt32 count, ViUInt32* returned) override;
    ViStatus clear() override;
    ViStatus readStatusByte(ViUInt16* status) override;
    ViStatus flush(ViUInt16 mask) override;
    void close() override;

    std::uint32_t maxRecvSize() const { return maxRecvSize_; }

protected:
    std::string peerAddress() const override { return core_.peerAddress(); }

private:
    ViStatus call(std::uint32_t procedure, const std::vector<std::uint8_t>& args, Deadline deadline,
                  XdrReader* results);
    ViStatus genericCall(std::uint32_t procedure, XdrReader* results);

    RpcClient core_;
    std::int32_t link_ = 0;
    bool linked_ = false;
    bool lost_ = false;
    std::uint32_t maxRecvSize_ = 0;
};

} // namespace lanvisa
