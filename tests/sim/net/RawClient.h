// A plain TCP client of the simulator's SCPI socket, with bounded waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace simtest {

class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(std::string_view bytes);
    // The next response line without its line feed, or nullopt when none
    // arrives within timeout or the connection ends.
    std::optional<std::string>
    ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends message plus a line feed and reads the response.
    std::optional<std::string> Query(std::string_view message,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the server closes the connection within timeout.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Close();

private:
    int fd_ = -1;
    std::string buffered_;
    bool closed_ = false;

    // Reads what arrives within timeout into buffered_; false on end or timeout.
    bool Fill(std::chrono::steady_clock::time_point deadline);
};

} // namespace simtest
