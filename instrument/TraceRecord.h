// One driver call as the I/O trace keeps it: what was asked, what came back,
// how it ended and when. The values are kept as the call saw them (numbers as
// numbers, texts as bytes); they become display text only when shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a parameter or a reply holds.
enum class TraceValueKind : uint8_t {
    None,
    Integer,
    Real,
    Text,
    // An error-queue entry: its number in `integer`, its message in `text`.
    Entry,
};

struct TraceValue {
    TraceValueKind kind = TraceValueKind::None;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;
};

// Which way the call went: a command that sends a setting (one line of a
// replayable script when it succeeded), a query, or a call of the driver's
// own (reset, self test, error queue, revision, session).
enum class TraceCallKind : uint8_t { Command, Query, Driver };

// An entry of the instrument's error queue, read after the call had failed.
struct TraceError {
    int32_t code = 0;
    std::string message;
};

struct TraceRecord {
    // Counts every record made since the recorder was built; never reused.
    uint64_t sequence = 0;
    // The recorder's change count when this record last changed (made, or
    // given an error entry).
    uint64_t stamp = 0;
    // The instrument operation's name; text of static storage.
    const char* operation = "";
    TraceCallKind kind = TraceCallKind::Driver;
    // The command or query text exactly as passed to the driver.
    std::string command;
    TraceValue sent;
    TraceValue received;
    int32_t status = 0;
    std::chrono::system_clock::time_point start;
    std::chrono::nanoseconds duration{0};
    // The error-queue entries that the report of this call's failure read.
    std::vector<TraceError> errors;

    bool Failed() const { return status < 0; }
};

// One call on its way into the ring, as CTraceCall holds it: the values as
// the call holds them (a text stays the caller's until the call is
// committed), and what the recorder gave it when it began.
struct TraceCallValue {
    TraceValueKind kind = TraceValueKind::None;
    int64_t integer = 0;
    double real = 0.0;
    std::string_view text;
};
struct TraceCallData {
    // Text of static storage.
    const char* operation = "";
    TraceCallKind kind = TraceCallKind::Driver;
    std::string_view command;
    TraceCallValue sent;
    TraceCallValue received;
    // Given by the recorder when the call begins.
    uint64_t sequence = 0;
    std::chrono::nanoseconds start{0};
};
