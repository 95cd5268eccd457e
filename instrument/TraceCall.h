// One driver call on its way through the I/O trace. Built when the call
// begins, it takes the call's row in the recorder (so rows stay in the order
// the calls began, even when one call ends inside another's wait), notes the
// parameter and the reply as plain numbers or views of the caller's bytes,
// and Finish fills the row with them. Without a recorder every member does
// nothing, so a live instrument without a trace pays one branch.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrument/Status.h"
#include "instrument/TraceRecord.h"
#include "instrument/TraceRecorder.h"

class CTraceCall {
public:
    // `operation` is kept by pointer and must be text of static storage;
    // `command` must outlive the call.
    CTraceCall(CTraceRecorder* recorder, const char* operation, TraceCallKind kind,
               std::string_view command)
        : recorder(recorder), call{operation, kind, command, {}, {}, 0, {}} {
        if (recorder)
            recorder->Begin(call);
    }
    // A call that ends without Finish (an exception on the way) keeps its
    // row, failed.
    ~CTraceCall() {
        if (recorder && !finished)
            recorder->Commit(call, kStatusSystemError);
    }
    CTraceCall(const CTraceCall&) = delete;
    CTraceCall& operator=(const CTraceCall&) = delete;

    void SentInteger(int64_t value) { call.sent = {TraceValueKind::Integer, value, 0.0, {}}; }
    void SentReal(double value) { call.sent = {TraceValueKind::Real, 0, value, {}}; }
    void SentText(std::string_view value) { call.sent = {TraceValueKind::Text, 0, 0.0, value}; }
    void ReceivedInteger(int64_t value) {
        call.received = {TraceValueKind::Integer, value, 0.0, {}};
    }
    void ReceivedReal(double value) { call.received = {TraceValueKind::Real, 0, value, {}}; }
    void ReceivedText(std::string_view value) {
        call.received = {TraceValueKind::Text, 0, 0.0, value};
    }
    void ReceivedEntry(int64_t code, std::string_view message) {
        call.received = {TraceValueKind::Entry, code, 0.0, message};
    }

    // Records the call with its final status; the texts given above are
    // copied now. Returns the status, so a call site can pass it on.
    int32_t Finish(int32_t status) {
        if (recorder && !finished)
            recorder->Commit(call, status);
        finished = true;
        return status;
    }

private:
    CTraceRecorder* recorder;
    TraceCallData call;
    bool finished = false;
};
