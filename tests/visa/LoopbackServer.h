// A TCP server on 127.0.0.1 with an ephemeral port, for scripting what an
// instrument does on the wire. Connections are served one after the other,
// as a single-threaded instrument serves them, each by the test's handler on
// the server's thread. Every wait is bounded and ends when the server stops,
// so a failing test never hangs.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class LoopbackServer {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
        ~Connection() { close(); }

        // The next line without its line feed; nullopt when the peer closed,
        // the server stops, or nothing came for 10 s.
        std::optional<std::string> readLine() {
            for (;;) {
                std::size_t lf = pending_.find('\n');
                if (lf != std::string::npos) {
                    std::string line = pending_.substr(0, lf);
                    pending_.erase(0, lf + 1);
                    return line;
                }
                if (!fill())
                    return std::nullopt;
            }
        }

        // Exactly n bytes, or nullopt.
        std::optional<std::string> readBytes(std::size_t n) {
            while (pending_.size() < n)
                if (!fill())
                    return std::nullopt;
            std::string out = pending_.substr(0, n);
            pending_.erase(0, n);
            return out;
        }

        // Whether the peer has closed its side (waits at most timeout).
        bool peerClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
            auto until = std::chrono::steady_clock::now() + timeout;
            while (std::chrono::steady_clock::now() < until && !stopping_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    char c;
                    ssize_t n = ::recv(fd_, &c, 1, 0);
                    if (n <= 0)
                        return true;
                    pending_ += c;
                }
            }
            return false;
        }

        // False when the client went away (or the server stops) first.
        bool send(const std::string& data) {
            std::size_t done = 0;
            while (done < data.size() && fd_ >= 0) {
                if (stopping_)
                    return false;
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                ssize_t n = ::send(fd_, data.data() + done, data.size() - done,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;
                if (n <= 0)
                    return false; // the client went away; nothing more to do
                done += static_cast<std::size_t>(n);
            }
            return done == data.size();
        }

        // Sends chunk again and again until the client goes away, the server
        // stops or the time is up; the bytes sent.
        std::size_t flood(const std::string& chunk,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
            auto until = std::chrono::steady_clock::now() + limit;
            std::size_t total = 0;
            while (std::chrono::steady_clock::now() < until && send(chunk))
                total += chunk.size();
            return total;
        }

        void close() {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
        }

    private:
        bool fill() {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (fd_ >= 0 && !stopping_ && std::chrono::steady_clock::now() < until) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                char buf[65536];
                ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n <= 0)
                    return false;
                pending_.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            return false;
        }

        int fd_;
        const std::atomic<bool>& stopping_;
        std::string pending_;
    };

    using Handler = std::function<void(Connection&)>;

    // OneConnection: stops listening once the first client is accepted, so
    // that every later connect is refused, as by an instrument that serves a
    // single client.
    enum class Accept { Serially, OneConnection };

    explicit LoopbackServer(Handler handler, Accept accept = Accept::Serially)
        : handler_(std::move(handler)), accept_(accept) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackServer() {
        stopping_ = true;
        thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    std::string socketResource() const {
        return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
    }

private:
    void run() {
        while (!stopping_) {
            if (listen_ < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++accepted_;
            if (accept_ == Accept::OneConnection) {
                ::close(listen_);
                listen_ = -1;
            }
            Connection c(fd, stopping_);
            handler_(c);
        }
    }

    Handler handler_;
    Accept accept_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
