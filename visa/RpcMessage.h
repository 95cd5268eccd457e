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
    // The same into *out, whose memory is reused from call to call.
    static void encodeCallInto(std::vector<std::uint8_t>* out, std::uint32_t xid,
                               std::uint32_t program, std::uint32_t version,
                               std::uint32_t procedure, const std::uint8_t* args,
                               std::size_t argsSize);

    // Checks a reply record (without its record marks) against the xid. On
    // Success, *results reads the procedure's results.
    static RpcReplyStatus decodeReply(const std::uint8_t* data, std::size_t size, std::uint32_t xid,
                                      XdrReader* results);
};

// Joins record-marked fragments from a byte stream into whole records. Bytes
// may arrive in any pieces; a partial record waits for the rest. The socket
// can receive straight into the assembler's buffer (space, then commit), and
// a whole record is handed out where it lies, so a reply of one fragment is
// never copied. Each fragment is joined to the ones before it as soon as it
// is complete, and its mark is dropped then, so fragments are looked at once
// and a stream of empty fragments takes no memory. Marks count against the
// record limit as well as bodies: a record of endless empty fragments ends in
// an overflow like an oversized one.
class RecordAssembler {
public:
    // Records longer than this on the wire, marks included, are refused as a
    // protocol violation. It holds a device_read reply to the largest request
    // a client makes (kMaxRequest) with room to spare.
    static constexpr std::size_t kMaxRequest = 16u * 1024u * 1024u;
    static constexpr std::size_t kMaxRecord = kMaxRequest + 64u * 1024u;

    // Free room at the end of the buffer for bytes to come, at least a few
    // kilobytes; the bytes received there are then taken in with commit().
    // Invalidates the record last handed out by nextRecord().
    std::uint8_t* space(std::size_t* capacity);
    void commit(std::size_t size) { end_ += size; }

    void append(const std::uint8_t* data, std::size_t size);

    // The next whole record, its fragments joined and their marks gone, in
    // place: valid until the next space() or append(). False when none is
    // complete yet; *overflow is set when the stream announces an oversized
    // record.
    bool nextRecord(const std::uint8_t** data, std::size_t* size, bool* overflow);

    // The same, copied into *record.
    bool takeRecord(std::vector<std::uint8_t>* record, bool* overflow);

    void clear() {
        begin_ = joined_ = raw_ = end_ = wire_ = 0;
        started_ = false;
    }

private:
    // Its size is the capacity. The record being assembled has its joined
    // bodies at [begin_, begin_ + joined_); the stream goes on, unparsed, at
    // [raw_, end_). The bytes between are dropped marks and moved bodies.
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t joined_ = 0;
    std::size_t raw_ = 0;
    std::size_t end_ = 0;
    std::size_t wire_ = 0; // bytes of the current record on the wire so far
    bool started_ = false; // whether a fragment of the current record was taken
};

} // namespace lanvisa
