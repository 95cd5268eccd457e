// A waiter for instruments that no operator watches (a test's setup
// session, a second client): it blocks until the call ends.
#pragma once

#include <string>

#include "instrument/CallWaiter.h"
#include "instrument/CallWorker.h"

class BlockingWaiter final : public CCallWaiter {
public:
    bool WaitForInstrument(const std::string&, CPendingCall& call) override {
        call.Wait();
        return true;
    }
};
