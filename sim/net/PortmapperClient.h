// Talks to a portmapper over UDP (PMAPPROC_SET, UNSET and GETPORT), to
// register the core channel with the system's rpcbind and to find it again.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kvxsim {

class PortmapperClient {
public:
    PortmapperClient(in_addr address, uint16_t port, int timeoutMs);

    // Each returns nullopt when the portmapper does not answer.
    std::optional<bool> Set(uint32_t program, uint32_t version, uint32_t protocol, uint32_t port);
    std::optional<bool> Unset(uint32_t program, uint32_t version);
    std::optional<uint32_t> GetPort(uint32_t program, uint32_t version, uint32_t protocol);

private:
    std::optional<std::string> Call(uint32_t procedure, const std::string& args);

    in_addr address_;
    uint16_t port_;
    int timeoutMs_;
};

} // namespace kvxsim
