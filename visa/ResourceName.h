// The LAN resource descriptors this library opens:
//   TCPIP[board]::host[::lan-device-name][::INSTR]   (VXI-11, device "inst0" by default)
//   TCPIP[board]::host::port::SOCKET                  (raw TCP)
#pragma once

#include "visa.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lanvisa {

struct ResourceName {
    enum class Kind { Instr, Socket };

    Kind kind = Kind::Instr;
    unsigned board = 0;
    std::string host;
    std::string device = "inst0"; // INSTR only
    std::uint16_t port = 0;       // SOCKET only

    // VI_ERROR_INV_RSRC_NAME for text that is no descriptor at all,
    // VI_ERROR_RSRC_NFOUND for a descriptor of an interface this library does
    // not reach (GPIB, VXI, serial, USB, PXI).
    static ViStatus parse(std::string_view text, ResourceName* out);

    // The full form: "TCPIP0::host::inst0::INSTR", "TCPIP0::host::5025::SOCKET".
    std::string canonical() const;
};

} // namespace lanvisa
