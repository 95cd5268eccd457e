// How a caller waits for a driver call that runs on the instrument's worker
// thread. The instrument link is given one when it is built; the GUI's
// operator is one (it keeps the window painting behind the waiting box).
#pragma once

#include <string>

class CPendingCall;

class CCallWaiter {
public:
    // True when the call ended; false when the operator cancelled it (the
    // call then goes on on the worker, and its result is not used).
    virtual bool WaitForInstrument(const std::string& operation, CPendingCall& call) = 0;

protected:
    ~CCallWaiter() = default;
};
