/*
 * Keeps the error queue and the event registers and folds them into one status byte. An error both
 * joins the queue and latches a bit in esr; reading it out of the queue leaves esr as it is. The
 * status byte is worked out afresh on each call and stores nothing.
 */
#include "sim/engine/ScpiStatus.h"

#include "sim/engine/ScpiError.h"

// At least one slot, because a full queue rewrites errors_.back(), which must exist.
ScpiStatus::ScpiStatus(size_t queueDepth) : depth_(queueDepth < 1 ? 1 : queueDepth) {}

void ScpiStatus::QueueError(int code, std::string message) {
    if (code == 0)
        return;
    if (message.empty())
        message = std::string(scpi::StandardErrorMessage(code));
    // The hundreds of the code pick the bit: -113 is a command error, -222 an execution error,
    // -410 a query error; -350 and positive codes count as device errors.
    if (code <= -100 && code > -200)
        esr |= kCommandErrorBit;
    else if (code <= -200 && code > -300)
        esr |= kExecutionErrorBit;
    else if (code <= -400 && code > -500)
        esr |= kQueryErrorBit;
    else
        esr |= kDeviceErrorBit;

    if (errors_.size() < depth_) {
        errors_.push_back({code, std::move(message)});
        return;
    }
    // Full: the newest entry becomes the overflow report, once.
    if (errors_.back().code != scpi::kQueueOverflow) {
        errors_.back() = {scpi::kQueueOverflow,
                          std::string(scpi::StandardErrorMessage(scpi::kQueueOverflow))};
        esr |= kDeviceErrorBit;
    }
}

ScpiQueuedError ScpiStatus::NextError() {
    if (errors_.empty())
        return {0, "No error"};
    ScpiQueuedError e = std::move(errors_.front());
    errors_.pop_front();
    return e;
}

std::vector<int> ScpiStatus::ErrorCodes() const {
    std::vector<int> codes;
    for (const auto& e : errors_)
        codes.push_back(e.code);
    return codes;
}

void ScpiStatus::SetOperationCondition(uint16_t condition) {
    // Positive transitions latch into the event register.
    operationEvent_ |= static_cast<uint16_t>(condition & ~operationCondition_);
    operationCondition_ = condition;
}

uint16_t ScpiStatus::TakeOperationEvent() {
    uint16_t e = operationEvent_;
    operationEvent_ = 0;
    return e;
}

uint8_t ScpiStatus::StatusByte(bool messageAvailable) const {
    uint8_t stb = 0;
    if (!errors_.empty())
        stb |= kErrorQueueBit;
    if (questionableEvent_ & questionableEnable)
        stb |= kQuestionableBit;
    if (messageAvailable)
        stb |= kMessageAvailableBit;
    if (esr & ese)
        stb |= kEventStatusBit;
    if (operationEvent_ & operationEnable)
        stb |= kOperationBit;
    // The request bit is kept out of its own sum. With stb 0x24 and sre 0x20 the result is 0x64.
    if (stb & sre & ~kServiceRequestBit)
        stb |= kServiceRequestBit;
    return stb;
}

// The enables and the operation condition stay.
void ScpiStatus::Clear() {
    errors_.clear();
    esr = 0;
    operationEvent_ = 0;
    questionableEvent_ = 0;
}

void ScpiStatus::Preset() {
    operationEnable = 0;
    questionableEnable = 0;
}
