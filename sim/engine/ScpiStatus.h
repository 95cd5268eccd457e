// The IEEE 488.2 status model of the simulated instrument: the error queue,
// the standard event-status register with its enable, the service-request
// enable, and the SCPI operation and questionable registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct ScpiQueuedError {
    int code;
    std::string message;
};

class ScpiStatus {
public:
    // Event-status register bits.
    static constexpr uint8_t kOperationComplete = 0x01;
    static constexpr uint8_t kQueryErrorBit = 0x04;
    static constexpr uint8_t kDeviceErrorBit = 0x08;
    static constexpr uint8_t kExecutionErrorBit = 0x10;
    static constexpr uint8_t kCommandErrorBit = 0x20;
    // Status-byte bits.
    static constexpr uint8_t kErrorQueueBit = 0x04;
    static constexpr uint8_t kQuestionableBit = 0x08;
    static constexpr uint8_t kMessageAvailableBit = 0x10;
    static constexpr uint8_t kEventStatusBit = 0x20;
    static constexpr uint8_t kServiceRequestBit = 0x40;
    static constexpr uint8_t kOperationBit = 0x80;
    // Operation condition bit set while the generator runs.
    static constexpr uint16_t kRunningBit = 0x100;

    explicit ScpiStatus(size_t queueDepth);

    // Queues an error (empty message: the standard one) and sets its
    // event-status bit. A full queue keeps its oldest entries and shows the
    // overflow in its last entry.
    void QueueError(int code, std::string message = {});
    ScpiQueuedError NextError(); // 0,"No error" when empty
    size_t ErrorCount() const { return errors_.size(); }
    std::vector<int> ErrorCodes() const;

    uint8_t esr = 0;
    uint8_t ese = 0;
    uint8_t sre = 0;
    uint16_t operationEnable = 0;
    uint16_t questionableEnable = 0;

    void SetOperationCondition(uint16_t condition);
    uint16_t OperationCondition() const { return operationCondition_; }
    uint16_t TakeOperationEvent(); // reads and clears
    uint16_t TakeQuestionableEvent() {
        uint16_t e = questionableEvent_;
        questionableEvent_ = 0;
        return e;
    }

    uint8_t StatusByte(bool messageAvailable) const;
    void Clear();  // *CLS: event registers and the error queue
    void Preset(); // STAT:PRES: the SCPI enables

private:
    size_t depth_;
    std::deque<ScpiQueuedError> errors_;
    uint16_t operationCondition_ = 0;
    uint16_t operationEvent_ = 0;
    uint16_t questionableEvent_ = 0;
};
