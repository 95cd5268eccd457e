/*
 * Checks how an instrument's failure status becomes pauses, beeps and message boxes for the
 * operator. The first tests pair a scripted instrument with an operator that records events, so a
 * report can be compared as one ordered list: the timer pauses, the boxes follow, the timer
 * resumes. Which source is read depends on the status: the error queue for an instrument error, a
 * fixed text for a time-out, the driver's text otherwise. The last test goes through a fake driver
 * instead, because the command named in the box has to come from a real call.
 */
#include "instrument/ReportInstrumentError.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeDriver.h"
#include "support/RecordingOperator.h"

namespace {

// An instrument with a scripted error queue and driver text.
class ScriptedInstrument : public CInstrument {
public:
    // Entries of the error queue, oldest first; a null message makes the
    // query fail there.
    std::deque<std::pair<int32_t, const char*>> queue;
    // Null stands for a driver that has no text for the status; the report then shows no box at
    // all.
    const char* driverText = nullptr;
    int reserved9Calls = 0;
    int queries = 0;

    void Reserved9() override { ++reserved9Calls; }
    // Hands out one entry per call and signals the end with code 0. The message is copied into the
    // instrument's own buffer, so a returned pointer holds only until the next query overwrites
    // it.
    const char* ErrorQuery(int32_t* code) override {
        ++queries;
        if (queue.empty()) {
            *code = 0;
            return "+0,\"No error\"";
        }
        const auto [number, message] = queue.front();
        // Popped before the null check, so a failing entry is used up as well and the entries
        // behind it stay queued.
        queue.pop_front();
        if (message == nullptr)
            return nullptr; // the query failed: code stays as it was
        *code = number;
        text = message;
        return text.c_str();
    }
    const char* ErrorMessage(int32_t) override { return driverText; }
};

const int32_t kOtherError = -1073807343; // VI_ERROR_RSRC_NFOUND

} // namespace

TEST(ReportInstrumentError, ShowsWhatEachKindOfStatusMeans) {
    // Must outlive the cases, which keep only its raw pointer. The prefix "Instrument reports
    // error: -100 " takes 31 characters, so 269 of the 400 x's fit in the 300 shown.
    const std::string longMessage(400, 'x');
    struct Case {
        const char* name;
        int32_t status;
        std::deque<std::pair<int32_t, const char*>> queue;
        const char* driverText;
        std::vector<std::string> events;
        // Expected to be 1 for an instrument error, even with an empty queue, and for a time-out,
        // but 0 for another error.
        int reserved9Calls;
    };
    const Case cases[] = {
        {"three queued errors, oldest first",
         kStatusInstrumentReportsError,
         {{-222, "-222,\"Data out of range\""},
          {-113, "-113,\"Undefined header\""},
          {-350, "-350,\"Queue overflow\""}},
         nullptr,
         {"pause", "beep", "message: Instrument reports error: -222 Data out of range", "beep",
          "message: Instrument reports error: -113 Undefined header", "beep",
          "message: Instrument reports error: -350 Queue overflow", "resume"},
         1},
        {"a failing query ends the report",
         kStatusInstrumentReportsError,
         {{-222, "first"}, {-1, nullptr}, {-113, "never shown"}},
         nullptr,
         {"pause", "beep", "message: Instrument reports error: -222 first", "resume"},
         1},
        {"an empty queue shows nothing",
         kStatusInstrumentReportsError,
         {},
         "driver text",
         {"pause", "resume"},
         1},
        {"long messages are cut to 300 characters",
         kStatusInstrumentReportsError,
         {{-100, longMessage.c_str()}},
         nullptr,
         {"pause", "beep",
          "message: " + ("Instrument reports error: -100 " + longMessage).substr(0, 300), "resume"},
         1},
        {"a time-out is one box",
         kStatusTimeout,
         {{-222, "not read"}},
         "driver text",
         {"pause", "message: Time Out !", "resume"},
         1},
        {"another error shows the driver's text",
         kOtherError,
         {{-222, "not read"}},
         "Insufficient location information",
         {"pause", "message: Insufficient location information", "resume"},
         0},
        {"no driver text, no box", kOtherError, {}, nullptr, {"pause", "resume"}, 0},
    };
    for (const Case& c : cases) {
        RecordingOperator op;
        ScriptedInstrument inst;
        // A copy, because the queries pop entries and the case is const.
        inst.queue = c.queue;
        inst.driverText = c.driverText;
        ReportInstrumentError(op, inst, c.status);
        EXPECT_EQ(op.events, c.events) << c.name;
        EXPECT_EQ(inst.reserved9Calls, c.reserved9Calls) << c.name;
        // The timer must run again on every path, including a failed query and a report without a
        // box.
        EXPECT_TRUE(op.timerRunning) << c.name;
    }
}

// A peer that never reports an empty queue cannot hold the operator in
// message boxes for ever.
TEST(ReportInstrumentError, StopsReadingAQueueThatNeverEmpties) {
    // Returns the same non-zero code each time, so the report has to stop by a limit of its own.
    class Endless : public CInstrument {
    public:
        const char* ErrorQuery(int32_t* code) override {
            *code = -350;
            return "-350,\"Queue overflow\"";
        }
    } inst;
    RecordingOperator op;
    ReportInstrumentError(op, inst, kStatusInstrumentReportsError);
    EXPECT_GT(op.beeps, 0);
    // One beep per box; the limit itself is left open here, as long as at least one error is
    // shown.
    EXPECT_EQ(static_cast<int>(op.messages.size()), op.beeps);
    EXPECT_TRUE(op.timerRunning);
}

// A failing live operation raises InstrumentError; a guarded step reports the
// instrument's status and tells the caller that it failed.
TEST(ReportInstrumentError, GuardedReportsTheLastStatus) {
    RecordingOperator op;
    ScriptedInstrument inst;
    // Set by hand, since neither step below talks to an instrument.
    inst.lastStatus = kStatusTimeout;
    // A step that does not throw counts as a success: the time-out status already present is not
    // reported.
    EXPECT_TRUE(Guarded(op, inst, [] {}));
    EXPECT_TRUE(op.messages.empty());
    // The exception is built without a status, so the text shown comes from the instrument's last
    // status.
    EXPECT_FALSE(Guarded(op, inst, [] { throw InstrumentError(); }));
    EXPECT_EQ(op.messages, std::vector<std::string>{"Time Out !"});
}

// An instrument error names its code and the command after which it was
// read, so that the operator knows what the instrument refused.
TEST(ReportInstrumentError, AnInstrumentErrorNamesItsCodeAndTheCommandBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(CInstrument&)> call;
        // The command text without its parameter; the box is expected to show both, such as
        // "SOUR:SWE:TIME 0.5".
        const char* failing;
        std::string shown;
    };
    const Case cases[] = {
        {"text", [](CInstrument& i) { i.SetUserFunction("NOSEG", 1); }, "SOUR:FUNC:USER ",
         "Instrument reports error: -224 Illegal parameter value, after SOUR:FUNC:USER NOSEG"},
        {"real", [](CInstrument& i) { i.SetSweepTime(0.5, 1); }, "SOUR:SWE:TIME",
         "Instrument reports error: -224 Illegal parameter value, after SOUR:SWE:TIME 0.5"},
        {"query",
         [](CInstrument& i) {
             double v = 0;
             i.GetVoltage(&v);
         },
         "VOLT?", "Instrument reports error: -224 Illegal parameter value, after VOLT?"},
    };
    for (const Case& c : cases) {
        FakeDriver fake;
        RecordingOperator op;
        FunctionCode function = FunctionCode::Sine;
        auto instrument = fake.MakeInstrument(function, op);
        // Armed only once the instrument exists, so that making it can't use up the failure or the
        // queued error.
        fake.FailCommand(c.failing, kStatusInstrumentReportsError);
        fake.errorQueue = {{-224, "-224,\"Illegal parameter value\""}};
        EXPECT_THROW(c.call(*instrument), InstrumentError) << c.name;
        // The throw shows nothing by itself; the box comes from this call, which still finds the
        // status and the command in the instrument.
        ReportInstrumentError(op, *instrument, instrument->GetLastStatus());
        EXPECT_EQ(op.messages, std::vector<std::string>{c.shown}) << c.name;
    }
}
