// A scripted VXI-11 device: a portmapper and a core channel on loopback,
// for what the simulator cannot be made to do (a small maxRecvSize, replies
// in pieces without END, chosen device errors, a reply that comes after the
// client gave up). Its wire encoding is written out by hand here, apart from
// the library's, so that a mistake in one is not mirrored in the other.
#pragma once

#include "LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FakeVxi11Server {
public:
    struct Write {
        std::string data;
        std::uint32_t flags;
    };

    // Script, set before the client connects.
    std::uint32_t maxRecvSize = 1024;
    std::size_t readPiece = 0;                    // most bytes per device_read; 0: as asked
    std::map<std::uint32_t, std::int32_t> errors; // procedure -> device error to answer
    std::string reply;          // the answer to every message; empty: "<message>=ok\n"
    bool holdFirstRead = false; // first device_read waits for release()
    std::uint8_t stb = 0x42;
    // Hostile answers: instead of its reply, the portmapper (to its call) or
    // the core channel (to device_read) sends without end
    enum class Flood {
        None,
        OtherXids,      // well-formed replies to calls the client never made
        EmptyFragments, // record fragments of length zero that never end a record
    };
    Flood portmapperFlood = Flood::None;
    Flood readFlood = Flood::None;

    FakeVxi11Server()
        : core_([this](LoopbackServer::Connection& c) { serveCore(c); }),
          portmapper_([this](LoopbackServer::Connection& c) { servePortmapper(c); }) {}

    std::uint16_t portmapperPort() const { return portmapper_.port(); }
    void release() { released_ = true; }

    std::vector<Write> writes() {
        std::lock_guard l(mutex_);
        return writes_;
    }
    std::vector<std::uint32_t> procedures() {
        std::lock_guard l(mutex_);
        return procedures_;
    }
    std::vector<std::uint32_t> readRequests() { // requestSize of each device_read
        std::lock_guard l(mutex_);
        return readRequests_;
    }
    std::string deviceName() {
        std::lock_guard l(mutex_);
        return deviceName_;
    }

    static void putU32(std::string& s, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s += static_cast<char>((v >> shift) & 0xFF);
    }
    static void putOpaque(std::string& s, const std::string& data) {
        putU32(s, static_cast<std::uint32_t>(data.size()));
        s += data;
        while (s.size() % 4 != 0)
            s += '\0';
    }
    static std::uint32_t getU32(const std::string& s, std::size_t& pos) {
        if (pos + 4 > s.size()) {
            pos = s.size() + 1;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
        pos += 4;
        return v;
    }
    static std::string getOpaque(const std::string& s, std::size_t& pos) {
        std::uint32_t n = getU32(s, pos);
        if (pos + n > s.size())
            return {};
        std::string out = s.substr(pos, n);
        pos += (n + 3) & ~3u;
        return out;
    }

private:
    // One call record: its xid, procedure and argument bytes.
    struct Call {
        std::uint32_t xid, program, procedure;
        std::string args;
    };

    static std::optional<Call> readCall(LoopbackServer::Connection& c) {
        std::string record;
        for (;;) {
            auto mark = c.readBytes(4);
            if (!mark)
                return std::nullopt;
            std::size_t pos = 0;
            std::uint32_t m = getU32(*mark, pos);
            auto fragment = c.readBytes(m & 0x7FFFFFFFu);
            if (!fragment)
                return std::nullopt;
            record += *fragment;
            if (m & 0x80000000u)
                break;
        }
        std::size_t pos = 0;
        Call call{};
        call.xid = getU32(record, pos);
        getU32(record, pos); // CALL
        getU32(record, pos); // RPC version 2
        call.program = getU32(record, pos);
        getU32(record, pos); // version
        call.procedure = getU32(record, pos);
        for (int i = 0; i < 2; ++i) { // credentials and verifier
            getU32(record, pos);
            getOpaque(record, pos);
        }
        call.args = record.substr(std::min(pos, record.size()));
        return call;
    }

    // An accepted, successful reply; split over two fragments to make the
    // client join them.
    static void sendReply(LoopbackServer::Connection& c, std::uint32_t xid,
                          const std::string& results) {
        std::string body;
        putU32(body, xid);
        putU32(body, 1); // REPLY
        putU32(body, 0); // MSG_ACCEPTED
        putU32(body, 0); // AUTH_NONE verifier
        putU32(body, 0);
        putU32(body, 0); // SUCCESS
        body += results;
        std::size_t half = (body.size() / 2) & ~std::size_t(3);
        std::string wire;
        putU32(wire, static_cast<std::uint32_t>(half));
        wire += body.substr(0, half);
        putU32(wire, 0x80000000u | static_cast<std::uint32_t>(body.size() - half));
        wire += body.substr(half);
        c.send(wire);
    }

    // About 64 KiB of what a flood sends, again and again.
    static std::string floodChunk(Flood flood, std::uint32_t xid) {
        std::string chunk;
        while (chunk.size() < 65536) {
            if (flood == Flood::EmptyFragments) {
                putU32(chunk, 0);
                continue;
            }
            std::string body;
            putU32(body, ++xid); // never the xid of the call
            putU32(body, 1);     // REPLY
            for (int i = 0; i < 5; ++i)
                putU32(body, 0); // accepted, AUTH_NONE verifier, SUCCESS, a result
            putU32(chunk, 0x80000000u | static_cast<std::uint32_t>(body.size()));
            chunk += body;
        }
        return chunk;
    }

    void servePortmapper(LoopbackServer::Connection& c) {
        while (auto call = readCall(c)) {
            if (portmapperFlood != Flood::None) {
                c.flood(floodChunk(portmapperFlood, call->xid));
                return;
            }
            std::size_t pos = 0;
            std::uint32_t program = getU32(call->args, pos);
            std::string results;
            putU32(results, call->procedure == 3 && program == 0x0607AF ? core_.port() : 0);
            sendReply(c, call->xid, results);
        }
    }

    std::int32_t errorFor(std::uint32_t procedure) {
        auto it = errors.find(procedure);
        return it == errors.end() ? 0 : it->second;
    }

    void serveCore(LoopbackServer::Connection& c) {
        std::string output;  // the device's pending answer
        std::string message; // the program message being received
        bool firstRead = true;
        while (auto call = readCall(c)) {
            {
                std::lock_guard l(mutex_);
                procedures_.push_back(call->procedure);
            }
            std::size_t pos = 0;
            std::string r;
            std::int32_t error = errorFor(call->procedure);
            switch (call->procedure) {
            case 10: { // create_link
                getU32(call->args, pos);
                getU32(call->args, pos);
                getU32(call->args, pos);
                {
                    std::lock_guard l(mutex_);
                    deviceName_ = getOpaque(call->args, pos);
                }
                putU32(r, static_cast<std::uint32_t>(error));
                putU32(r, 7); // lid
                putU32(r, 0); // abortPort
                putU32(r, maxRecvSize);
                break;
            }
            case 11: {                   // device_write
                getU32(call->args, pos); // lid
                getU32(call->args, pos); // io_timeout
                getU32(call->args, pos); // lock_timeout
                std::uint32_t flags = getU32(call->args, pos);
                std::string data = getOpaque(call->args, pos);
                {
                    std::lock_guard l(mutex_);
                    writes_.push_back({data, flags});
                }
                message += data;
                if (flags & 0x08) {
                    if (!message.empty() && message.back() == '\n')
                        message.pop_back();
                    output = reply.empty() ? message + "=ok\n" : reply;
                    message.clear();
                }
                putU32(r, static_cast<std::uint32_t>(error));
                putU32(r, error == 0 ? static_cast<std::uint32_t>(data.size()) : 0);
                break;
            }
            case 12: { // device_read
                if (readFlood != Flood::None) {
                    c.flood(floodChunk(readFlood, call->xid));
                    return;
                }
                getU32(call->args, pos); // lid
                std::uint32_t requestSize = getU32(call->args, pos);
                {
                    std::lock_guard l(mutex_);
                    readRequests_.push_back(requestSize);
                }
                getU32(call->args, pos); // io_timeout
                getU32(call->args, pos); // lock_timeout
                std::uint32_t flags = getU32(call->args, pos);
                char termChar = static_cast<char>(getU32(call->args, pos));
                if (firstRead && holdFirstRead)
                    for (int i = 0; i < 1000 && !released_; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                firstRead = false;
                std::size_t n = std::min<std::size_t>(requestSize, output.size());
                if (readPiece > 0)
                    n = std::min(n, readPiece);
                std::uint32_t reason = 0;
                if (flags & 0x80) {
                    std::size_t at = output.substr(0, n).find(termChar);
                    if (at != std::string::npos) {
                        n = at + 1;
                        reason |= 2;
                    }
                }
                if (n == output.size())
                    reason |= 4;
                if (n == requestSize)
                    reason |= 1;
                putU32(r, static_cast<std::uint32_t>(error));
                putU32(r, error == 0 ? reason : 0);
                putOpaque(r, error == 0 ? output.substr(0, n) : std::string());
                if (error == 0)
                    output.erase(0, n);
                break;
            }
            case 13: // device_readstb
                putU32(r, static_cast<std::uint32_t>(error));
                putU32(r, stb);
                break;
            default: // device_clear, destroy_link and the rest: just the error
                putU32(r, static_cast<std::uint32_t>(error));
                break;
            }
            sendReply(c, call->xid, r);
        }
    }

    std::mutex mutex_;
    std::vector<Write> writes_;
    std::vector<std::uint32_t> procedures_;
    std::vector<std::uint32_t> readRequests_;
    std::string deviceName_;
    std::atomic<bool> released_{false};
    LoopbackServer core_;
    LoopbackServer portmapper_;
};
