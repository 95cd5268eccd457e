/*
 * Keeps two latches: actionFailure lasts at most until the outermost EndAction, linkLost until
 * LinkRestored. Record sets them after a call, Blocked reads them before the next, and TakeReport
 * keeps separate flags for what was already said.
 */
#include "instrument/CallGate.h"

void CCallGate::EndAction() {
    if (depth == 0)
        return;
    if (--depth == 0) {
        actionFailure = 0;
        actionReported = false;
    }
}

int32_t CCallGate::Blocked() const {
    if (linkLost)
        return kStatusConnectionLost;
    return depth > 0 ? actionFailure : 0;
}

void CCallGate::Record(int32_t status) {
    if (IsLinkLost(status)) {
        if (depth > 0)
            actionFailure = status;
        if (!linkLost) {
            linkLost = true;
            if (linkListener)
                linkListener(true);
        }
        return;
    }
    // The action's first time-out sticks; outside an action or under an Exempt it is not kept, so
    // the next call still goes out.
    if (status == kStatusTimeout && depth > 0 && exempt == 0 && actionFailure == 0)
        actionFailure = status;
}

bool CCallGate::TakeReport(int32_t status) {
    if (IsLinkLost(status)) {
        if (linkLostReported)
            return false;
        linkLostReported = true;
        actionReported = true;
        return true;
    }
    if (depth > 0 && actionFailure != 0 && status == actionFailure) {
        if (actionReported)
            return false;
        actionReported = true;
    }
    return true;
}

void CCallGate::LinkRestored() {
    const bool wasLost = linkLost;
    linkLost = false;
    linkLostReported = false;
    actionFailure = 0;
    actionReported = false;
    if (wasLost && linkListener)
        linkListener(false);
}

void CCallGate::LinkLostAgain() {
    const bool wasLost = linkLost;
    linkLost = true;
    // LinkRestored may have cleared this; left false, the next blocked call would report the lost
    // link a second time.
    linkLostReported = true;
    if (!wasLost && linkListener)
        linkListener(true);
}
