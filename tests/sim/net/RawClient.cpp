/*
 * Talks to a TCP server on loopback, with poll bounding the wait for each read. Received bytes
 * gather in one buffer: Fill appends what has arrived, ReadLine cuts lines off its front, and
 * WaitClosed discards it while looking for the end of the stream. An fd_ of -1 means this side has
 * no connection, while closed_ records that receiving has ended.
 */
#include "sim/net/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simtest {

RawClient::RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        Close();
}

RawClient::~RawClient() {
    Close();
}

void RawClient::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawClient::Send(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL makes sending to a closed connection fail with an error instead of raising
        // SIGPIPE, which would end the test program. A short send is continued by the loop.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
}

bool RawClient::Fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || closed_)
        return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fd_, POLLIN, 0};
    if (left < 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
        return false;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    buffered_.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> RawClient::ReadLine(std::chrono::milliseconds timeout) {
    // Fixed once, so bytes that trickle in cannot extend the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before receiving, since one recv may bring several lines:
        // "A\nB\n" serves two calls.
        size_t lf = buffered_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            return line;
        }
        if (!Fill(deadline))
            return std::nullopt;
    }
}

std::optional<std::string> RawClient::Query(std::string_view message,
                                            std::chrono::milliseconds timeout) {
    if (!Send(std::string(message) + "\n"))
        return std::nullopt;
    return ReadLine(timeout);
}

bool RawClient::WaitClosed(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        buffered_.clear();
        // Fill returns false for a time-out and for the end alike; closed_ tells them apart.
        if (!Fill(deadline) && !closed_)
            return false;
    }
    return true;
}

} // namespace simtest
