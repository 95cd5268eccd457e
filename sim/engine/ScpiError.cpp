/*
 * Finds the message for an error code, first by exact code and then by the hundred it falls in.
 * The views returned refer to string literals, so they stay valid for the whole run and nobody has
 * to free them. A code without a case of its own still gets the text of its class.
 */
#include "sim/engine/ScpiError.h"

namespace scpi {

std::string_view StandardErrorMessage(int code) {
    switch (code) {
    case kNoError:
        return "No error";
    case kCommandError:
        return "Command error";
    case kInvalidCharacter:
        return "Invalid character";
    case kSyntaxError:
        return "Syntax error";
    case kInvalidSeparator:
        return "Invalid separator";
    case kDataTypeError:
        return "Data type error";
    case kParameterNotAllowed:
        return "Parameter not allowed";
    case kMissingParameter:
        return "Missing parameter";
    case kProgramMnemonicTooLong:
        return "Program mnemonic too long";
    case kUndefinedHeader:
        return "Undefined header";
    case kHeaderSuffixOutOfRange:
        return "Header suffix out of range";
    case kNumericDataError:
        return "Numeric data error";
    case kInvalidSuffix:
        return "Invalid suffix";
    case kIllegalCharacterData:
        return "Invalid character data";
    case kCharacterDataTooLong:
        return "Character data too long";
    case kInvalidStringData:
        return "Invalid string data";
    case kBlockDataError:
        return "Block data error";
    case kExecutionError:
        return "Execution error";
    case kInitIgnored:
        return "Init ignored";
    case kSettingsConflict:
        return "Settings conflict";
    case kDataOutOfRange:
        return "Data out of range";
    case kTooMuchData:
        return "Too much data";
    case kIllegalParameterValue:
        return "Illegal parameter value";
    case kOutOfMemory:
        return "Out of memory";
    // This code and the others written as numbers have no enumerator in ErrorCode.
    case -300:
        return "Device-specific error";
    case -310:
        return "System error";
    case -330:
        return "Self-test failed";
    case kQueueOverflow:
        return "Queue overflow";
    case -400:
        return "Query error";
    case kQueryInterrupted:
        return "Query INTERRUPTED";
    case kQueryUnterminated:
        return "Query UNTERMINATED";
    case -430:
        return "Query DEADLOCKED";
    case -440:
        return "Query UNTERMINATED after indefinite response";
    default:
        break;
    }
    // Reached only by codes without a case, for example -178. The bounds are those of
    // IsCommandError, and the two must agree, or a code would be named as one class and handled as
    // another.
    if (code <= -100 && code > -200)
        return "Command error";
    if (code <= -200 && code > -300)
        return "Execution error";
    // -499 is still a query error, while -500 falls through to the last line, as do positive codes
    // and unlisted ones in the -300 range.
    if (code <= -400 && code > -500)
        return "Query error";
    return "Device-specific error";
}

} // namespace scpi
