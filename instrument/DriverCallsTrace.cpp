// The I/O trace's side of the driver-call choke point: each call, once it
// has returned, fills its row of the trace with what it sent and, when it
// succeeded, what came back.
#include <cstring>

#include "instrument/DriverCalls.h"

namespace {

using Value = DriverCallRecord::Value;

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

void CDriverCalls::Record(const DriverCallRecord& call, CTraceCall& trace) {
    // A query's number parameter is the size of its reply buffer, which
    // never goes over the wire.
    if (call.kind != TraceCallKind::Query) {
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
        case Value::Bytes:
            trace.SentText(call.textParameter);
            break;
        case Value::None:
            break;
        }
    }
    // A failed call received nothing to show.
    if (call.status >= 0 && call.replyAt) {
        const char* bytes = static_cast<const char*>(call.replyAt);
        switch (call.reply) {
        case Value::Real:
            trace.ReceivedReal(*static_cast<const double*>(call.replyAt));
            break;
        case Value::Text: {
            // The driver need not have ended the text inside its buffer.
            const std::string_view text(bytes, strnlen(bytes, call.replyBound));
            if (call.codeAt)
                trace.ReceivedEntry(*call.codeAt, text);
            else
                trace.ReceivedText(text);
            break;
        }
        case Value::Bytes: {
            const std::size_t got = call.countAt ? *call.countAt : 0;
            trace.ReceivedText(
                std::string_view(bytes, std::min<std::size_t>(got, call.replyBound)));
            break;
        }
        case Value::None:
            break;
        default:
            trace.ReceivedInteger(Number(call.reply, call.replyAt));
            break;
        }
    }
    trace.Finish(call.status);
}
