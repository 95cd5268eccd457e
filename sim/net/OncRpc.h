// ONC RPC version 2 (RFC 5531) as far as the simulator needs it: calls with
// any credentials, replies with AUTH_NONE, and record marking on TCP.
#pragma once

#include "sim/net/XdrReader.h"
#include "sim/net/XdrWriter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvxsim {

enum RpcAcceptStat : uint32_t {
    kRpcSuccess = 0,
    kRpcProgUnavail = 1,
    kRpcProgMismatch = 2,
    kRpcProcUnavail = 3,
    kRpcGarbageArgs = 4,
    kRpcSystemErr = 5,
};

struct RpcResult {
    uint32_t acceptStat = kRpcSuccess;
    std::string body; // the encoded results when acceptStat is kRpcSuccess
};

using RpcProcedure = std::function<RpcResult(uint32_t procedure, XdrReader& args)>;

// A procedure that encodes its results straight into the reply and returns
// the accept status (results written with any other status are dropped).
using RpcReplyWriter =
    std::function<uint32_t(uint32_t procedure, XdrReader& args, XdrWriter& results)>;

// Decodes one call message for program/version and runs procedure on it.
// Returns the encoded reply (program and version mismatches, RPC version
// mismatches and undecodable arguments answered as RPC says), or nullopt when
// the message is no call at all and gets no answer.
std::optional<std::string> ServeRpcCall(std::string_view message, uint32_t program,
                                        uint32_t version, const RpcProcedure& procedure);

// The same, appending the reply as a whole record (record mark included) to
// reply, ready for one send. False, with nothing appended, for no call.
bool ServeRpcCallFramed(std::string_view message, uint32_t program, uint32_t version,
                        const RpcReplyWriter& procedure, std::string& reply);

// Encodes a call message with AUTH_NONE credentials.
std::string EncodeRpcCall(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure,
                          std::string_view args);

// Decodes a reply to the call xid; the results of an accepted, successful call
// or nullopt.
std::optional<std::string_view> DecodeRpcReply(std::string_view message, uint32_t xid);

enum class RecordStatus { Ok, Closed, TooLarge, TimedOut };

// Reads one record-marked message from a TCP stream (all its fragments). A
// record longer than maxSize is not buffered: TooLarge, and the stream is
// no longer in step. Each fragment's mark counts four bytes against
// maxSize, so a stream of empty fragments ends too.
RecordStatus ReadRecord(int fd, size_t maxSize, std::string& record);
bool WriteRecord(int fd, std::string_view message);

class ConnectionTimer;

// Reads records from one TCP stream through a buffer of its own: one recv
// usually brings a whole call, and the record is handed out where it lies.
// The pending record is walked once, fragment by fragment, as its bytes
// arrive; the marks of fragments taken in are dropped from the buffer, so
// neither empty fragments nor a slow sender make it rescan or grow.
class RecordReader {
public:
    // The next record (all its fragments joined), valid until the next call.
    // A record longer than maxSize (each mark counting four bytes) is not
    // buffered: TooLarge, and the stream is no longer in step. With a timer,
    // the wait for more bytes ends at its deadline (TimedOut); the timer is
    // told whenever a record has begun (or otherPartial says the
    // connection holds another unfinished message).
    RecordStatus Next(int fd, size_t maxSize, std::string_view& record,
                      ConnectionTimer* timer = nullptr, bool otherPartial = false);

    // The same steps without a socket, for tests and fuzzing: Append gives
    // bytes as if received; Take returns Ok with a record, Closed when more
    // bytes are needed, or TooLarge.
    void Append(std::string_view bytes);
    RecordStatus Take(size_t maxSize, std::string_view& record);

    // True while a record has begun and not ended.
    bool Pending() const { return end_ > begin_; }

private:
    void MakeRoom();

    std::string buffer_; // its size is the capacity
    // [begin_, begin_ + kept_) holds the pending record's first mark and
    // the bodies of its fragments taken in so far; [scan_, end_) is not
    // walked yet; what lies between is spent marks.
    size_t begin_ = 0;
    size_t kept_ = 0;
    size_t scan_ = 0;
    size_t end_ = 0;
    size_t counted_ = 0; // bytes counted against maxSize: bodies and marks
};

} // namespace kvxsim
