// Every call that the live instrument (and connecting, before it exists)
// makes of its driver, and of the VISA library for the identity check and
// the option probe, passes this class. Each call is one DriverCallRecord
// (the operation that makes it, its kind, the command bytes with their
// length, the parameter as sent, where the reply goes and how long it may
// be) and goes through the one choke point Run, so that what must happen to
// every call (handing it to another thread, recording it) happens in one
// place. A function that the loaded driver does not export is
// never called: the call returns kStatusMissingFunction and leaves its
// outputs as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrument/DriverBinding.h"
#include "instrument/InstrumentLink.h"
#include "instrument/Status.h"
#include "instrument/TraceCall.h"
#include "instrument/TraceRecord.h"
#include "instrument/VisaBinding.h"

class CTraceRecorder;

// One driver call, as it is made.
struct DriverCallRecord {
    // What the parameter and the reply are. Text: a text the driver ends
    // with a zero within the reply bound; Bytes: `*countAt` bytes, no zero.
    enum class Value : uint8_t { None, Int32, Int16, Real, Text, Bytes, Boolean };

    // The instrument operation that makes the call, e.g. "SetVoltage"; text
    // of static storage.
    const char* operation = "";
    TraceCallKind kind = TraceCallKind::Driver;
    // What the waiting box names: the command, or the driver function.
    const char* label = "";
    // The command or query bytes; empty for the calls that take none.
    std::string_view command;
    // The parameter as sent.
    Value parameter = Value::None;
    int32_t intParameter = 0;
    double realParameter = 0.0;
    std::string_view textParameter;
    int32_t flag = 0;
    // Where the driver writes the reply, valid once the call has returned,
    // and the most bytes it may hold there.
    Value reply = Value::None;
    const void* replyAt = nullptr;
    std::size_t replyBound = 0;
    // kvx7720_error_query: where the entry's number goes; viRead: where the
    // count of bytes read goes.
    const int32_t* codeAt = nullptr;
    const uint32_t* countAt = nullptr;
    // Sent even while the call rules would fail it (closing and opening the
    // session, the driver's texts for a status).
    bool passGate = false;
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

    // Each call names the instrument operation it belongs to: text of static
    // storage.
    int32_t Cmd(const char* operation, const char* command);
    int32_t CmdInt(const char* operation, const char* command, int32_t value, int32_t flag);
    int32_t CmdReal(const char* operation, const char* command, double value, int32_t flag);
    int32_t CmdString(const char* operation, const char* command, const char* parameter,
                      int32_t flag);
    int32_t CmdInt16Q(const char* operation, const char* query, int16_t* value);
    int32_t CmdReal64Q(const char* operation, const char* query, double* value);
    // Reads at most `size` characters, the terminating zero included.
    int32_t CmdStringQ(const char* operation, const char* query, int32_t size, char* buffer);
    int32_t OpcQ(const char* operation, ViBoolean* complete);
    int32_t ReadStatusByteQ(const char* operation, int16_t* statusByte);
    int32_t Reset(const char* operation);
    // `message` holds 256 characters.
    int32_t SelfTest(const char* operation, int16_t* result, char* message);
    int32_t ErrorQuery(const char* operation, int32_t* number, char* message);
    int32_t ErrorMessage(const char* operation, int32_t status, char* message);
    // Both revisions, 256 characters each; the trace shows the one the
    // operation asks for.
    enum class Revision : uint8_t { Driver, Firmware };
    int32_t RevisionQuery(const char* operation, char* driverRevision, char* firmwareRevision,
                          Revision shown);
    int32_t Close(const char* operation);
    // The calls that open a session, for connecting: on the session `vi`
    // from the start; Init makes the session it opens this object's (also
    // on a warning, so that it can be closed).
    int32_t Init(const char* operation, const char* resource, bool reset);
    int32_t TimeOut(const char* operation, int32_t timeoutMs);
    int32_t ErrorQueryDetect(const char* operation, bool on);
    // Opens `resource` again as start-up does (no identity query, no reset,
    // the time-out, error detection on) and, once the new session is set up,
    // closes the old one, which it replaces. On failure the old session
    // stays; an open that the caller gave up on is closed when it ends. Not
    // held back by a lost link.
    int32_t Reopen(const char* operation, const char* resource, int32_t timeoutMs);
    // Straight on the VISA session, past the driver.
    int32_t VisaWrite(const char* operation, const char* bytes, uint32_t count, uint32_t* written);
    int32_t VisaRead(const char* operation, char* buffer, uint32_t count, uint32_t* got);

private:
    // The choke point: makes the call that `invoke` stands for and returns
    // its status, which it also stores in `call`. On a link the call runs on
    // the link's worker while the caller waits (behind the waiting box when
    // it takes long); what it wrote is copied back once it has ended. The
    // trace row is taken when the call begins and filled when it returns,
    // so rows stay in the order the calls began.
    template <class Invoke> int32_t Run(DriverCallRecord& call, const Invoke& invoke) {
        CTraceCall trace(recorder, call.operation, call.kind, call.command);
        if (link) {
            call.status = RunOwnedCall(*link, call.label, invoke, call.passGate);
        } else {
            call.status = invoke();
            invoke.CopyBack();
        }
        if (recorder)
            Record(call, trace);
        return call.status;
    }
    // Gives the trace row what the call sent and, when it succeeded, what
    // came back, and finishes it.
    static void Record(const DriverCallRecord& call, CTraceCall& trace);

    ViSession vi;
    DriverBinding driver;
    VisaBinding visa;
    CInstrumentLink* link = nullptr;
    CTraceRecorder* recorder = nullptr;
};
