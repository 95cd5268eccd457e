/*
 * Plain functions with the driver's signatures carry no object pointer, so they reach their fake
 * through a file-level pointer that the constructor sets and the destructor restores. A call goes
 * first to Record, which runs the test's hook, settles the status and logs the call; a query then
 * looks up its scripted reply by the query text and writes it unless the status is negative. Tests
 * script replies and failures beforehand, hand the functions out through Binding and Visa, and
 * read the log as text afterwards.
 */
#include "support/FakeDriver.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace {

// Head of the chain of living fakes, linked through `previous`; null when there is none. It has no
// lock, so make and destroy fakes only while no other thread is inside a driver call.
FakeDriver* active = nullptr;

std::string Int(long long v) {
    return std::to_string(v);
}

// Fifteen digits hide binary noise and drop trailing zeros: 0.0015 gives "0.0015" and 5.0 gives
// "5". The decimal point follows LC_NUMERIC.
std::string Real(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Copies `text` into a message buffer of 256 characters.
void Message(const std::string& text, ViChar message[]) {
    std::snprintf(message, 256, "%s", text.c_str());
}

ViStatus Init(ViRsrc name, ViBoolean idQuery, ViBoolean reset, ViPSession vi) {
    FakeDriver& f = FakeDriver::Active();
    // Logged with session 0, since none exists yet. The session is handed out below even when the
    // call fails.
    const ViStatus s = f.Record({"init", 0, name ? name : "", Int(reset), idQuery, 0.0});
    *vi = f.initSession;
    // initStatus counts only when Record returns 0: with FailCall(1, -5) and an initStatus of -7,
    // init returns -5.
    return s == 0 ? f.initStatus : s;
}

ViStatus Close(ViSession vi) {
    return FakeDriver::Active().Record({"close", vi, "", "", {}, 0});
}

ViStatus ResetFn(ViSession vi) {
    return FakeDriver::Active().Record({"reset", vi, "", "", {}, 0});
}

ViStatus TimeOut(ViSession vi, ViInt32 ms) {
    return FakeDriver::Active().Record({"timeOut", vi, "", Int(ms), {}, 0});
}

ViStatus ErrorQueryDetect(ViSession vi, ViBoolean on) {
    return FakeDriver::Active().Record({"errorQueryDetect", vi, "", Int(on), {}, 0});
}

ViStatus Cmd(ViSession vi, ViString command) {
    return FakeDriver::Active().Record({"cmd", vi, command, "", {}, 0});
}

ViStatus CmdInt(ViSession vi, ViString command, ViInt32 value, ViInt32 flag) {
    // A double holds every 32-bit integer exactly, so `number` loses nothing here.
    return FakeDriver::Active().Record(
        {"cmdInt", vi, command, Int(value), flag, static_cast<double>(value)});
}

ViStatus CmdReal(ViSession vi, ViString command, ViReal64 value, ViInt32 flag) {
    return FakeDriver::Active().Record({"cmdReal", vi, command, Real(value), flag, value});
}

ViStatus CmdString(ViSession vi, ViString command, ViString value, ViInt32 flag) {
    return FakeDriver::Active().Record({"cmdString", vi, command, value ? value : "", flag, 0});
}

// All numeric queries share one table of doubles, whatever width they ask for. The cast drops the
// fraction (2.9 answers 2), and the scripted value must fit the integer type, as the conversion is
// undefined otherwise.
ViStatus CmdInt16Q(ViSession vi, ViString query, ViPInt16 value) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"cmdInt16_Q", vi, query, "", {}, 0});
    if (s >= 0)
        if (const double* v = f.NumberReply(query))
            *value = static_cast<ViInt16>(*v);
    return s;
}

ViStatus CmdInt32Q(ViSession vi, ViString query, ViPInt32 value) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"cmdInt32_Q", vi, query, "", {}, 0});
    if (s >= 0)
        if (const double* v = f.NumberReply(query))
            *value = static_cast<ViInt32>(*v);
    return s;
}

// Narrowing to float rounds, so a scripted 0.1 does not come back equal to the double 0.1.
ViStatus CmdReal32Q(ViSession vi, ViString query, ViPReal32 value) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"cmdReal32_Q", vi, query, "", {}, 0});
    if (s >= 0)
        if (const double* v = f.NumberReply(query))
            *value = static_cast<ViReal32>(*v);
    return s;
}

ViStatus CmdReal64Q(ViSession vi, ViString query, ViPReal64 value) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"cmdReal64_Q", vi, query, "", {}, 0});
    if (s >= 0)
        if (const double* v = f.NumberReply(query))
            *value = *v;
    return s;
}

ViStatus CmdStringQ(ViSession vi, ViString query, ViInt32 size, ViChar value[]) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"cmdString_Q", vi, query, Int(size), {}, 0});
    // Besides failures, this stops sizes of zero or less, which have no room for a terminator and,
    // if negative, would become huge as size_t.
    if (s < 0 || size <= 0)
        return s;
    const std::string* reply = f.TextReply(query);
    const std::string text = reply ? *reply : std::string();
    // An empty reply must take the other branch, since the modulo would divide by zero. "AB" into
    // a buffer of 5 gives "ABABA".
    if (f.unterminatedReplies && !text.empty()) {
        for (ViInt32 i = 0; i < size; ++i)
            value[i] = text[static_cast<std::size_t>(i) % text.size()];
    } else {
        // One place goes to the terminator: "12345" with size 4 arrives as "123".
        std::snprintf(value, static_cast<std::size_t>(size), "%s", text.c_str());
    }
    return s;
}

ViStatus OpcQ(ViSession vi, ViPBoolean complete) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"opc_Q", vi, "", "", {}, 0});
    if (s >= 0)
        *complete = f.operationComplete;
    return s;
}

ViStatus ReadStatusByteQ(ViSession vi, ViPInt16 statusByte) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"readStatusByte_Q", vi, "", "", {}, 0});
    if (s >= 0)
        *statusByte = f.statusByte;
    return s;
}

ViStatus SelfTestFn(ViSession vi, ViPInt16 result, ViChar message[]) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"self_test", vi, "", "", {}, 0});
    if (s >= 0) {
        *result = f.selfTestResult;
        Message(f.selfTestMessage, message);
    }
    return s;
}

ViStatus ErrorQueryFn(ViSession vi, ViPInt32 code, ViChar message[]) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"error_query", vi, "", "", {}, 0});
    // Returning before the queue is touched keeps its front entry for the next query.
    if (s < 0)
        return s;
    if (f.errorQueue.empty()) {
        *code = 0;
        Message("No error", message);
    } else {
        *code = f.errorQueue.front().first;
        Message(f.errorQueue.front().second, message);
        f.errorQueue.pop_front();
    }
    return s;
}

ViStatus ErrorMessageFn(ViSession vi, ViStatus status, ViChar message[]) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"error_message", vi, "", Int(status), {}, 0});
    char text[64];
    // The unsigned cast shows a negative status as its bit pattern: -1 gives "message for
    // FFFFFFFF". The text is written even if this call itself is scripted to fail.
    std::snprintf(text, sizeof text, "message for %08X", static_cast<unsigned>(status));
    Message(text, message);
    return s;
}

ViStatus RevisionQuery(ViSession vi, ViChar driverRevision[], ViChar firmwareRevision[]) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"revision_query", vi, "", "", {}, 0});
    if (s >= 0) {
        Message(f.driverRevision, driverRevision);
        Message(f.firmwareRevision, firmwareRevision);
    }
    return s;
}

ViStatus ViWriteFn(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 written) {
    FakeDriver& f = FakeDriver::Active();
    // The buffer need not be terminated, so the length comes from `count`.
    std::string bytes(reinterpret_cast<const char*>(buf), count);
    const ViStatus s = f.Record({"viWrite", vi, bytes, "", {}, 0});
    // Kept even after a failed write, and until the next one, so repeated reads get the same
    // reply.
    f.pendingWrite = bytes;
    if (written)
        *written = s >= 0 ? count : 0;
    return s;
}

// The last written bytes are the key into the text replies, so a script must match them exactly,
// line ending included.
ViStatus ViReadFn(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    FakeDriver& f = FakeDriver::Active();
    const ViStatus s = f.Record({"viRead", vi, "", Int(count), {}, 0});
    ViUInt32 n = 0;
    if (s >= 0)
        if (const std::string* reply = f.TextReply(f.pendingWrite)) {
            // A longer reply is cut to `count` without a terminator, and the next read starts at
            // its beginning again.
            n = static_cast<ViUInt32>(std::min<std::size_t>(reply->size(), count));
            std::memcpy(buf, reply->data(), n);
        }
    if (read)
        *read = n;
    return s;
}

} // namespace

// An absent flag leaves the last field empty, while a flag of 0 shows as "0".
std::string DriverCall::ToString() const {
    return function + "|" + command + "|" + parameter + "|" + (flag ? Int(*flag) : std::string());
}

FakeDriver::FakeDriver() : previous(active) {
    active = this;
}

// Fakes must die in reverse order of their making, or this would bring back a pointer to one
// already gone.
FakeDriver::~FakeDriver() {
    active = previous;
}

FakeDriver& FakeDriver::Active() {
    assert(active != nullptr);
    return *active;
}

// The pointers are the same for every fake: a call through them reaches whichever fake is active
// when it is made.
DriverBinding FakeDriver::Binding() const {
    DriverBinding d;
    d.init = Init;
    d.timeOut = TimeOut;
    d.errorQueryDetect = ErrorQueryDetect;
    d.cmd = Cmd;
    d.cmdInt = CmdInt;
    d.cmdInt16_Q = CmdInt16Q;
    d.cmdInt32_Q = CmdInt32Q;
    d.cmdReal = CmdReal;
    d.cmdReal32_Q = CmdReal32Q;
    d.cmdReal64_Q = CmdReal64Q;
    d.cmdString = CmdString;
    d.cmdString_Q = CmdStringQ;
    d.opc_Q = OpcQ;
    d.readStatusByte_Q = ReadStatusByteQ;
    d.close = Close;
    d.reset = ResetFn;
    d.self_test = SelfTestFn;
    d.error_query = ErrorQueryFn;
    d.error_message = ErrorMessageFn;
    d.revision_query = RevisionQuery;
    return d;
}

VisaBinding FakeDriver::Visa() const {
    VisaBinding v;
    v.write = ViWriteFn;
    v.read = ViReadFn;
    return v;
}

std::unique_ptr<CLiveInstrument> FakeDriver::MakeInstrument(const FunctionCode& functionCode,
                                                            CCallWaiter& waiter,
                                                            ViSession vi) const {
    return std::make_unique<CLiveInstrument>(vi, Binding(), Visa(), functionCode, waiter);
}

void FakeDriver::Answer(const std::string& query, const std::string& reply) {
    textReplies[query] = reply;
}

// Kept apart from the text replies: a number scripted here is not seen by cmdString_Q or viRead.
void FakeDriver::Answer(const std::string& query, double value) {
    numberReplies[query] = value;
}

void FakeDriver::FailCall(int n, ViStatus status) {
    // Stored under the absolute call number: after three calls, n = 1 means call 4. ClearCalls
    // leaves the count alone, so pending failures stay in place.
    failingCalls[callCount + n] = status;
}

void FakeDriver::FailCommand(const std::string& command, ViStatus status) {
    failingCommands[command] = status;
}

ViStatus FakeDriver::Record(DriverCall call) {
    // The hook runs before the count and the lookups, so what it scripts already applies to this
    // call; FailCall(1, ...) made inside it means the current one.
    if (onCall)
        onCall(call);
    ++callCount;
    ViStatus status = defaultStatus;
    // Later lookups win: the call number beats the command text, which beats defaultStatus.
    if (auto it = failingCommands.find(call.command); it != failingCommands.end())
        status = it->second;
    if (auto it = failingCalls.find(callCount); it != failingCalls.end())
        status = it->second;
    // Moved only now, because the lookup above still needs the command text.
    calls.push_back(std::move(call));
    return status;
}

// Null means unscripted, which differs from a scripted empty reply. The pointer leads into the
// map, so it follows later changes to that entry.
const std::string* FakeDriver::TextReply(const std::string& query) const {
    auto it = textReplies.find(query);
    return it == textReplies.end() ? nullptr : &it->second;
}

const double* FakeDriver::NumberReply(const std::string& query) const {
    auto it = numberReplies.find(query);
    return it == numberReplies.end() ? nullptr : &it->second;
}

std::vector<std::string> FakeDriver::Traffic() const {
    std::vector<std::string> out;
    for (const DriverCall& c : calls)
        out.push_back(c.ToString());
    return out;
}

std::vector<std::string> FakeDriver::Traffic(const std::string& function) const {
    std::vector<std::string> out;
    for (const DriverCall& c : calls)
        if (c.function == function)
            out.push_back(c.ToString());
    return out;
}

std::vector<std::string> FakeDriver::Commands() const {
    std::vector<std::string> out;
    for (const DriverCall& c : calls)
        if (c.IsCommand())
            out.push_back(c.ToString());
    return out;
}

// Queries without a text, such as opc_Q, appear as empty strings.
std::vector<std::string> FakeDriver::Queries(const std::string& leftOut) const {
    std::vector<std::string> out;
    for (const DriverCall& c : calls)
        if (c.IsQuery() && c.command != leftOut)
            out.push_back(c.command);
    return out;
}

// Whole names are compared because the queries, such as cmdInt16_Q, begin the same way.
bool DriverCall::IsCommand() const {
    return function == "cmd" || function == "cmdInt" || function == "cmdReal" ||
           function == "cmdString";
}

bool DriverCall::IsQuery() const {
    // The length test comes first, as size() - 2 would wrap around for a shorter name and make
    // compare throw.
    return function.size() > 2 && function.compare(function.size() - 2, 2, "_Q") == 0;
}
