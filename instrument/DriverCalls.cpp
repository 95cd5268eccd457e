#include "instrument/DriverCalls.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Value = DriverCallInfo::Value;

// The driver's message and revision texts.
constexpr std::size_t kMessageSize = 256;

// A driver function on owned copies of its arguments (see COwnedCall): a
// call that its caller gave up on may still be running on the worker after
// the caller's variables are gone.
template <class Fn, class... A> COwnedCall<Fn, A...> Owned(Fn fn, A... args) {
    return COwnedCall<Fn, A...>(fn, kStatusMissingFunction, args...);
}

} // namespace

CDriverCalls::CDriverCalls(ViSession session, const DriverBinding& driverBinding,
                           const VisaBinding& visaBinding)
    : vi(session), driver(driverBinding), visa(visaBinding) {}

int32_t CDriverCalls::Cmd(const char* command) {
    DriverCallInfo call{.function = "kvx7720_cmd", .command = command};
    return Run(call, Owned(driver.cmd, vi, InText{command}));
}

int32_t CDriverCalls::CmdInt(const char* command, int32_t value, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdInt",
                        .command = command,
                        .parameter = Value::Int32,
                        .intParameter = value,
                        .flag = flag};
    return Run(call, Owned(driver.cmdInt, vi, InText{command}, value, flag));
}

int32_t CDriverCalls::CmdReal(const char* command, double value, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdReal",
                        .command = command,
                        .parameter = Value::Real,
                        .realParameter = value,
                        .flag = flag};
    return Run(call, Owned(driver.cmdReal, vi, InText{command}, value, flag));
}

int32_t CDriverCalls::CmdString(const char* command, const char* parameter, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdString",
                        .command = command,
                        .parameter = Value::Text,
                        .textParameter = parameter,
                        .flag = flag};
    return Run(call, Owned(driver.cmdString, vi, InText{command}, InText{parameter}, flag));
}

int32_t CDriverCalls::CmdInt16Q(const char* query, int16_t* value) {
    DriverCallInfo call{.function = "kvx7720_cmdInt16_Q",
                        .command = query,
                        .reply = Value::Int16,
                        .replyAt = value};
    return Run(call, Owned(driver.cmdInt16_Q, vi, InText{query}, OutValue<int16_t>{value}));
}

int32_t CDriverCalls::CmdReal64Q(const char* query, double* value) {
    DriverCallInfo call{.function = "kvx7720_cmdReal64_Q",
                        .command = query,
                        .reply = Value::Real,
                        .replyAt = value};
    return Run(call, Owned(driver.cmdReal64_Q, vi, InText{query}, OutValue<double>{value}));
}

int32_t CDriverCalls::CmdStringQ(const char* query, int32_t size, char* buffer) {
    DriverCallInfo call{.function = "kvx7720_cmdString_Q",
                        .command = query,
                        .parameter = Value::Int32,
                        .intParameter = size,
                        .reply = Value::Text,
                        .replyAt = buffer};
    const std::size_t bufferSize = size > 0 ? static_cast<std::size_t>(size) : 0;
    return Run(call,
               Owned(driver.cmdString_Q, vi, InText{query}, size, OutText{buffer, bufferSize}));
}

int32_t CDriverCalls::OpcQ(ViBoolean* complete) {
    DriverCallInfo call{.function = "kvx7720_opc_Q", .reply = Value::Boolean, .replyAt = complete};
    return Run(call, Owned(driver.opc_Q, vi, OutValue<ViBoolean>{complete}));
}

int32_t CDriverCalls::ReadStatusByteQ(int16_t* statusByte) {
    DriverCallInfo call{
        .function = "kvx7720_readStatusByte_Q", .reply = Value::Int16, .replyAt = statusByte};
    return Run(call, Owned(driver.readStatusByte_Q, vi, OutValue<int16_t>{statusByte}));
}

int32_t CDriverCalls::Reset() {
    DriverCallInfo call{.function = "kvx7720_reset"};
    return Run(call, Owned(driver.reset, vi));
}

int32_t CDriverCalls::SelfTest(int16_t* result, char* message) {
    DriverCallInfo call{.function = "kvx7720_self_test", .reply = Value::Text, .replyAt = message};
    return Run(call, Owned(driver.self_test, vi, OutValue<int16_t>{result},
                           OutText{message, kMessageSize}));
}

int32_t CDriverCalls::ErrorQuery(int32_t* number, char* message) {
    DriverCallInfo call{.function = "kvx7720_error_query",
                        .reply = Value::Text,
                        .replyAt = message,
                        .codeAt = number};
    return Run(call, Owned(driver.error_query, vi, OutValue<ViInt32>{number},
                           OutText{message, kMessageSize}));
}

int32_t CDriverCalls::ErrorMessage(int32_t status, char* message) {
    DriverCallInfo call{.function = "kvx7720_error_message",
                        .parameter = Value::Int32,
                        .intParameter = status,
                        .reply = Value::Text,
                        .replyAt = message};
    // The driver's own text for a status, no instrument traffic: it is
    // there also while the link is lost, for the report that says so.
    return Run(call, Owned(driver.error_message, vi, status, OutText{message, kMessageSize}), true);
}

int32_t CDriverCalls::RevisionQuery(char* driverRevision, char* firmwareRevision) {
    DriverCallInfo call{
        .function = "kvx7720_revision_query", .reply = Value::Text, .replyAt = firmwareRevision};
    return Run(call, Owned(driver.revision_query, vi, OutText{driverRevision, kMessageSize},
                           OutText{firmwareRevision, kMessageSize}));
}

int32_t CDriverCalls::Close() {
    DriverCallInfo call{.function = "kvx7720_close"};
    // A session is closed even when the link is known lost.
    return Run(call, Owned(driver.close, vi), true);
}

namespace {

// kvx7720_init into a result that the worker's copy shares: when the caller
// gives up waiting for the open, whatever it opens can still be closed
// behind it, once it ends.
class COpenCall {
public:
    struct Result {
        ViStatus status = 0;
        ViSession vi = 0;
    };
    COpenCall(decltype(DriverBinding::init) function, const char* resource, ViSession* opened,
              bool* ended)
        : init(function), name(std::make_shared<std::string>(resource ? resource : "")),
          result(std::make_shared<Result>()), target(opened), endedAt(ended) {}
    int32_t operator()() const {
        if (!init)
            return kStatusMissingFunction;
        std::vector<ViChar> text(name->begin(), name->end());
        text.push_back('\0');
        ViSession vi = 0;
        result->status = init(text.data(), 0, 0, &vi);
        result->vi = vi;
        return result->status;
    }
    void CopyBack() const {
        *target = result->vi;
        *endedAt = true;
    }
    std::shared_ptr<Result> Shared() const { return result; }

private:
    decltype(DriverBinding::init) init;
    std::shared_ptr<std::string> name;
    std::shared_ptr<Result> result;
    ViSession* target;
    bool* endedAt;
};

} // namespace

int32_t CDriverCalls::Reopen(const char* resource, int32_t timeoutMs) {
    // The new session first: the old one stays until the new one is open and
    // set up, so that a failed open leaves a session the caller still owns.
    ViSession opened = 0;
    bool ended = false;
    const COpenCall open(driver.init, resource, &opened, &ended);
    DriverCallInfo call{.function = "kvx7720_init", .command = resource};
    const int32_t status = Run(call, open, true);
    if (!ended) {
        // Given up on while it ran: what it opens is closed when it ends.
        if (link)
            link->RunBehind([close = driver.close, result = open.Shared()]() -> int32_t {
                if (result->status >= 0 && result->vi != 0 && close)
                    return close(result->vi);
                return 0;
            });
        return status;
    }
    const auto closeSession = [this](ViSession session) {
        DriverCallInfo close{.function = "kvx7720_close"};
        Run(close, Owned(driver.close, session), true);
    };
    if (status != 0) {
        // A warning leaves a session behind; nobody would close it later.
        if (status > 0 && opened != 0)
            closeSession(opened);
        return status;
    }
    // A session that refuses its time-out or its error detection is given
    // up, as at start-up.
    DriverCallInfo timeOut{
        .function = "kvx7720_timeOut", .parameter = Value::Int32, .intParameter = timeoutMs};
    int32_t setUp = Run(timeOut, Owned(driver.timeOut, opened, timeoutMs), true);
    if (setUp >= 0) {
        DriverCallInfo detect{
            .function = "kvx7720_errorQueryDetect", .parameter = Value::Boolean, .intParameter = 1};
        setUp = Run(detect, Owned(driver.errorQueryDetect, opened, ViBoolean{1}), true);
    }
    if (setUp < 0) {
        closeSession(opened);
        return setUp;
    }
    closeSession(vi);
    vi = opened;
    return 0;
}

int32_t CDriverCalls::VisaWrite(const char* bytes, uint32_t count, uint32_t* written) {
    DriverCallInfo call{.function = "viWrite", .command = bytes};
    return Run(call,
               Owned(visa.write, vi, InBytes{bytes, count}, count, OutValue<ViUInt32>{written}));
}

int32_t CDriverCalls::VisaRead(char* buffer, uint32_t count, uint32_t* got) {
    DriverCallInfo call{
        .function = "viRead", .reply = Value::Text, .replyAt = buffer, .countAt = got};
    return Run(call, Owned(visa.read, vi, OutBytes{buffer, count}, count, OutValue<ViUInt32>{got}));
}

std::string CDriverCalls::OperationName(const DriverCallInfo& call) {
    // The command text says what the operator asked for; the driver's and
    // VISA's function names stand in where there is none.
    const bool visaCall = std::strncmp(call.function, "vi", 2) == 0;
    if (call.command && !visaCall)
        return call.command;
    const char* name = call.function;
    if (std::strncmp(name, "kvx7720_", 8) == 0)
        name += 8;
    return name;
}
