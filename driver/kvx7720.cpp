// The driver's C interface: argument checks, command texts and reply
// parsing over the sessions of CDriverSession.
#include "DriverSession.h"
#include "ScpiText.h"
#include "SessionTable.h"
#include "VisaLibrary.h"

#pragma GCC visibility push(default)
#include "driver/kvx7720.h"
#pragma GCC visibility pop

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

using namespace kvx7720;

namespace {

constexpr const char* kDriverRevision = "A.02.01";
constexpr const char* kIdentityPrefix = "ZORVANTIX,Q7720";
// The session time-out until the caller sets its own.
constexpr ViInt32 kDefaultTimeoutMs = 10000;
// The message buffers of the interface hold 256 characters.
constexpr size_t kMessageSize = 256;

void CopyText(ViChar* target, size_t size, std::string_view text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAscii(text[i]) != prefix[i])
            return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A raw socket ("...::SOCKET"), a VXI-11 instrument ("TCPIP...::INSTR" that
// is not HiSLIP), or another kind of resource.
CDriverSession::Transport TransportOf(std::string_view name) {
    name = TrimWhite(name);
    if (EndsWithNoCase(name, "::SOCKET"))
        return CDriverSession::Transport::Socket;
    if (StartsWithNoCase(name, "TCPIP") && EndsWithNoCase(name, "::INSTR")) {
        for (size_t at = 0; at + 8 <= name.size(); ++at)
            if (StartsWithNoCase(name.substr(at), "::HISLIP"))
                return CDriverSession::Transport::Other;
        return CDriverSession::Transport::Vxi11;
    }
    return CDriverSession::Transport::Other;
}

// Runs the body of a C entry point: what the C++ inside throws (out of
// memory, mostly) becomes a VISA status at the boundary.
template <typename Body> ViStatus Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// Runs `body` on the driver's session `vi`, holding its lock.
template <typename Body> ViStatus WithSession(ViSession vi, Body&& body) {
    std::shared_ptr<CDriverSession> session = CSessionTable::Instance().Find(vi);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(session->Mutex());
    return body(*session);
}

// Sends a command with a parameter; `flag` 0 skips the error detection for
// this one command.
ViStatus SendCommand(ViSession vi, ViConstString command, std::string_view parameter,
                     ViInt32 flag) {
    if (command == nullptr || TrimWhite(command).empty())
        return KVX7720_ERROR_PARAMETER2;
    return WithSession(vi, [&](CDriverSession& s) {
        return s.Command(command, parameter, s.errorQueryDetect && flag != 0);
    });
}

// What the driver keeps of a reply to a numeric query: longer is no number.
constexpr size_t kNumberReplyLimit = 512;
// The longest former text of a string query's buffer that a failed query
// puts back.
constexpr size_t kFormerTextLimit = 256;
// What it keeps of a reply to a query of its own (an identity, an error
// queue entry).
constexpr size_t kOwnReplyLimit = 64u << 10;

// Asks a numeric query and hands its data to `parse`, which says whether it
// is a number of the kind asked for. A reply that is no number at all is the
// instrument out of step, as a reply the driver itself cannot split is.
template <typename Parse> ViStatus AskNumber(ViSession vi, ViConstString query, Parse&& parse) {
    if (query == nullptr || TrimWhite(query).empty())
        return KVX7720_ERROR_PARAMETER2;
    return WithSession(vi, [&](CDriverSession& s) {
        char data[kNumberReplyLimit];
        size_t length = 0;
        bool gotData = false;
        bool truncated = false;
        ViStatus status =
            s.Query(query, s.errorQueryDetect, data, sizeof data, &length, &gotData, &truncated);
        if (status < VI_SUCCESS)
            return status;
        const std::string_view text(data, length);
        if (!gotData || truncated || !parse(text)) {
            // A number of another range or kind is this query's own answer;
            // anything else is no answer to it.
            double number = 0;
            if (!gotData || truncated || !ParseReal(text, &number))
                s.MarkOutOfStep();
            return KVX7720_ERROR_INV_RESPONSE;
        }
        return status;
    });
}

template <typename T> ViStatus AskInteger(ViSession vi, ViConstString query, T* value) {
    if (value == nullptr)
        return KVX7720_ERROR_PARAMETER3;
    return AskNumber(vi, query, [&](std::string_view data) {
        int64_t parsed = 0;
        if (!ParseInteger(data, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                          &parsed))
            return false;
        *value = static_cast<T>(parsed);
        return true;
    });
}

// A real query into a double or a float; a reply beyond the type's range is
// an invalid response.
template <typename T> ViStatus AskReal(ViSession vi, ViConstString query, T* value) {
    if (value == nullptr)
        return KVX7720_ERROR_PARAMETER3;
    return AskNumber(vi, query, [&](std::string_view data) {
        double parsed = 0;
        if (!ParseReal(data, &parsed) || parsed > std::numeric_limits<T>::max() ||
            parsed < -std::numeric_limits<T>::max())
            return false;
        *value = static_cast<T>(parsed);
        return true;
    });
}

// Asks a query of the driver's own (no error detection) on a held session.
ViStatus Ask(CDriverSession& s, std::string_view query, std::string* reply) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kOwnReplyLimit);
    size_t length = 0;
    bool gotData = false;
    bool truncated = false;
    ViStatus status =
        s.Query(query, false, buffer.get(), kOwnReplyLimit, &length, &gotData, &truncated);
    reply->assign(buffer.get(), length);
    return status;
}

// The same for a reply that the caller then parses: a reply it cannot use
// puts the session out of step.
template <typename Use> ViStatus AskOwn(CDriverSession& s, std::string_view query, Use&& use) {
    std::string reply;
    ViStatus status = Ask(s, query, &reply);
    if (status < VI_SUCCESS)
        return status;
    status = use(reply);
    if (status == KVX7720_ERROR_INV_RESPONSE)
        s.MarkOutOfStep();
    return status;
}

const char* OwnStatusText(ViStatus status) {
    switch (status) {
    case VI_SUCCESS:
        return "Success";
    case KVX7720_INSTR_ERROR_DETECTED:
        return "The instrument reports an error; its error queue holds the details";
    case KVX7720_ERROR_PARAMETER1:
        return "Parameter 1 is invalid";
    case KVX7720_ERROR_PARAMETER2:
        return "Parameter 2 is invalid";
    case KVX7720_ERROR_PARAMETER3:
        return "Parameter 3 is invalid";
    case KVX7720_ERROR_PARAMETER4:
        return "Parameter 4 is invalid";
    case KVX7720_ERROR_FAIL_ID_QUERY:
        return "The instrument is not a ZORVANTIX Q7720 (identity check failed)";
    case KVX7720_ERROR_INV_RESPONSE:
        return "The instrument's reply is not what was asked for";
    case KVX7720_WARN_REPLY_TRUNCATED:
        return "The reply was longer than the buffer and was cut; the rest was discarded";
    default:
        return nullptr;
    }
}

// Texts for the VISA statuses the driver meets most, for when the VISA
// library cannot describe them itself.
const char* VisaStatusText(ViStatus status) {
    switch (status) {
    case VI_ERROR_SYSTEM_ERROR:
        return "Unknown system error";
    case VI_ERROR_INV_OBJECT:
        return "The session is not valid";
    case VI_ERROR_RSRC_NFOUND:
        return "The resource was not found";
    case VI_ERROR_INV_RSRC_NAME:
        return "The resource name is not valid";
    case VI_ERROR_TMO:
        return "Timeout expired before the operation completed";
    case VI_ERROR_IO:
        return "An unknown I/O error occurred";
    case VI_ERROR_CONN_LOST:
        return "The connection for the session has been lost";
    case VI_ERROR_NSUP_OPER:
        return "The operation is not supported by this session";
    case VI_ERROR_NSUP_ATTR:
        return "The attribute is not supported by this session";
    case VI_ERROR_ALLOC:
        return "Insufficient system resources";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" {

ViStatus kvx7720_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViPSession vi) {
    return Guarded([&]() -> ViStatus {
        if (vi == nullptr)
            return KVX7720_ERROR_PARAMETER4;
        *vi = VI_NULL;
        if (resourceName == nullptr || TrimWhite(resourceName).empty())
            return KVX7720_ERROR_PARAMETER1;

        CVisaLibrary& visa = CVisaLibrary::Instance();
        ViSession session = VI_NULL;
        ViStatus status = visa.Open(resourceName, VI_TMO_IMMEDIATE, &session);
        if (status < VI_SUCCESS)
            return status;

        const CDriverSession::Transport transport = TransportOf(resourceName);
        auto driverSession = std::make_shared<CDriverSession>(session, transport);
        driverSession->TimeoutSet(kDefaultTimeoutMs);
        status = visa.SetAttribute(session, VI_ATTR_TMO_VALUE, kDefaultTimeoutMs);
        if (status >= VI_SUCCESS && transport == CDriverSession::Transport::Socket) {
            // A raw socket has no END indicator: replies end at the line feed.
            status = visa.SetAttribute(session, VI_ATTR_TERMCHAR, '\n');
            if (status >= VI_SUCCESS)
                status = visa.SetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        }

        std::string reply;
        if (status >= VI_SUCCESS && idQuery) {
            status = Ask(*driverSession, "*IDN?", &reply);
            if (status >= VI_SUCCESS &&
                reply.compare(0, std::strlen(kIdentityPrefix), kIdentityPrefix) != 0)
                status = KVX7720_ERROR_FAIL_ID_QUERY;
        }
        if (status >= VI_SUCCESS && reset) {
            // *OPC? makes the reset finish before init returns.
            status = Ask(*driverSession, "*RST;*CLS;*OPC?", &reply);
        }
        if (status < VI_SUCCESS) {
            visa.Close(session);
            return status;
        }
        CSessionTable::Instance().Add(std::move(driverSession));
        *vi = session;
        return VI_SUCCESS;
    });
}

ViStatus kvx7720_close(ViSession vi) {
    return Guarded([&]() -> ViStatus {
        std::shared_ptr<CDriverSession> session = CSessionTable::Instance().Remove(vi);
        if (!session)
            return VI_ERROR_INV_OBJECT;
        std::lock_guard lock(session->Mutex());
        return CVisaLibrary::Instance().Close(vi);
    });
}

ViStatus kvx7720_reset(ViSession vi) {
    return Guarded([&]() -> ViStatus {
        return WithSession(vi, [](CDriverSession& s) {
            std::string reply;
            return Ask(s, "*RST;*CLS;*OPC?", &reply);
        });
    });
}

ViStatus kvx7720_timeOut(ViSession vi, ViInt32 timeOut) {
    return Guarded([&]() -> ViStatus {
        if (timeOut < 0)
            return KVX7720_ERROR_PARAMETER2;
        return WithSession(vi, [&](CDriverSession& s) {
            if (s.Lost())
                return VI_ERROR_CONN_LOST;
            ViStatus status =
                CVisaLibrary::Instance().SetAttribute(vi, VI_ATTR_TMO_VALUE, ViAttrState(timeOut));
            if (status >= VI_SUCCESS)
                s.TimeoutSet(timeOut);
            return status;
        });
    });
}

ViStatus kvx7720_errorQueryDetect(ViSession vi, ViBoolean errorQueryDetect) {
    return Guarded([&]() -> ViStatus {
        return WithSession(vi, [&](CDriverSession& s) {
            if (s.Lost())
                return VI_ERROR_CONN_LOST;
            s.errorQueryDetect = errorQueryDetect != VI_FALSE;
            return VI_SUCCESS;
        });
    });
}

ViStatus kvx7720_cmd(ViSession vi, ViString command) {
    return Guarded([&]() -> ViStatus {
        if (command == nullptr || TrimWhite(command).empty())
            return KVX7720_ERROR_PARAMETER2;
        return WithSession(
            vi, [&](CDriverSession& s) { return s.Command(command, s.errorQueryDetect); });
    });
}

ViStatus kvx7720_cmdInt(ViSession vi, ViString command, ViInt32 value, ViInt32 flag) {
    return Guarded(
        [&]() -> ViStatus { return SendCommand(vi, command, std::to_string(value), flag); });
}

ViStatus kvx7720_cmdReal(ViSession vi, ViString command, ViReal64 value, ViInt32 flag) {
    return Guarded([&]() -> ViStatus { return SendCommand(vi, command, FormatReal(value), flag); });
}

ViStatus kvx7720_cmdString(ViSession vi, ViString command, ViString value, ViInt32 flag) {
    return Guarded([&]() -> ViStatus {
        // A line feed would end the message early and start another command.
        if (value == nullptr || std::strchr(value, '\n') != nullptr)
            return KVX7720_ERROR_PARAMETER3;
        return SendCommand(vi, command, value, flag);
    });
}

ViStatus kvx7720_cmdInt16_Q(ViSession vi, ViString query, ViPInt16 value) {
    return Guarded([&]() -> ViStatus { return AskInteger(vi, query, value); });
}

ViStatus kvx7720_cmdInt32_Q(ViSession vi, ViString query, ViPInt32 value) {
    return Guarded([&]() -> ViStatus { return AskInteger(vi, query, value); });
}

ViStatus kvx7720_cmdReal64_Q(ViSession vi, ViString query, ViPReal64 value) {
    return Guarded([&]() -> ViStatus { return AskReal(vi, query, value); });
}

ViStatus kvx7720_cmdReal32_Q(ViSession vi, ViString query, ViPReal32 value) {
    return Guarded([&]() -> ViStatus { return AskReal(vi, query, value); });
}

ViStatus kvx7720_cmdString_Q(ViSession vi, ViString query, ViInt32 size, ViChar value[]) {
    return Guarded([&]() -> ViStatus {
        if (size < 1)
            return KVX7720_ERROR_PARAMETER3;
        if (value == nullptr)
            return KVX7720_ERROR_PARAMETER4;
        if (query == nullptr || TrimWhite(query).empty())
            return KVX7720_ERROR_PARAMETER2;
        const size_t fits = static_cast<size_t>(size) - 1;
        return WithSession(vi, [&](CDriverSession& s) {
            // The reply is read straight into the caller's buffer. On failure
            // the caller's text stays as it was; a text longer than could be
            // put aside at no cost becomes empty instead, so that a large
            // buffer is never copied for the case that does not happen.
            char former[kFormerTextLimit + 1];
            const size_t formerLength = strnlen(value, std::min(fits, kFormerTextLimit + 1));
            const bool keepFormer = formerLength <= kFormerTextLimit;
            if (keepFormer)
                std::memcpy(former, value, formerLength);
            size_t length = 0;
            bool gotData = false;
            bool truncated = false;
            ViStatus status =
                s.Query(query, s.errorQueryDetect, value, fits, &length, &gotData, &truncated);
            if (status < VI_SUCCESS || !gotData) {
                if (keepFormer) {
                    std::memcpy(value, former, formerLength);
                    value[formerLength] = '\0';
                } else {
                    value[0] = '\0';
                }
                if (status >= VI_SUCCESS) {
                    // A reply without data is none to this query.
                    s.MarkOutOfStep();
                    status = KVX7720_ERROR_INV_RESPONSE;
                }
                return status;
            }
            value[length] = '\0';
            if (truncated)
                return KVX7720_WARN_REPLY_TRUNCATED;
            return status;
        });
    });
}

ViStatus kvx7720_opc_Q(ViSession vi, ViPBoolean complete) {
    return Guarded([&]() -> ViStatus {
        if (complete == nullptr)
            return KVX7720_ERROR_PARAMETER2;
        return WithSession(vi, [&](CDriverSession& s) {
            return AskOwn(s, "*OPC?", [&](const std::string& reply) {
                int64_t value = 0;
                if (!ParseInteger(reply, 0, 1, &value))
                    return KVX7720_ERROR_INV_RESPONSE;
                *complete = value != 0 ? VI_TRUE : VI_FALSE;
                return VI_SUCCESS;
            });
        });
    });
}

ViStatus kvx7720_readStatusByte_Q(ViSession vi, ViPInt16 statusByte) {
    return Guarded([&]() -> ViStatus {
        if (statusByte == nullptr)
            return KVX7720_ERROR_PARAMETER2;
        return WithSession(vi, [&](CDriverSession& s) {
            ViUInt16 stb = 0;
            ViStatus status = s.ReadStatusByte(&stb);
            if (status >= VI_SUCCESS)
                *statusByte = static_cast<ViInt16>(stb);
            return status;
        });
    });
}

ViStatus kvx7720_self_test(ViSession vi, ViPInt16 result, ViChar message[]) {
    return Guarded([&]() -> ViStatus {
        if (result == nullptr)
            return KVX7720_ERROR_PARAMETER2;
        if (message == nullptr)
            return KVX7720_ERROR_PARAMETER3;
        return WithSession(vi, [&](CDriverSession& s) {
            return AskOwn(s, "*TST?", [&](const std::string& reply) {
                int64_t value = 0;
                if (!ParseInteger(reply, INT16_MIN, INT16_MAX, &value))
                    return KVX7720_ERROR_INV_RESPONSE;
                *result = static_cast<ViInt16>(value);
                char text[kMessageSize];
                if (value == 0)
                    std::snprintf(text, sizeof text, "Self test passed");
                else
                    std::snprintf(text, sizeof text, "Self test failed (result %d)",
                                  static_cast<int>(value));
                CopyText(message, kMessageSize, text);
                return VI_SUCCESS;
            });
        });
    });
}

ViStatus kvx7720_error_query(ViSession vi, ViPInt32 code, ViChar message[]) {
    return Guarded([&]() -> ViStatus {
        if (code == nullptr)
            return KVX7720_ERROR_PARAMETER2;
        if (message == nullptr)
            return KVX7720_ERROR_PARAMETER3;
        return WithSession(vi, [&](CDriverSession& s) {
            return AskOwn(s, "SYST:ERR?", [&](const std::string& reply) {
                int32_t number = 0;
                std::string text;
                if (!ParseErrorReply(reply, &number, &text))
                    return KVX7720_ERROR_INV_RESPONSE;
                *code = number;
                CopyText(message, kMessageSize, text);
                return VI_SUCCESS;
            });
        });
    });
}

ViStatus kvx7720_error_message(ViSession vi, ViStatus status, ViChar message[]) {
    return Guarded([&]() -> ViStatus {
        if (message == nullptr)
            return KVX7720_ERROR_PARAMETER3;
        if (const char* own = OwnStatusText(status)) {
            CopyText(message, kMessageSize, own);
            return VI_SUCCESS;
        }
        CVisaLibrary& visa = CVisaLibrary::Instance();
        if (status == KVX7720_ERROR_VISA_LIBRARY || status == KVX7720_ERROR_VISA_FUNCTION) {
            std::string why = visa.LoadFailure();
            CopyText(message, kMessageSize, why.empty() ? "No usable VISA library" : why);
            return VI_SUCCESS;
        }
        // The VISA library describes its own statuses; a session of this driver
        // or else the default resource manager asks it. A warning (the status is
        // unknown to it) leaves the text to the driver.
        ViSession describer = VI_NULL;
        if (CSessionTable::Instance().Find(vi))
            describer = vi;
        else if (visa.DefaultRM(&describer) < VI_SUCCESS)
            describer = VI_NULL;
        if (describer != VI_NULL) {
            ViChar desc[kMessageSize] = {};
            if (visa.StatusDesc(describer, status, desc) == VI_SUCCESS && desc[0] != '\0') {
                desc[kMessageSize - 1] = '\0';
                CopyText(message, kMessageSize, desc);
                return VI_SUCCESS;
            }
        }
        if (const char* known = VisaStatusText(status)) {
            CopyText(message, kMessageSize, known);
            return VI_SUCCESS;
        }
        char text[64];
        std::snprintf(text, sizeof text, "Unknown status 0x%08X", static_cast<unsigned>(status));
        CopyText(message, kMessageSize, text);
        return VI_SUCCESS;
    });
}

ViStatus kvx7720_revision_query(ViSession vi, ViChar driverRevision[], ViChar firmwareRevision[]) {
    return Guarded([&]() -> ViStatus {
        if (driverRevision == nullptr)
            return KVX7720_ERROR_PARAMETER2;
        if (firmwareRevision == nullptr)
            return KVX7720_ERROR_PARAMETER3;
        return WithSession(vi, [&](CDriverSession& s) {
            CopyText(driverRevision, kMessageSize, kDriverRevision);
            return AskOwn(s, "*IDN?", [&](const std::string& reply) {
                // ZORVANTIX,Q7720,<serial>,<firmware>
                std::string_view rest = TrimWhite(reply);
                for (int field = 0; field < 3; ++field) {
                    size_t comma = rest.find(',');
                    if (comma == std::string_view::npos)
                        return KVX7720_ERROR_INV_RESPONSE;
                    rest.remove_prefix(comma + 1);
                }
                CopyText(firmwareRevision, kMessageSize, TrimWhite(rest.substr(0, rest.find(','))));
                return VI_SUCCESS;
            });
        });
    });
}

} // extern "C"
