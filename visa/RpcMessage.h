// ONC RPC version 2 messages over TCP: calls with AUTH_NONE, reply parsing,
// and the record marking that frames them on the stream.
#pragma once

#include "XdrReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lanvisa {

enum class RpcReplyStatus {
    Success,      // accepted, results follow
    WrongXid,     // a reply to some other (earlier, abandoned) call
    NotAReply,    // a call, or a message too short to be a reply
    Denied,       // the server rejected the call (version or authentication)
    ProgUnavail,  // program not served
    ProgMismatch, // version not served
    ProcUnavail,  // procedure not served
    GarbageArgs,  // the server could not decode the arguments
    SystemError,  // any other accept status
};

class RpcMessage {
public:
    // The complete call as sent on the wire: one last-fragment record mark,
    // then the call header and the encoded arguments.
    static std::vector<std::uint8_t> encodeCall(std::uint32_t xid, std::uint32_t program,
                                                std::uint32_t version, std::uint32_t procedure,
                                                const std::vector<std::uint8_t>& args);

    // Checks a reply record (without its record marks) against the xid. On
    // Success, *results reads the procedure's results.
    static RpcReplyStatus decodeReply(const std::uint8_t* data, std::size_t size, std::uint32_t xid,
                                      XdrReader* results);
};

// Joins record-marked fragments from a byte stream into whole records. Bytes
// may arrive in any pieces; a partial record waits for the rest.
class RecordAssembler {
public:
    // Records larger than this are refused as a protocol violation.
    static constexpr std::size_t kMaxRecord = 64u * 1024u * 1024u;

    void append(const std::uint8_t* data, std::size_t size);

    // Moves the next whole record into *record. False when none is complete
    // yet; *overflow is set when the stream announces an oversized record.
    bool takeRecord(std::vector<std::uint8_t>* record, bool* overflow);

    void clear() {
        stream_.clear();
        start_ = 0;
    }

private:
    std::vector<std::uint8_t> stream_;
    std::size_t start_ = 0;
};

} // namespace lanvisa
