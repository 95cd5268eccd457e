// A portmapper of the simulator's own (program 100000, version 2): the table
// of mappings and the answer to one call, for TCP and UDP alike. It lets
// VXI-11 clients find the core channel where no system rpcbind runs, or
// where several simulators run side by side.
#pragma once

#include "sim/net/OncRpc.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvxsim {

constexpr uint32_t kPortmapperProgram = 100000;
constexpr uint32_t kPortmapperVersion = 2;
constexpr uint32_t kIpProtoTcp = 6;
constexpr uint32_t kIpProtoUdp = 17;

enum PortmapperProcedure : uint32_t {
    kPmapNull = 0,
    kPmapSet = 1,
    kPmapUnset = 2,
    kPmapGetPort = 3,
    kPmapDump = 4,
};

struct PortMapping {
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t protocol = 0;
    uint32_t port = 0;
};

class Portmapper {
public:
    // Adds a mapping; false when the program, version and protocol are
    // mapped already. (Over RPC, SET and UNSET are refused: only the
    // simulator fills the table.)
    bool Set(const PortMapping& mapping);
    // UNSET removes every protocol of program and version.
    bool Unset(uint32_t program, uint32_t version);
    // 0 when nothing is mapped.
    uint32_t GetPort(uint32_t program, uint32_t version, uint32_t protocol);

    // The encoded reply to one RPC message, or nullopt for none.
    std::optional<std::string> Serve(std::string_view message);

private:
    RpcResult Procedure(uint32_t procedure, XdrReader& args);

    std::mutex mutex_;
    std::vector<PortMapping> mappings_;
};

} // namespace kvxsim
