/*
 * Maps a VISA status code to a fixed English text through a single switch, with no state and
 * nothing to initialise. Each text opens with the constant's own name and a colon, so a message
 * built from it shows both the symbol and its meaning. A code without a case yields nullptr, which
 * leaves the wording for it to the caller.
 */
#include "StatusDescription.h"

namespace lanvisa {

// The result points at a string literal: it stays valid for the life of the program, must not be
// freed or written to, and can be fetched from several threads at once. Test it for nullptr before
// printing it or building a std::string from it.
const char* statusDescription(ViStatus status) {
    switch (status) {
    case VI_SUCCESS:
        return "VI_SUCCESS: Operation completed successfully.";
    // SocketSession::read gives this when the byte that ended the message equals the enabled term
    // character, even if that character is a line feed, which would otherwise give VI_SUCCESS.
    case VI_SUCCESS_TERM_CHAR:
        return "VI_SUCCESS_TERM_CHAR: The specified termination character was read.";
    // An end found in the very last byte wins over this code: a 5-byte reply ending in a line
    // feed, read from a socket session with count 5 and line feed ends on, gives VI_SUCCESS.
    case VI_SUCCESS_MAX_CNT:
        return "VI_SUCCESS_MAX_CNT: The number of bytes read is equal to the input count.";
    case VI_SUCCESS_DEV_NPRESENT:
        // Adjacent literals are joined with nothing between them, so the blank before the first
        // closing quote is what separates the words; keep it when a text is rewrapped.
        return "VI_SUCCESS_DEV_NPRESENT: Session opened successfully, but the device at the "
               "specified address is not responding.";
    case VI_WARN_NSUP_ATTR_STATE:
        return "VI_WARN_NSUP_ATTR_STATE: Although the specified state of the attribute is valid, "
               "it is not supported by this implementation.";
    // A known code with a text of its own. Unrecognised input does not land here but at default.
    case VI_WARN_UNKNOWN_STATUS:
        return "VI_WARN_UNKNOWN_STATUS: The status code passed to the operation could not be "
               "interpreted.";
    case VI_WARN_NULL_OBJECT:
        return "VI_WARN_NULL_OBJECT: The specified object reference is uninitialized.";
    case VI_ERROR_SYSTEM_ERROR:
        return "VI_ERROR_SYSTEM_ERROR: Unknown system error (miscellaneous error).";
    case VI_ERROR_INV_OBJECT:
        return "VI_ERROR_INV_OBJECT: The given session or object reference is invalid.";
    case VI_ERROR_RSRC_LOCKED:
        return "VI_ERROR_RSRC_LOCKED: Specified type of lock cannot be obtained, or specified "
               "operation cannot be performed, because the resource is locked.";
    case VI_ERROR_INV_EXPR:
        return "VI_ERROR_INV_EXPR: Invalid expression specified for search.";
    case VI_ERROR_RSRC_NFOUND:
        return "VI_ERROR_RSRC_NFOUND: Insufficient location information or the device or "
               "resource is not present in the system.";
    case VI_ERROR_INV_RSRC_NAME:
        return "VI_ERROR_INV_RSRC_NAME: Invalid resource reference specified. Parsing error.";
    case VI_ERROR_INV_ACC_MODE:
        return "VI_ERROR_INV_ACC_MODE: Invalid access mode.";
    case VI_ERROR_TMO:
        return "VI_ERROR_TMO: Timeout expired before operation completed.";
    case VI_ERROR_CLOSING_FAILED:
        return "VI_ERROR_CLOSING_FAILED: Unable to deallocate the previously allocated data "
               "structures corresponding to this session or object reference.";
    case VI_ERROR_NSUP_ATTR:
        return "VI_ERROR_NSUP_ATTR: The specified attribute is not defined or supported by the "
               "referenced session, event, or find list.";
    case VI_ERROR_NSUP_ATTR_STATE:
        return "VI_ERROR_NSUP_ATTR_STATE: The specified state of the attribute is not valid, or "
               "is not supported as defined by the session, event, or find list.";
    case VI_ERROR_ATTR_READONLY:
        return "VI_ERROR_ATTR_READONLY: The specified attribute is read-only.";
    case VI_ERROR_ABORT:
        return "VI_ERROR_ABORT: User abort occurred during transfer.";
    case VI_ERROR_RAW_WR_PROT_VIOL:
        return "VI_ERROR_RAW_WR_PROT_VIOL: Violation of raw write protocol occurred during "
               "transfer.";
    case VI_ERROR_RAW_RD_PROT_VIOL:
        return "VI_ERROR_RAW_RD_PROT_VIOL: Violation of raw read protocol occurred during "
               "transfer.";
    case VI_ERROR_OUTP_PROT_VIOL:
        return "VI_ERROR_OUTP_PROT_VIOL: Device reported an output protocol error during "
               "transfer.";
    case VI_ERROR_INP_PROT_VIOL:
        return "VI_ERROR_INP_PROT_VIOL: Device reported an input protocol error during transfer.";
    case VI_ERROR_BERR:
        return "VI_ERROR_BERR: Bus error occurred during transfer.";
    case VI_ERROR_INV_SETUP:
        return "VI_ERROR_INV_SETUP: Unable to start operation because setup is invalid (due to "
               "attributes being set to an inconsistent state).";
    case VI_ERROR_ALLOC:
        return "VI_ERROR_ALLOC: Insufficient system resources to perform necessary memory "
               "allocation.";
    // The flush methods of both sessions return this for a mask of 0 or one with a bit outside the
    // eight buffer flags they accept.
    case VI_ERROR_INV_MASK:
        return "VI_ERROR_INV_MASK: Invalid buffer mask specified.";
    // Also used for a reply that arrives but makes no sense, such as 300 in answer to *STB?, which
    // is above 255.
    case VI_ERROR_IO:
        return "VI_ERROR_IO: Could not perform operation because of I/O error.";
    case VI_ERROR_NSUP_OPER:
        return "VI_ERROR_NSUP_OPER: The given session or object reference does not support "
               "this operation.";
    case VI_ERROR_RSRC_BUSY:
        return "VI_ERROR_RSRC_BUSY: The resource is valid, but VISA cannot currently access it.";
    case VI_ERROR_INV_PARAMETER:
        return "VI_ERROR_INV_PARAMETER: The value of some parameter (which parameter is not "
               "known) is invalid.";
    case VI_ERROR_NIMPL_OPER:
        return "VI_ERROR_NIMPL_OPER: The given operation is not implemented.";
    case VI_ERROR_INV_LENGTH:
        return "VI_ERROR_INV_LENGTH: Invalid length.";
    case VI_ERROR_NSUP_MECH:
        return "VI_ERROR_NSUP_MECH: The specified mechanism is not supported for the given "
               "event type.";
    case VI_ERROR_CONN_LOST:
        return "VI_ERROR_CONN_LOST: The connection for the given session has been lost.";
    default:
        return nullptr;
    }
}

} // namespace lanvisa
