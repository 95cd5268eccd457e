// The I/O trace's side of the driver-call choke point: each call, once it
// has returned, becomes one record of the trace with what it sent and, when
// it succeeded, what came back.
#include <cstring>
#include <string_view>

#include "instrument/DriverCalls.h"
#include "instrument/TraceCall.h"
#include "instrument/TraceRecorder.h"

namespace {

// The driver's message, revision and self-test texts.
constexpr std::size_t kMessageSize = 256;

// Commands carry settings, the functions ending in _Q ask; the rest are the
// driver's own (reset, self test, error queue, revisions, the session).
TraceCallKind KindOf(std::string_view function) {
    if (function.ends_with("_Q"))
        return TraceCallKind::Query;
    if (function.starts_with("kvx7720_cmd"))
        return TraceCallKind::Command;
    return TraceCallKind::Driver;
}

using Value = DriverCallInfo::Value;

int64_t Number(Value kind, const void* at) {
    switch (kind) {
    case Value::Int16:
        return *static_cast<const int16_t*>(at);
    case Value::Int32:
        return *static_cast<const int32_t*>(at);
    case Value::Boolean:
        return *static_cast<const ViBoolean*>(at);
    default:
        return 0;
    }
}

} // namespace

std::chrono::nanoseconds CDriverCalls::TraceStart() const {
    return recorder->Now();
}

void CDriverCalls::Record(const DriverCallInfo& call, std::chrono::nanoseconds started) const {
    const std::string_view function = call.function;
    const TraceCallKind kind = KindOf(function);
    CTraceCall trace(recorder, call.operation, kind, call.command ? call.command : "", started);
    // A query's number parameter is the size of its reply buffer, which
    // never goes over the wire.
    if (kind != TraceCallKind::Query) {
        switch (call.parameter) {
        case Value::Int16:
        case Value::Int32:
        case Value::Boolean:
            trace.SentInteger(call.intParameter);
            break;
        case Value::Real:
            trace.SentReal(call.realParameter);
            break;
        case Value::Text:
            trace.SentText(call.textParameter);
            break;
        case Value::None:
            break;
        }
    }
    // A failed call received nothing to show.
    if (call.status >= 0 && call.replyAt) {
        if (call.reply == Value::Real) {
            trace.ReceivedReal(*static_cast<const double*>(call.replyAt));
        } else if (call.reply == Value::Text) {
            // The driver need not have ended the text inside its buffer.
            std::size_t bound = kMessageSize;
            if (function == "kvx7720_cmdString_Q")
                bound = call.intParameter > 0 ? static_cast<std::size_t>(call.intParameter) : 0;
            else if (call.countAt)
                bound = *call.countAt;
            const char* text = static_cast<const char*>(call.replyAt);
            const std::size_t length = strnlen(text, bound);
            if (call.codeAt)
                trace.ReceivedEntry(*call.codeAt, text, length);
            else
                trace.ReceivedText(text, length);
        } else if (call.reply != Value::None) {
            trace.ReceivedInteger(Number(call.reply, call.replyAt));
        }
    }
    trace.Finish(call.status);
}
