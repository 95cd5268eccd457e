// A TCP connection whose every wait is bounded by a Deadline.
#pragma once

#include "Deadline.h"
#include "visa.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lanvisa {

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Resolves host and connects to the first address that accepts, with
    // TCP_NODELAY set. VI_ERROR_RSRC_NFOUND when the host is unknown or
    // refuses, VI_ERROR_TMO when the deadline passes first.
    ViStatus connect(const std::string& host, std::uint16_t port, Deadline deadline);

    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Sends all of the bytes. *sent tells how many went out, also on failure.
    // VI_ERROR_TMO when the peer stops taking data, VI_ERROR_CONN_LOST when the
    // connection breaks.
    ViStatus sendAll(const void* data, std::size_t size, Deadline deadline, std::size_t* sent);
    // The same within timeoutMs from now; the clock is read only when the
    // peer does not take everything at once.
    ViStatus sendAllWithin(const void* data, std::size_t size, std::uint32_t timeoutMs,
                           std::size_t* sent);

    // Waits for at least one byte and takes what is there, up to capacity.
    // VI_ERROR_CONN_LOST when the peer has closed or the connection broke.
    // leftMs, when not kUnknown, is what is left of the deadline, from a
    // caller that has just made it: the first wait then needs no clock.
    static constexpr int kUnknown = -2;
    ViStatus receiveSome(void* buffer, std::size_t capacity, Deadline deadline,
                         std::size_t* received, int leftMs = kUnknown);

    // Takes what has already arrived without waiting. *peerClosed is set when
    // the peer has closed its side (or the connection broke).
    std::size_t receiveAvailable(void* buffer, std::size_t capacity, bool* peerClosed);

    // The numeric address of the peer ("127.0.0.1"), empty when unconnected.
    std::string peerAddress() const;

private:
    void setReceiveTimeout(int ms);

    int fd_ = -1;
    int receiveTimeoutMs_ = 0; // SO_RCVTIMEO as last set; 0 = none
};

} // namespace lanvisa
