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
    // A value as the call holds it: a text stays the caller's until Finish.
    struct Value {
        TraceValueKind kind = TraceValueKind::None;
        int64_t integer = 0;
        double real = 0.0;
        std::string_view text;
    };

    // `operation` is kept by pointer and must be text of static storage;
    // `command` must outlive the call.
    CTraceCall(CTraceRecorder* recorder, const char* operation, TraceCallKind kind,
               std::string_view command)
        : recorder(recorder), operation(operation), kind(kind), command(command) {
        if (recorder)
            recorder->Begin(*this);
    }
    // A call that ends without Finish (an exception on the way) keeps its
    // row, failed.
    ~CTraceCall() {
        if (recorder && !finished)
            recorder->Commit(*this, kStatusSystemError);
    }
    CTraceCall(const CTraceCall&) = delete;
    CTraceCall& operator=(const CTraceCall&) = delete;

    void SentInteger(int64_t value) { sent = {TraceValueKind::Integer, value, 0.0, {}}; }
    void SentReal(double value) { sent = {TraceValueKind::Real, 0, value, {}}; }
    void SentText(std::string_view value) { sent = {TraceValueKind::Text, 0, 0.0, value}; }
    void ReceivedInteger(int64_t value) { received = {TraceValueKind::Integer, value, 0.0, {}}; }
    void ReceivedReal(double value) { received = {TraceValueKind::Real, 0, value, {}}; }
    void ReceivedText(std::string_view value) { received = {TraceValueKind::Text, 0, 0.0, value}; }
    void ReceivedEntry(int64_t code, std::string_view message) {
        received = {TraceValueKind::Entry, code, 0.0, message};
    }

    // Records the call with its final status; the texts given above are
    // copied now. Returns the status, so a call site can pass it on.
    int32_t Finish(int32_t status) {
        if (recorder && !finished)
            recorder->Commit(*this, status);
        finished = true;
        return status;
    }

private:
    friend class CTraceRecorder;

    CTraceRecorder* recorder;
    const char* operation;
    TraceCallKind kind;
    std::string_view command;
    // Given by the recorder when the call begins.
    uint64_t sequence = 0;
    std::chrono::nanoseconds start{0};
    bool finished = false;
    Value sent;
    Value received;
};
