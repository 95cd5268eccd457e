// A scripted, in-process stand-in for the instrument driver library. It
// hands out a DriverBinding whose functions record every call in order
// (function, session, command text, parameter, flag), answer queries from a
// script keyed by the query text, and fail where a test says. It also serves
// viWrite/viRead on the driver's session, as the option probe uses them.
//
// One FakeDriver is active at a time: the newest one alive.
//
// A panel test puts a live instrument over the fake into the application
// object and asserts the traffic:
//
//     RecordingOperator op;
//     SfpApp app{op};
//     FakeDriver fake;
//     app.instrument = fake.MakeInstrument(app.settings.functionCode, app.op);
//     fake.Answer("VOLT? MAX", 5.0);
//     ... operate the panel ...
//     EXPECT_THAT(fake.Traffic(), Contains("cmdReal|VOLT|0.0015|1"));
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "instrument/DriverBinding.h"
#include "instrument/LiveInstrument.h"
#include "instrument/VisaBinding.h"

struct DriverCall {
    // Without the "kvx7720_" prefix: "cmdString", "cmdReal64_Q", "init",
    // "viWrite", ...
    std::string function;
    ViSession vi = 0;
    // The command or query text; for init the resource descriptor; for
    // viWrite the bytes written.
    std::string command;
    // Text parameters as given; integers as "%d"; reals as "%.15g"; for init
    // the reset argument; for timeOut the milliseconds; for errorQueryDetect
    // its switch; for error_message the status.
    std::string parameter;
    // The final flag of the four command functions (init: its identity-query
    // argument); empty for everything else.
    std::optional<int32_t> flag;
    // The numeric parameter of cmdInt and cmdReal, exactly.
    double number = 0.0;

    // "function|command|parameter|flag", with empty fields left empty, for
    // example "cmdString|SOUR:FUNC |USER|1" or "cmdReal64_Q|VOLT?||".
    std::string ToString() const;

    // One of the four command functions (cmd, cmdInt, cmdReal, cmdString).
    bool IsCommand() const;
    // A query function: its name ends in "_Q".
    bool IsQuery() const;
};

class FakeDriver {
public:
    static constexpr ViSession kSession = 0x7720;

    FakeDriver();
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // Every driver function, all bound to this fake.
    DriverBinding Binding() const;
    // viWrite and viRead bound to this fake (the rest null).
    VisaBinding Visa() const;
    // A live instrument over this fake's binding and Visa(), reading the
    // function in use from `functionCode` and waiting through `waiter`.
    std::unique_ptr<CLiveInstrument> MakeInstrument(const FunctionCode& functionCode,
                                                    CCallWaiter& waiter,
                                                    ViSession vi = kSession) const;

    // The reply to a text query (cmdString_Q, and viRead after viWrite of
    // `query`), or the value of a numeric query (cmdInt16_Q, cmdReal64_Q).
    // Replies stay until replaced. An unscripted text query answers "", an
    // unscripted numeric query writes nothing.
    void Answer(const std::string& query, const std::string& reply);
    void Answer(const std::string& query, double value);
    // The nth call from now on (1 = the next one), of any function, returns
    // `status`. A negative status writes no reply; a positive one (a
    // warning) still answers.
    void FailCall(int n, ViStatus status);
    // Every call whose command text is `command` returns `status`.
    void FailCommand(const std::string& command, ViStatus status);
    // The status of every call that nothing above scripts.
    ViStatus defaultStatus = 0;
    // Runs first in every call, on the thread that makes it: a test holds a
    // call here to play an instrument that is slow to answer.
    std::function<void(const DriverCall&)> onCall;

    // The calls so far, and the same as ToString() texts.
    std::vector<DriverCall> calls;
    std::vector<std::string> Traffic() const;
    // The ToString() texts of the calls of one function.
    std::vector<std::string> Traffic(const std::string& function) const;
    // The ToString() texts of the commands sent, in order.
    std::vector<std::string> Commands() const;
    // The texts of the queries asked, in order, those of `leftOut` left out.
    std::vector<std::string> Queries(const std::string& leftOut) const;
    void ClearCalls() { calls.clear(); }

    // init: its status and the session it hands out.
    ViStatus initStatus = 0;
    ViSession initSession = kSession;
    // opc_Q and readStatusByte_Q answers.
    ViBoolean operationComplete = 1;
    ViInt16 statusByte = 0;
    // self_test's answer.
    ViInt16 selfTestResult = 0;
    std::string selfTestMessage = "Self Test Passed";
    // error_query pops the front entry; an empty queue answers 0, "No error".
    std::deque<std::pair<ViInt32, std::string>> errorQueue;
    std::string driverRevision = "fake driver 1.0";
    std::string firmwareRevision = "fake firmware 1.0";
    // When set, cmdString_Q fills the whole buffer with the reply (repeated
    // as needed) and writes no terminator, as a faulty driver might.
    bool unterminatedReplies = false;

    // Used by the bound functions.
    static FakeDriver& Active();
    ViStatus Record(DriverCall call);
    const std::string* TextReply(const std::string& query) const;
    const double* NumberReply(const std::string& query) const;
    std::string pendingWrite;

private:
    std::map<std::string, std::string> textReplies;
    std::map<std::string, double> numberReplies;
    std::map<int, ViStatus> failingCalls; // by call number, counted from 1
    std::map<std::string, ViStatus> failingCommands;
    int callCount = 0;
    FakeDriver* previous = nullptr;
};
