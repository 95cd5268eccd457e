// An SCPI error: the standard number and, when empty, the standard message.
// Handlers throw it; the engine queues it and sets the matching bit of the
// event-status register.
#pragma once

#include <string>
#include <string_view>

namespace scpi {

enum ErrorCode : int {
    kNoError = 0,
    kCommandError = -100,
    kInvalidCharacter = -101,
    kSyntaxError = -102,
    kInvalidSeparator = -103,
    kDataTypeError = -104,
    kParameterNotAllowed = -108,
    kMissingParameter = -109,
    kProgramMnemonicTooLong = -112,
    kUndefinedHeader = -113,
    kHeaderSuffixOutOfRange = -114,
    kNumericDataError = -120,
    kInvalidSuffix = -131,
    kCharacterDataTooLong = -144,
    kIllegalCharacterData = -141,
    kInvalidStringData = -151,
    kBlockDataError = -160,
    kExecutionError = -200,
    kSettingsConflict = -221,
    kInitIgnored = -213,
    kDataOutOfRange = -222,
    kTooMuchData = -223,
    kIllegalParameterValue = -224,
    kOutOfMemory = -225,
    kQueueOverflow = -350,
    kQueryInterrupted = -410,
    kQueryUnterminated = -420,
};

// The standard message of a code; "Device-specific error" for a positive
// code or one this table does not know.
std::string_view StandardErrorMessage(int code);

struct Error {
    int code;
    std::string message; // empty: the standard message

    Error(int c, std::string m = {}) : code(c), message(std::move(m)) {}
};

// Command errors end the execution of the rest of a program message;
// execution, device-dependent and query errors do not.
inline bool IsCommandError(int code) {
    return code <= -100 && code > -200;
}

} // namespace scpi
