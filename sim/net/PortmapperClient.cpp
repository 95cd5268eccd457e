/*
 * Sends each portmapper request over a fresh UDP socket and waits a bounded time for the reply.
 * Set, Unset and GetPort encode their arguments with MappingArgs, Call does the exchange, and
 * FirstWord reads the one result word. A missing answer travels up as nullopt, distinct from an
 * answer of 0. Between calls the object keeps only the address, port and time-out.
 */
#include "sim/net/PortmapperClient.h"

#include "sim/net/OncRpc.h"
#include "sim/net/Portmapper.h"
#include "sim/net/UniqueFd.h"
#include "sim/net/XdrWriter.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace kvxsim {

PortmapperClient::PortmapperClient(in_addr address, uint16_t port, int timeoutMs)
    : address_(address), port_(port), timeoutMs_(timeoutMs) {}

std::optional<std::string> PortmapperClient::Call(uint32_t procedure, const std::string& args) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return std::nullopt;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address_;
    sa.sin_port = htons(port_);
    // Connected, so that a closed port is reported at once (ECONNREFUSED).
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return std::nullopt;
    thread_local std::mt19937 random(std::random_device{}());
    // Both tries send this same xid, so a late reply to the first datagram still counts during the
    // second.
    uint32_t xid = static_cast<uint32_t>(random());
    std::string call = EncodeRpcCall(xid, kPortmapperProgram, kPortmapperVersion, procedure, args);
    // Two tries, each waiting half the time-out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::send(fd.Get(), call.data(), call.size(), MSG_NOSIGNAL) < 0)
            return std::nullopt;
        // The deadline is fixed once per try, so neither a signal nor an unrelated datagram
        // extends the wait. With timeoutMs_ at 1000, each try lasts up to 500 ms.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_ / 2);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p{fd.Get(), POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[8192];
            ssize_t n = ::recv(fd.Get(), buffer, sizeof buffer, 0);
            if (n < 0)
                return std::nullopt; // refused: nothing listens there
            // A datagram that does not decode as the reply to xid is ignored, and the loop waits
            // on for whatever time is left.
            if (auto results =
                    DecodeRpcReply(std::string_view(buffer, static_cast<size_t>(n)), xid))
                return std::string(*results);
        }
    }
    return std::nullopt;
}

namespace {
// The word order matches what Portmapper::Procedure reads. All four words are sent for each
// procedure, so callers pass 0 for those that do not apply.
std::string MappingArgs(uint32_t program, uint32_t version, uint32_t protocol, uint32_t port) {
    XdrWriter out;
    out.U32(program);
    out.U32(version);
    out.U32(protocol);
    out.U32(port);
    return out.Take();
}

std::optional<uint32_t> FirstWord(const std::optional<std::string>& results) {
    if (!results)
        return std::nullopt;
    XdrReader in(*results);
    uint32_t word = in.U32();
    // Results too short to hold one word count as no answer.
    if (!in.Ok())
        return std::nullopt;
    return word;
}
} // namespace

std::optional<bool> PortmapperClient::Set(uint32_t program, uint32_t version, uint32_t protocol,
                                          uint32_t port) {
    auto word = FirstWord(Call(kPmapSet, MappingArgs(program, version, protocol, port)));
    if (!word)
        return std::nullopt;
    return *word != 0;
}

std::optional<bool> PortmapperClient::Unset(uint32_t program, uint32_t version) {
    auto word = FirstWord(Call(kPmapUnset, MappingArgs(program, version, 0, 0)));
    if (!word)
        return std::nullopt;
    return *word != 0;
}

std::optional<uint32_t> PortmapperClient::GetPort(uint32_t program, uint32_t version,
                                                  uint32_t protocol) {
    // A port of 0 is passed on as a value: the portmapper answered, but has no such mapping.
    return FirstWord(Call(kPmapGetPort, MappingArgs(program, version, protocol, 0)));
}

} // namespace kvxsim
