// One driver call on its way through the I/O trace. Built where the call is
// made, it notes the start time, the parameter and the reply as plain
// numbers or pointers to the caller's texts, and Finish hands them to the
// recorder, which copies them into its ring. Without a recorder every member
// does nothing, so a live instrument without a trace pays one branch.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "instrument/TraceRecord.h"
#include "instrument/TraceRecorder.h"

class CTraceCall {
public:
    // A value as the call holds it: a text stays the caller's until Finish.
    struct Value {
        TraceValueKind kind = TraceValueKind::None;
        int64_t integer = 0;
        double real = 0.0;
        const char* text = nullptr;
        // The text's length; kZeroTerminated: up to its terminating zero.
        std::size_t length = kZeroTerminated;
    };
    static constexpr std::size_t kZeroTerminated = static_cast<std::size_t>(-1);

    // `operation` and `command` must outlive the call; `operation` is kept
    // by pointer and must be text of static storage.
    CTraceCall(CTraceRecorder* recorder, const char* operation, TraceCallKind kind,
               const char* command)
        : recorder(recorder), operation(operation), kind(kind), command(command) {
        if (recorder)
            start = recorder->Now();
    }
    // A call that started at `start` on the recorder's clock.
    CTraceCall(CTraceRecorder* recorder, const char* operation, TraceCallKind kind,
               const char* command, std::chrono::nanoseconds start)
        : recorder(recorder), operation(operation), kind(kind), command(command), start(start) {}
    CTraceCall(const CTraceCall&) = delete;
    CTraceCall& operator=(const CTraceCall&) = delete;

    void SentInteger(int64_t value) { sent = {TraceValueKind::Integer, value}; }
    void SentReal(double value) { sent = {TraceValueKind::Real, 0, value}; }
    void SentText(const char* value) { sent = {TraceValueKind::Text, 0, 0.0, value}; }
    void ReceivedInteger(int64_t value) { received = {TraceValueKind::Integer, value}; }
    void ReceivedReal(double value) { received = {TraceValueKind::Real, 0, value}; }
    void ReceivedText(const char* value, std::size_t length = kZeroTerminated) {
        received = {TraceValueKind::Text, 0, 0.0, value, length};
    }
    void ReceivedEntry(int64_t code, const char* message, std::size_t length = kZeroTerminated) {
        received = {TraceValueKind::Entry, code, 0.0, message, length};
    }

    // Records the call with its final status; the texts given above are
    // copied now. Returns the status, so a call site can pass it on.
    int32_t Finish(int32_t status) {
        if (recorder)
            recorder->Commit(*this, status);
        return status;
    }

private:
    friend class CTraceRecorder;

    CTraceRecorder* recorder;
    const char* operation;
    TraceCallKind kind;
    const char* command;
    std::chrono::nanoseconds start{0};
    Value sent;
    Value received;
};
