/*
 * This default wait has no way to cancel, hence always true.
 */
#include "instrument/Operator.h"

#include "instrument/CallWorker.h"

bool COperator::WaitForInstrument(const std::string&, CPendingCall& call) {
    call.Wait();
    return true;
}
