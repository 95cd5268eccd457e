/*
 * Turns each driver or VISA call into a record that describes it and an invocable that holds its
 * arguments, and passes both to Run. The record's reply pointers lead to the caller's own buffers,
 * so the trace can read them only after the invocable has copied its results back. The session
 * handle `vi` is the state the calls share: they read it while building their arguments, and Init
 * and Reopen replace it. Reopen is the one method that makes several calls and has to undo the
 * earlier ones when a later one fails.
 */
#include "instrument/DriverCalls.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Value = DriverCallRecord::Value;
using Kind = TraceCallKind;

// The driver's message and revision texts.
constexpr std::size_t kMessageSize = 256;

// The program's own status numbers and those of VISA and the driver travel through the same
// int32_t returns, so a mismatch has to stop the build.
static_assert(kStatusTimeout == VI_ERROR_TMO);
static_assert(kStatusIo == VI_ERROR_IO);
static_assert(kStatusConnectionLost == VI_ERROR_CONN_LOST);
static_assert(kStatusMissingFunction == VI_ERROR_NSUP_OPER);
static_assert(kStatusInvalidCode == VI_ERROR_INV_PARAMETER);
static_assert(kStatusSystemError == VI_ERROR_SYSTEM_ERROR);
static_assert(kStatusInstrumentReportsError == KVX7720_INSTR_ERROR_DETECTED);

// A driver function on owned copies of its arguments (see COwnedCall): a
// call that its caller gave up on may still be running on the worker after
// the caller's variables are gone.
template <class Fn, class... A> COwnedCall<Fn, A...> Owned(Fn fn, A... args) {
    // The second argument is the status returned for a null `fn`, so the methods below pass their
    // slots on without testing them.
    return COwnedCall<Fn, A...>(fn, kStatusMissingFunction, args...);
}

// A command or query of the driver's: the waiting box names its text.
DriverCallRecord Command(const char* operation, Kind kind, const char* command) {
    DriverCallRecord call;
    call.operation = operation;
    call.kind = kind;
    // A null command becomes an empty text, because a string_view must not be built from a null
    // pointer.
    call.label = command ? command : "";
    // The view borrows the caller's text without copying it, so that text has to outlive the
    // record.
    call.command = call.label;
    return call;
}

// A call of the driver's own, named by its function.
DriverCallRecord Own(const char* operation, const char* function) {
    // The kind stays at the record's default, Driver, and the command stays empty; methods that
    // ask the instrument something set the kind to Query afterwards.
    DriverCallRecord call;
    call.operation = operation;
    call.label = function;
    return call;
}

} // namespace

// Both tables are copied, so the caller's may go away, but the libraries behind them must stay
// loaded. Until SetLink and SetTrace are called, calls run on the caller's thread and leave no
// trace.
CDriverCalls::CDriverCalls(ViSession session, const DriverBinding& driverBinding,
                           const VisaBinding& visaBinding)
    : vi(session), driver(driverBinding), visa(visaBinding) {}

int32_t CDriverCalls::Cmd(const char* operation, const char* command) {
    DriverCallRecord call = Command(operation, Kind::Command, command);
    return Run(call, Owned(driver.cmd, vi, InText{command}));
}

int32_t CDriverCalls::CmdInt(const char* operation, const char* command, int32_t value,
                             int32_t flag) {
    DriverCallRecord call = Command(operation, Kind::Command, command);
    // Names the field that the trace reads: the integer kinds and Boolean read intParameter, Real
    // reads realParameter, and Text reads textParameter. The two have to be set together.
    call.parameter = Value::Int32;
    call.intParameter = value;
    call.flag = flag;
    return Run(call, Owned(driver.cmdInt, vi, InText{command}, value, flag));
}

int32_t CDriverCalls::CmdReal(const char* operation, const char* command, double value,
                              int32_t flag) {
    DriverCallRecord call = Command(operation, Kind::Command, command);
    call.parameter = Value::Real;
    call.realParameter = value;
    call.flag = flag;
    return Run(call, Owned(driver.cmdReal, vi, InText{command}, value, flag));
}

int32_t CDriverCalls::CmdString(const char* operation, const char* command, const char* parameter,
                                int32_t flag) {
    DriverCallRecord call = Command(operation, Kind::Command, command);
    call.parameter = Value::Text;
    // The view needs a real text, so null is recorded as empty; the driver call below gets the
    // pointer as it came.
    call.textParameter = parameter ? parameter : "";
    call.flag = flag;
    return Run(call, Owned(driver.cmdString, vi, InText{command}, InText{parameter}, flag));
}

int32_t CDriverCalls::CmdInt16Q(const char* operation, const char* query, int16_t* value) {
    DriverCallRecord call = Command(operation, Kind::Query, query);
    // Must match the type behind replyAt, because the trace reads that address through it: Int16
    // reads an int16_t there.
    call.reply = Value::Int16;
    call.replyAt = value;
    return Run(call, Owned(driver.cmdInt16_Q, vi, InText{query}, OutValue<int16_t>{value}));
}

int32_t CDriverCalls::CmdReal64Q(const char* operation, const char* query, double* value) {
    DriverCallRecord call = Command(operation, Kind::Query, query);
    call.reply = Value::Real;
    call.replyAt = value;
    return Run(call, Owned(driver.cmdReal64_Q, vi, InText{query}, OutValue<double>{value}));
}

int32_t CDriverCalls::CmdStringQ(const char* operation, const char* query, int32_t size,
                                 char* buffer) {
    // A negative size would become a huge size_t, so zero and below give a bound of 0: size -1
    // gives 0, size 64 gives 64. The driver itself still gets `size` unchanged.
    const std::size_t bufferSize = size > 0 ? static_cast<std::size_t>(size) : 0;
    DriverCallRecord call = Command(operation, Kind::Query, query);
    call.reply = Value::Text;
    call.replyAt = buffer;
    // Stops the trace's search for the terminating zero: with a bound of 64, an unterminated reply
    // is read for 64 characters and no further.
    call.replyBound = bufferSize;
    return Run(call,
               Owned(driver.cmdString_Q, vi, InText{query}, size, OutText{buffer, bufferSize}));
}

int32_t CDriverCalls::OpcQ(const char* operation, ViBoolean* complete) {
    DriverCallRecord call = Own(operation, "opc_Q");
    call.kind = Kind::Query;
    // Boolean makes the trace read the reply as a ViBoolean, the type the driver writes here.
    call.reply = Value::Boolean;
    call.replyAt = complete;
    return Run(call, Owned(driver.opc_Q, vi, OutValue<ViBoolean>{complete}));
}

int32_t CDriverCalls::ReadStatusByteQ(const char* operation, int16_t* statusByte) {
    DriverCallRecord call = Own(operation, "readStatusByte_Q");
    call.kind = Kind::Query;
    call.reply = Value::Int16;
    call.replyAt = statusByte;
    return Run(call, Owned(driver.readStatusByte_Q, vi, OutValue<int16_t>{statusByte}));
}

// passGate stays false, so a reset is held to the call rules that a close or an open is let past.
int32_t CDriverCalls::Reset(const char* operation) {
    DriverCallRecord call = Own(operation, "reset");
    return Run(call, Owned(driver.reset, vi));
}

int32_t CDriverCalls::SelfTest(const char* operation, int16_t* result, char* message) {
    DriverCallRecord call = Own(operation, "self_test");
    // The record has room for one reply, so the trace shows the message, while the numeric result
    // goes to the caller alone.
    call.reply = Value::Text;
    call.replyAt = message;
    call.replyBound = kMessageSize;
    return Run(call, Owned(driver.self_test, vi, OutValue<int16_t>{result},
                           OutText{message, kMessageSize}));
}

int32_t CDriverCalls::ErrorQuery(const char* operation, int32_t* number, char* message) {
    DriverCallRecord call = Own(operation, "error_query");
    call.reply = Value::Text;
    call.replyAt = message;
    call.replyBound = kMessageSize;
    // Makes the trace show number and text together as one entry; with a null `number` it shows
    // the text alone.
    call.codeAt = number;
    return Run(call, Owned(driver.error_query, vi, OutValue<ViInt32>{number},
                           OutText{message, kMessageSize}));
}

int32_t CDriverCalls::ErrorMessage(const char* operation, int32_t status, char* message) {
    DriverCallRecord call = Own(operation, "error_message");
    // The status to be explained is the parameter; the returned status tells only whether the
    // driver could supply the text.
    call.parameter = Value::Int32;
    call.intParameter = status;
    call.reply = Value::Text;
    call.replyAt = message;
    call.replyBound = kMessageSize;
    // The driver's own text for a status, no instrument traffic: it is
    // there also while the link is lost, for the report that says so.
    call.passGate = true;
    return Run(call, Owned(driver.error_message, vi, status, OutText{message, kMessageSize}));
}

int32_t CDriverCalls::RevisionQuery(const char* operation, char* driverRevision,
                                    char* firmwareRevision, Revision shown) {
    DriverCallRecord call = Own(operation, "revision_query");
    call.reply = Value::Text;
    // One call fills both buffers, but the record holds one reply, so `shown` picks the buffer for
    // the trace. The caller gets both either way.
    call.replyAt = shown == Revision::Firmware ? firmwareRevision : driverRevision;
    call.replyBound = kMessageSize;
    return Run(call, Owned(driver.revision_query, vi, OutText{driverRevision, kMessageSize},
                           OutText{firmwareRevision, kMessageSize}));
}

int32_t CDriverCalls::Close(const char* operation) {
    DriverCallRecord call = Own(operation, "close");
    // A session is closed even when the link is known lost.
    call.passGate = true;
    // `vi` keeps the closed handle, so a close has to be the last call that needs the session
    // unless a new one is opened.
    return Run(call, Owned(driver.close, vi));
}

int32_t CDriverCalls::Init(const char* operation, const char* resource, bool reset) {
    // The resource name takes the command's place, so that the waiting box and the trace tell what
    // is being opened.
    DriverCallRecord call = Command(operation, Kind::Driver, resource);
    call.passGate = true;
    ViSession opened = 0;
    const int32_t status = Run(call, Owned(driver.init, InText{resource}, ViBoolean{0},
                                           ViBoolean{reset ? ViBoolean{1} : ViBoolean{0}},
                                           OutValue<ViSession>{&opened}));
    // The handle decides, not the status: where the open left 0, `vi` keeps its earlier value.
    if (opened != 0)
        vi = opened;
    return status;
}

int32_t CDriverCalls::TimeOut(const char* operation, int32_t timeoutMs) {
    DriverCallRecord call = Own(operation, "timeOut");
    call.parameter = Value::Int32;
    call.intParameter = timeoutMs;
    call.passGate = true;
    return Run(call, Owned(driver.timeOut, vi, timeoutMs));
}

int32_t CDriverCalls::ErrorQueryDetect(const char* operation, bool on) {
    DriverCallRecord call = Own(operation, "errorQueryDetect");
    call.parameter = Value::Boolean;
    // The record has no field for a Boolean, so it travels as 1 or 0 in intParameter.
    call.intParameter = on ? 1 : 0;
    call.passGate = true;
    return Run(call,
               Owned(driver.errorQueryDetect, vi, ViBoolean{on ? ViBoolean{1} : ViBoolean{0}}));
}

namespace {

// kvx7720_init into a result that the worker's copy shares: when the caller
// gives up waiting for the open, whatever it opens can still be closed
// behind it, once it ends.
class COpenCall {
public:
    // The zeros matter when the open never ran: status 0 reads as success, but the session 0 tells
    // the late close that there is nothing to close.
    struct Result {
        ViStatus status = 0;
        ViSession vi = 0;
    };
    // Copies of this object share `name` and `result`, so the worker's copy and the caller's see
    // one outcome. `opened` and `ended` point at the caller's locals, so only CopyBack may write
    // through them, while the caller is still there.
    COpenCall(decltype(DriverBinding::init) function, const char* resource, ViSession* opened,
              bool* ended)
        : init(function), name(std::make_shared<std::string>(resource ? resource : "")),
          result(std::make_shared<Result>()), target(opened), endedAt(ended) {}
    // Const, because Run takes the invocable by const reference; the outcome can still be written,
    // since it lies behind a shared pointer.
    int32_t operator()() const {
        if (!init)
            return kStatusMissingFunction;
        // The driver gets a writable, zero-terminated array of its own instead of the shared
        // string.
        std::vector<ViChar> text(name->begin(), name->end());
        text.push_back('\0');
        ViSession vi = 0;
        result->status = init(text.data(), 0, 0, &vi);
        result->vi = vi;
        return result->status;
    }
    // Runs only after the call has ended, which is what lets Reopen tell a finished open from one
    // it gave up on.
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

// Opens, sets up, then swaps; `vi` changes only in the last step, so each earlier return leaves
// the old session in place. A warning from the open counts as failure and is returned, while
// warnings from the two set-up calls are accepted and the result is 0.
int32_t CDriverCalls::Reopen(const char* operation, const char* resource, int32_t timeoutMs) {
    // The new session first: the old one stays until the new one is open and
    // set up, so that a failed open leaves a session the caller still owns.
    ViSession opened = 0;
    // A separate flag is needed because a wait that was given up also returns a status, which does
    // not show whether the open is still running.
    bool ended = false;
    const COpenCall open(driver.init, resource, &opened, &ended);
    DriverCallRecord call = Command(operation, Kind::Driver, resource);
    call.passGate = true;
    const int32_t status = Run(call, open);
    if (!ended) {
        // Given up on while it ran: what it opens is closed when it ends.
        if (link)
            link->RunBehind([close = driver.close, result = open.Shared()]() -> int32_t {
                // The result is read here, behind the open, because at the time of capture it may
                // still hold zeros. The captures are a function pointer and a shared result, so
                // this work needs neither this object nor Reopen's locals.
                if (result->status >= 0 && result->vi != 0 && close)
                    return close(result->vi);
                return 0;
            });
        return status;
    }
    // Close() would act on `vi`, so this closes the session it is given. The status is dropped, so
    // that a failed close does not change what Reopen returns.
    const auto closeSession = [this, operation](ViSession session) {
        DriverCallRecord close = Own(operation, "close");
        close.passGate = true;
        Run(close, Owned(driver.close, session));
    };
    if (status != 0) {
        // A warning leaves a session behind; nobody would close it later.
        if (status > 0 && opened != 0)
            closeSession(opened);
        return status;
    }
    // A session that refuses its time-out or its error detection is given
    // up, as at start-up.
    DriverCallRecord timeOut = Own(operation, "timeOut");
    timeOut.parameter = Value::Int32;
    timeOut.intParameter = timeoutMs;
    timeOut.passGate = true;
    // Made on `opened` directly, because TimeOut() would set the old session, which `vi` still
    // names.
    int32_t setUp = Run(timeOut, Owned(driver.timeOut, opened, timeoutMs));
    // Only a negative status stops the set-up: a warning of 5 goes on to error detection, while -1
    // skips it and reaches the close below.
    if (setUp >= 0) {
        DriverCallRecord detect = Own(operation, "errorQueryDetect");
        detect.parameter = Value::Boolean;
        detect.intParameter = 1;
        detect.passGate = true;
        setUp = Run(detect, Owned(driver.errorQueryDetect, opened, ViBoolean{1}));
    }
    if (setUp < 0) {
        closeSession(opened);
        return setUp;
    }
    // The old session has to be closed before `vi` is overwritten; the other way round, this would
    // close the new one.
    closeSession(vi);
    vi = opened;
    return 0;
}

int32_t CDriverCalls::VisaWrite(const char* operation, const char* bytes, uint32_t count,
                                uint32_t* written) {
    DriverCallRecord call = Own(operation, "viWrite");
    // The view is taken by count, so zero bytes inside the data are kept. A null pointer gives an
    // empty view whatever the count says.
    call.command = std::string_view(bytes ? bytes : "", bytes ? count : 0);
    return Run(call,
               Owned(visa.write, vi, InBytes{bytes, count}, count, OutValue<ViUInt32>{written}));
}

int32_t CDriverCalls::VisaRead(const char* operation, char* buffer, uint32_t count, uint32_t* got) {
    DriverCallRecord call = Own(operation, "viRead");
    call.reply = Value::Bytes;
    call.replyAt = buffer;
    call.replyBound = count;
    // Tells how much of the buffer is reply: with a count of 100 and 20 bytes read, the trace
    // shows 20. It never shows more than `count`.
    call.countAt = got;
    return Run(call, Owned(visa.read, vi, OutBytes{buffer, count}, count, OutValue<ViUInt32>{got}));
}
