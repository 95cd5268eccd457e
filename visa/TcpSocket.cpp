/*
 * Opens, uses and closes one TCP descriptor and turns POSIX results into VISA codes. connect tries
 * the resolved addresses in turn without blocking, then puts the descriptor back into blocking
 * mode. After that, sends go to the kernel first and poll only when its buffer is full, while
 * receiveSome blocks in recv under SO_RCVTIMEO and falls back to poll. receiveTimeoutMs_ mirrors
 * the option on the descriptor in fd_, so the two must change together. A failed send or receive
 * leaves the descriptor open; closing it is up to the owner.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace lanvisa {

namespace {

// poll() on one descriptor, restarted after signals, until the deadline.
// Returns the revents, or 0 when the deadline passed.
short waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew on each turn, so repeated signals do not stretch the
        // wait.
        int n = ::poll(&p, 1, deadline.pollMs());
        if (n > 0)
            return p.revents;
        if (n == 0) {
            // poll counts in whole milliseconds and may come back slightly before the exact
            // deadline; then it waits again.
            if (deadline.passed())
                return 0;
            continue;
        }
        // Any other poll failure is reported as POLLERR, not 0, since callers take 0 for a
        // time-out.
        if (errno != EINTR)
            return POLLERR;
    }
}

} // namespace

TcpSocket::~TcpSocket() {
    close();
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), receiveTimeoutMs_(other.receiveTimeoutMs_) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        receiveTimeoutMs_ = other.receiveTimeoutMs_;
    }
    return *this;
}

void TcpSocket::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 stored, a second close does nothing; otherwise it could hit a number the kernel has
    // since given to another file.
    fd_ = -1;
}

ViStatus TcpSocket::connect(const std::string& host, std::uint16_t port, Deadline deadline) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr)
        return VI_ERROR_RSRC_NFOUND;

    // Holds the outcome of the latest address tried, so after several failures the last one is
    // reported.
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        // Non-blocking from the start, so that waitFor and not the kernel's own connect time-out
        // bounds the attempt.
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          ai->ai_protocol);
        if (fd < 0) {
            status = VI_ERROR_SYSTEM_ERROR;
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            short ev = waitFor(fd, POLLOUT, deadline);
            if (ev == 0) {
                ::close(fd);
                // All addresses share one deadline, so once it has passed there is no time left to
                // try the next.
                status = VI_ERROR_TMO;
                break;
            }
            // Being writable only means that the attempt is over. SO_ERROR tells how it ended: 0
            // for connected, or for example ECONNREFUSED.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            rc = err == 0 ? 0 : -1;
        }
        if (rc != 0) {
            ::close(fd);
            status = VI_ERROR_RSRC_NFOUND;
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // From here on only the receive wait blocks (bounded by SO_RCVTIMEO);
        // every other call passes MSG_DONTWAIT.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fd_ = fd;
        // A new socket has no receive time-out. A value kept from the previous connection would
        // make setReceiveTimeout skip a call that is needed.
        receiveTimeoutMs_ = 0;
        status = VI_SUCCESS;
        break;
    }
    ::freeaddrinfo(list);
    return status;
}

ViStatus TcpSocket::sendAll(const void* data, std::size_t size, Deadline deadline,
                            std::size_t* sent) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    ViStatus status = VI_SUCCESS;
    while (done < size) {
        if (fd_ < 0) {
            status = VI_ERROR_CONN_LOST;
            break;
        }
        // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of a
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send(fd_, p + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short ev = waitFor(fd_, POLLOUT, deadline);
            if (ev == 0) {
                status = VI_ERROR_TMO;
                break;
            }
            // If POLLOUT is set as well, the loop goes back to send, which then reports the actual
            // error.
            if ((ev & (POLLERR | POLLHUP)) != 0 && (ev & POLLOUT) == 0) {
                status = VI_ERROR_CONN_LOST;
                break;
            }
            continue;
        }
        status = VI_ERROR_CONN_LOST;
        break;
    }
    if (sent != nullptr)
        *sent = done;
    return status;
}

ViStatus TcpSocket::sendAllWithin(const void* data, std::size_t size, std::uint32_t timeoutMs,
                                  std::size_t* sent) {
    // The usual small message goes out in this one call. If 600 of 1000 bytes are taken, sendAll
    // gets the other 400; should it stop after 150 of them, *sent is 600 + 150 = 750.
    if (fd_ >= 0 && size > 0) {
        ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(size)) {
            if (sent != nullptr)
                *sent = size;
            return VI_SUCCESS;
        }
        if (n > 0) {
            std::size_t rest = 0;
            ViStatus st =
                sendAll(static_cast<const char*>(data) + n, size - static_cast<std::size_t>(n),
                        Deadline::after(timeoutMs), &rest);
            if (sent != nullptr)
                *sent = static_cast<std::size_t>(n) + rest;
            return st;
        }
        // Nothing went out: errors and a full buffer are sendAll's business.
    }
    return sendAll(data, size, Deadline::after(timeoutMs), sent);
}

// capacity must be above 0: recv into an empty buffer returns 0, which is read here as a closed
// peer.
ViStatus TcpSocket::receiveSome(void* buffer, std::size_t capacity, Deadline deadline,
                                std::size_t* received, int leftMs) {
    *received = 0;
    // The socket blocks in recv() for at most its receive time-out, which is
    // kept at the time left: one system call for the usual wait for a reply.
    // A time-out that fires early (the kernel counts in ticks) or a signal
    // falls back to poll() against the exact deadline.
    bool first = true;
    for (;;) {
        if (fd_ < 0)
            return VI_ERROR_CONN_LOST;
        ssize_t n;
        if (first) {
            first = false;
            setReceiveTimeout(leftMs != kUnknown ? leftMs : deadline.pollMs());
            n = ::recv(fd_, buffer, capacity, 0);
        } else {
            short ev = waitFor(fd_, POLLIN, deadline);
            if (ev == 0)
                return VI_ERROR_TMO;
            // MSG_DONTWAIT because readiness can be gone by the time recv runs; without it the
            // call would block for the receive time-out again.
            n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
        }
        if (n > 0) {
            *received = static_cast<std::size_t>(n);
            return VI_SUCCESS;
        }
        if (n == 0)
            return VI_ERROR_CONN_LOST;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return VI_ERROR_CONN_LOST;
        if (deadline.passed())
            return VI_ERROR_TMO;
    }
}

void TcpSocket::setReceiveTimeout(int ms) {
    // -1 (no deadline) is "block for ever", which SO_RCVTIMEO spells 0; a
    // deadline already reached must not become "for ever", so it is 1 ms.
    int value = ms < 0 ? 0 : (ms == 0 ? 1 : ms);
    // Saves a system call when successive waits use the same time-out. A failed setsockopt leaves
    // the old value, so the next call tries again.
    if (value == receiveTimeoutMs_)
        return;
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us.
    tv.tv_sec = value / 1000;
    tv.tv_usec = (value % 1000) * 1000;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0)
        receiveTimeoutMs_ = value;
}

// Bytes that came before the peer closed are still counted in the result. If the buffer fills
// first, a close behind them goes unnoticed until the next call.
std::size_t TcpSocket::receiveAvailable(void* buffer, std::size_t capacity, bool* peerClosed) {
    *peerClosed = false;
    std::size_t total = 0;
    char* p = static_cast<char*>(buffer);
    while (fd_ >= 0 && total < capacity) {
        ssize_t n = ::recv(fd_, p + total, capacity - total, MSG_DONTWAIT);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        *peerClosed = true;
        break;
    }
    if (fd_ < 0)
        *peerClosed = true;
    return total;
}

std::string TcpSocket::peerAddress() const {
    if (fd_ < 0)
        return {};
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return {};
    // Zeroed, so an address family other than the two below gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
    else if (ss.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, text, sizeof text);
    return text;
}

} // namespace lanvisa
