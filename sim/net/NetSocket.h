// Small helpers over BSD sockets for the simulator's front ends: IPv4 only,
// blocking descriptors, no exceptions.
#pragma once

#include "sim/net/UniqueFd.h"

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvxsim {

std::optional<in_addr> ParseIpv4(const std::string& text);

// A listening TCP socket (SO_REUSEADDR) bound to addr:port; port 0 picks a free
// one. On failure the result is invalid and error says why.
UniqueFd ListenTcp(in_addr addr, uint16_t port, std::string& error);
UniqueFd BindUdp(in_addr addr, uint16_t port, std::string& error);

// A TCP connection to addr:port, or an invalid descriptor.
UniqueFd ConnectTcp(in_addr addr, uint16_t port);

uint16_t BoundPort(int fd);

// Sends all of data; false when the peer is gone.
bool SendAll(int fd, std::string_view data);

// Receives exactly size bytes into out; false on end of stream or error.
bool RecvExact(int fd, char* out, size_t size);

} // namespace kvxsim
