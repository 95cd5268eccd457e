// Every call that the live instrument makes of its driver, and of the VISA
// library for the option probe, passes this class. Each call is described
// by a DriverCallInfo (which driver function, the command text, the parameter
// as sent, where the reply goes) and goes through the one choke point Run,
// so that what must happen to every call (handing it to another thread,
// recording it) happens in one place. A function that the loaded driver
// does not export is never called: the call returns kStatusMissingFunction
// and leaves its outputs as they were.
#pragma once

#include <chrono>
#include <cstdint>

#include <string>

#include "instrument/DriverBinding.h"
#include "instrument/InstrumentLink.h"
#include "instrument/VisaBinding.h"

class CTraceRecorder;

// The status of a call whose driver or VISA function is missing.
inline constexpr int32_t kStatusMissingFunction = static_cast<int32_t>(0xBFFF0067u);

// One driver call as it is made.
struct DriverCallInfo {
    // What the parameter and the reply are.
    enum class Value : uint8_t { None, Int32, Int16, Real, Text, Boolean };

    // The driver (or VISA) function, e.g. "kvx7720_cmdReal".
    const char* function = "";
    // The instrument operation that makes the call, e.g. "SetVoltage".
    const char* operation = "";
    // The command or query text; null for the calls that take none.
    const char* command = nullptr;
    // The parameter as sent.
    Value parameter = Value::None;
    int32_t intParameter = 0;
    double realParameter = 0.0;
    const char* textParameter = nullptr;
    int32_t flag = 0;
    // Where the driver writes the reply; valid once the call has returned.
    Value reply = Value::None;
    const void* replyAt = nullptr;
    // kvx7720_error_query: where the entry's number goes; viRead: where the
    // count of bytes read goes.
    const int32_t* codeAt = nullptr;
    const uint32_t* countAt = nullptr;
    // The status the call returned.
    int32_t status = 0;
};

class CDriverCalls {
public:
    CDriverCalls(ViSession vi, const DriverBinding& driver, const VisaBinding& visa);

    ViSession Session() const { return vi; }
    // The link that takes the calls off the caller's thread; none: they run
    // on the caller's thread.
    void SetLink(CInstrumentLink* callLink) { link = callLink; }
    const DriverBinding& Driver() const { return driver; }
    const VisaBinding& Visa() const { return visa; }

    // The I/O trace that records every call from now on; null: none.
    void SetTrace(CTraceRecorder* trace) { recorder = trace; }
    CTraceRecorder* Trace() const { return recorder; }
    // Names the instrument operation that the next calls belong to; text of
    // static storage.
    void SetOperation(const char* name) { operation = name; }

    int32_t Cmd(const char* command);
    int32_t CmdInt(const char* command, int32_t value, int32_t flag);
    int32_t CmdReal(const char* command, double value, int32_t flag);
    int32_t CmdString(const char* command, const char* parameter, int32_t flag);
    int32_t CmdInt16Q(const char* query, int16_t* value);
    int32_t CmdReal64Q(const char* query, double* value);
    // Reads at most `size` characters, the terminating zero included.
    int32_t CmdStringQ(const char* query, int32_t size, char* buffer);
    int32_t OpcQ(ViBoolean* complete);
    int32_t ReadStatusByteQ(int16_t* statusByte);
    int32_t Reset();
    // `message` holds 256 characters.
    int32_t SelfTest(int16_t* result, char* message);
    int32_t ErrorQuery(int32_t* number, char* message);
    int32_t ErrorMessage(int32_t status, char* message);
    int32_t RevisionQuery(char* driverRevision, char* firmwareRevision);
    int32_t Close();
    // Opens `resource` again as start-up does (no identity query, no reset,
    // the time-out, error detection on) and, once the new session is set up,
    // closes the old one, which it replaces. On failure the old session
    // stays; an open that the caller gave up on is closed when it ends. Not
    // held back by a lost link.
    int32_t Reopen(const char* resource, int32_t timeoutMs);
    // Straight on the VISA session, past the driver.
    int32_t VisaWrite(const char* bytes, uint32_t count, uint32_t* written);
    int32_t VisaRead(char* buffer, uint32_t count, uint32_t* got);

private:
    // The choke point: makes the call that `invoke` stands for and returns
    // its status, which it also stores in `call`.
    template <class Invoke>
    int32_t Run(DriverCallInfo& call, const Invoke& invoke, bool passGate = false) {
        // The I/O trace notes the start, and records the call once its
        // outputs are back with the caller.
        call.operation = operation;
        const std::chrono::nanoseconds started =
            recorder ? TraceStart() : std::chrono::nanoseconds{};
        call.status = HandOver(call, invoke, passGate);
        if (recorder)
            Record(call, started);
        return call.status;
    }
    std::chrono::nanoseconds TraceStart() const;
    void Record(const DriverCallInfo& call, std::chrono::nanoseconds started) const;

    // The hand-off: the call runs on the link's worker while the caller
    // waits (behind the waiting box when it takes long); what it wrote is
    // copied back once it has ended.
    template <class Invoke>
    int32_t HandOver(const DriverCallInfo& call, const Invoke& invoke, bool passGate) {
        if (!link) {
            const int32_t status = invoke();
            invoke.CopyBack();
            return status;
        }
        return RunOwnedCall(*link, OperationName(call).c_str(), invoke, passGate);
    }
    // What the waiting box names.
    static std::string OperationName(const DriverCallInfo& call);

    ViSession vi;
    DriverBinding driver;
    VisaBinding visa;
    CInstrumentLink* link = nullptr;
    CTraceRecorder* recorder = nullptr;
    const char* operation = "";
};
