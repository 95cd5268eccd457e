#include "instrument/ReportInstrumentError.h"

#include <cstdio>
#include <string>

#include "instrument/LiveInstrument.h"
#include "instrument/InstrumentLink.h"
#include "instrument/TraceRecorder.h"

namespace {

constexpr int kMaxReportedErrors = 100;

// Restarts the poll timer however the report ends.
class PollTimerPause {
public:
    explicit PollTimerPause(COperator& op) : op(op) { op.PausePollTimer(); }
    ~PollTimerPause() { op.ResumePollTimer(); }
    PollTimerPause(const PollTimerPause&) = delete;
    PollTimerPause& operator=(const PollTimerPause&) = delete;

private:
    COperator& op;
};

// An error queue entry as a person reads it: its code and its text, without
// the quotes and the comma of the reply ("-224,\"Illegal parameter value\""
// gives "-224 Illegal parameter value"), and the command after which it was
// read, when known.
std::string EntryText(int32_t code, const char* message, const std::string& after) {
    std::string text = message;
    const std::string number = std::to_string(code);
    if (text.rfind(number, 0) == 0) {
        text.erase(0, number.size());
        while (!text.empty() && (text.front() == ',' || text.front() == ' '))
            text.erase(0, 1);
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    text = number + " " + text;
    if (!after.empty())
        text += ", after " + after;
    return text;
}

} // namespace

void ReportInstrumentError(COperator& op, CInstrument& instrument, int32_t status) {
    // One report per action for a time-out, a cancel or a lost link, and a
    // lost link said only once while it lasts.
    if (CCallGate* gate = CallGateOf(&instrument); gate && !gate->TakeReport(status))
        return;
    const PollTimerPause pause(op);
    if (status == kStatusInstrumentReportsError) {
        // The entries also go to the I/O trace, under the call that failed.
        const auto* live = dynamic_cast<const CLiveInstrument*>(&instrument);
        CTraceRecorder* trace = live ? live->Trace() : nullptr;
        const std::string after = live ? live->LastCommand() : std::string();
        instrument.Reserved9();
        // A real queue is short; the bound keeps a peer that never reports an
        // empty queue from holding the operator in message boxes for ever.
        for (int shown = 0; shown < kMaxReportedErrors; ++shown) {
            int32_t code = 0;
            const char* message = instrument.ErrorQuery(&code);
            if (message == nullptr || code == 0)
                break;
            if (trace)
                trace->AttachInstrumentError(code, message);
            char text[301];
            std::snprintf(text, sizeof text, "Instrument reports error: %s",
                          EntryText(code, message, after).c_str());
            op.Beep();
            op.ShowMessage(text);
        }
    } else if (status == kStatusTimeout) {
        instrument.Reserved9();
        op.ShowMessage("Time Out !");
    } else if (const char* message = instrument.ErrorMessage(status)) {
        // A lost link says what brings the instrument back.
        std::string text = message;
        if (CCallGate::IsLinkLost(status))
            text += kReconnectHint;
        op.ShowMessage(text);
    }
}
