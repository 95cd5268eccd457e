/*
 * Keeps an in-memory table that maps program, version and protocol to a port, and answers
 * portmapper calls from it. Serve hands a message to the RPC layer with Procedure as the callback,
 * and Procedure reads the arguments and encodes the result body. mutex_ guards the table and is
 * taken inside each operation that touches it, so Procedure starts without holding it.
 */
#include "sim/net/Portmapper.h"

#include "sim/net/OncRpc.h"
#include "sim/net/XdrWriter.h"

#include <algorithm>

namespace kvxsim {

namespace {
// The table stays small whatever callers register.
constexpr size_t kMaxMappings = 256;
} // namespace

bool Portmapper::Set(const PortMapping& mapping) {
    std::lock_guard lock(mutex_);
    for (const PortMapping& m : mappings_)
        if (m.program == mapping.program && m.version == mapping.version &&
            m.protocol == mapping.protocol)
            return false;
    // A full table gives the same false as a duplicate: with 256 entries held, a new mapping is
    // refused.
    if (mappings_.size() >= kMaxMappings)
        return false;
    mappings_.push_back(mapping);
    return true;
}

bool Portmapper::Unset(uint32_t program, uint32_t version) {
    std::lock_guard lock(mutex_);
    auto removed = std::erase_if(mappings_, [&](const PortMapping& m) {
        return m.program == program && m.version == version;
    });
    return removed > 0;
}

uint32_t Portmapper::GetPort(uint32_t program, uint32_t version, uint32_t protocol) {
    std::lock_guard lock(mutex_);
    for (const PortMapping& m : mappings_)
        if (m.program == program && m.version == version && m.protocol == protocol)
            return m.port;
    return 0;
}

std::optional<std::string> Portmapper::Serve(std::string_view message) {
    return ServeRpcCall(
        message, kPortmapperProgram, kPortmapperVersion,
        [this](uint32_t procedure, XdrReader& args) { return Procedure(procedure, args); });
}

RpcResult Portmapper::Procedure(uint32_t procedure, XdrReader& args) {
    RpcResult result;
    XdrWriter out;
    PortMapping m;
    if (procedure == kPmapSet || procedure == kPmapUnset || procedure == kPmapGetPort) {
        m.program = args.U32();
        m.version = args.U32();
        m.protocol = args.U32();
        m.port = args.U32();
    }
    switch (procedure) {
    case kPmapNull:
        break;
    case kPmapSet:
    case kPmapUnset:
        // The table holds the simulator's own programs: callers may look
        // them up but not change them.
        out.Bool(false);
        break;
    case kPmapGetPort:
        // GetPort locks mutex_ itself, and std::mutex is not recursive, so this case must not hold
        // the lock. Arguments cut short give port 0, the same answer as no mapping.
        out.U32(args.Ok() ? GetPort(m.program, m.version, m.protocol) : 0);
        break;
    case kPmapDump: {
        std::lock_guard lock(mutex_);
        for (const PortMapping& entry : mappings_) {
            // Each entry is preceded by true and the list ends with false, so an empty table
            // encodes as a single false.
            out.Bool(true);
            out.U32(entry.program);
            out.U32(entry.version);
            out.U32(entry.protocol);
            out.U32(entry.port);
        }
        out.Bool(false);
        break;
    }
    default:
        result.acceptStat = kRpcProcUnavail;
        break;
    }
    result.body = out.Take();
    return result;
}

} // namespace kvxsim
