// Counts the program messages one connection has had served, for the fault
// that drops a connection after N messages. When the setting changes (a SIM
// command on any connection), counting starts again from that moment.
#pragma once

#include "sim/engine/SimInstrument.h"

namespace kvxsim {

class DropCounter {
public:
    explicit DropCounter(const SimFaults& faults) : setting_(faults.dropAfterMessages) {}

    // True when the connection is to be dropped instead of serving the next message.
    bool DropNow(const SimFaults& faults) {
        Follow(faults);
        return setting_ >= 0 && served_ >= setting_;
    }
    // One message served; faults as they are after it.
    void Served(const SimFaults& faults) {
        ++served_;
        Follow(faults);
    }

private:
    void Follow(const SimFaults& faults) {
        if (faults.dropAfterMessages != setting_) {
            setting_ = faults.dropAfterMessages;
            served_ = 0;
        }
    }

    long setting_;
    long served_ = 0;
};

} // namespace kvxsim
