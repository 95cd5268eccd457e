/*
 * Runs a driver call for its caller, either in place or on a worker thread whose end the caller
 * waits for. The gate is asked before the call and told the status after it, so one failure can
 * stop the calls that follow. CallGateOf reaches that gate from a plain instrument pointer, and
 * gives null for an instrument that owns no link.
 */
#include "instrument/InstrumentLink.h"

#include "instrument/Instrument.h"

CCallGate* CallGateOf(CInstrument* instrument) {
    auto* owner = dynamic_cast<CLinkOwner*>(instrument);
    return owner ? &owner->Link().Gate() : nullptr;
}

CInstrumentLink::CInstrumentLink(CCallWaiter& callWaiter, Mode linkMode) : waiter(callWaiter) {
    if (linkMode == Mode::Worker)
        worker = std::make_unique<CCallWorker>();
}

// The worker's destructor lets a call that was cancelled end first.
CInstrumentLink::~CInstrumentLink() = default;

CInstrumentLink::Outcome CInstrumentLink::Run(const char* operation, std::function<int32_t()> job,
                                              bool passGate) {
    if (const int32_t blocked = passGate ? 0 : gate.Blocked())
        return {blocked, false};
    Outcome outcome;
    if (!worker) {
        outcome = {job(), true};
    } else {
        const std::shared_ptr<CPendingCall> call = worker->Submit(std::move(job));
        // The waiter is entered only when the quick wait has run out, since || skips its right
        // side otherwise.
        outcome.ended = call->WaitFor(kQuickWait) ||
                        waiter.WaitForInstrument(operation ? operation : "", *call);
        // A cancelled call fails as a time-out would.
        outcome.status = outcome.ended ? call->Status() : kStatusTimeout;
    }
    if (!passGate)
        gate.Record(outcome.status);
    return outcome;
}

void CInstrumentLink::RunBehind(std::function<int32_t()> job) {
    if (worker)
        worker->Submit(std::move(job));
    else
        job();
}
