// ONC RPC version 2 (RFC 5531) as far as the simulator needs it: calls with
// any credentials, replies with AUTH_NONE, and record marking on TCP.
#pragma once

#include "sim/net/XdrReader.h"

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

// Decodes one call message for program/version and runs procedure on it.
// Returns the encoded reply (program and version mismatches, RPC version
// mismatches and undecodable arguments answered as RPC says), or nullopt when
// the message is no call at all and gets no answer.
std::optional<std::string> ServeRpcCall(std::string_view message, uint32_t program,
                                        uint32_t version, const RpcProcedure& procedure);

// Encodes a call message with AUTH_NONE credentials.
std::string EncodeRpcCall(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure,
                          std::string_view args);

// Decodes a reply to the call xid; the results of an accepted, successful call
// or nullopt.
std::optional<std::string_view> DecodeRpcReply(std::string_view message, uint32_t xid);

enum class RecordStatus { Ok, Closed, TooLarge };

// Reads one record-marked message from a TCP stream (all its fragments). A
// record longer than maxSize is not buffered: TooLarge, and the stream is
// no longer in step.
RecordStatus ReadRecord(int fd, size_t maxSize, std::string& record);
bool WriteRecord(int fd, std::string_view message);

} // namespace kvxsim
