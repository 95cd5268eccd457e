// Small helpers over BSD sockets for the simulator's front ends: IPv4 only,
// blocking descriptors, no exceptions.
#pragma once

#include "sim/net/UniqueFd.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sys/types.h>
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

// Sends as much of data[sent...] as the socket takes without waiting and
// advances sent; false when the peer is gone.
bool SendAvailable(int fd, std::string_view data, size_t& sent);

// Receives exactly size bytes into out; false on end of stream or error.
bool RecvExact(int fd, char* out, size_t size);

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// recv, but when a deadline is given it waits no longer than that: -1 with
// timedOut set when nothing came in time. 0 at end of stream, -1 on error.
ssize_t RecvBefore(int fd, char* out, size_t size, const Deadline& deadline, bool& timedOut);

// Bounds how long a connection may stay silent after it was accepted, or hold
// a message it has begun without ending it; a connection that has finished
// its messages may stay idle for ever.
class ConnectionTimer {
public:
    // mustSpeak: the client must send within the time-out of being accepted
    // (false for a channel that clients open ahead and keep silent until
    // they need it, as the VXI-11 abort channel).
    explicit ConnectionTimer(std::chrono::milliseconds timeout, bool mustSpeak = true)
        : timeout_(timeout), served_(!mustSpeak) {
        if (mustSpeak)
            deadline_ = std::chrono::steady_clock::now() + timeout;
    }
    // After each receive: whether it completed a message, and whether a
    // message is now begun but not ended.
    void Update(bool completed, bool partial) {
        if (completed)
            served_ = true;
        if (!partial && served_)
            deadline_.reset();
        else if (partial && (completed || !deadline_))
            deadline_ = std::chrono::steady_clock::now() + timeout_;
    }
    const Deadline& Get() const { return deadline_; }

private:
    std::chrono::milliseconds timeout_;
    bool served_;
    Deadline deadline_;
};

} // namespace kvxsim
