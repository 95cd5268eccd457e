/*
 * Opens IPv4 sockets for the front ends and moves bytes through them. Failures come back as
 * invalid descriptors, false or -1, with a text in error for the listening and datagram sockets.
 * The send and receive loops retry a call that a signal interrupted (EINTR), so a signal does not
 * look like a lost peer.
 */
#include "sim/net/NetSocket.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace kvxsim {

std::optional<in_addr> ParseIpv4(const std::string& text) {
    in_addr addr{};
    // inet_pton returns 1 only for a full dotted quad, so host names and short forms such as
    // "127.1" give nullopt.
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return std::nullopt;
    return addr;
}

namespace {

UniqueFd BoundSocket(int type, in_addr addr, uint16_t port, std::string& error) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    // Lets a restarted simulator bind its port again while old connections still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr, text, sizeof text);
        error = std::string("cannot bind ") + text + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        return {};
    }
    return fd;
}

} // namespace

UniqueFd ListenTcp(in_addr addr, uint16_t port, std::string& error) {
    UniqueFd fd = BoundSocket(SOCK_STREAM, addr, port, error);
    if (fd.Valid() && ::listen(fd.Get(), 64) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return {};
    }
    return fd;
}

UniqueFd BindUdp(in_addr addr, uint16_t port, std::string& error) {
    return BoundSocket(SOCK_DGRAM, addr, port, error);
}

UniqueFd ConnectTcp(in_addr addr, uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return {};
    return fd;
}

// Tells which port the system picked after a bind to port 0; a result of 0 means the lookup
// failed.
uint16_t BoundPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which ends the
        // process by default.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool SendAvailable(int fd, std::string_view data, size_t& sent) {
    while (sent < data.size()) {
        // The descriptor itself is blocking; MSG_DONTWAIT makes just this call return at once.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket buffer is no failure: the result is true with sent below data.size(). If 6
        // of 10 bytes went out, sent is 6 and the next call goes on from there.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

ssize_t RecvBefore(int fd, char* out, size_t size, const Deadline& deadline, bool& timedOut) {
    timedOut = false;
    for (;;) {
        if (deadline) {
            // Rounded up, so 0.4 ms left becomes a 1 ms poll; rounding down would give 0 and
            // report the time-out early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // Once the deadline has passed, ready is 0 without a poll, so the call times out even
            // if bytes are waiting. The clamp keeps the wait within poll's int.
            int ready =
                left.count() > 0
                    ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)))
                    : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                timedOut = true;
                return -1;
            }
        }
        ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// A size of 0 succeeds without touching the socket, which ReadRecord relies on for empty
// fragments.
bool RecvExact(int fd, char* out, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace kvxsim
