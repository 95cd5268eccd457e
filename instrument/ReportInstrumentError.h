// The one error report for a failed instrument operation, and the guarded
// block that panels wrap around each action step.
#pragma once

#include <cstdint>

#include "instrument/Instrument.h"
#include "instrument/Operator.h"

// What the report of a lost link adds to the driver's text.
inline constexpr const char* kReconnectHint =
    "\n\nOnce the instrument answers again, choose Systems > Reconnect.";

// Shows `op` what went wrong with `instrument`: every entry of its
// error queue (status 0xBFFC0D07), "Time Out !" (VI_ERROR_TMO), or the
// driver's text for any other status. The frame's poll timer is stopped while
// the boxes are open.
void ReportInstrumentError(COperator& op, CInstrument& instrument, int32_t status);

// Runs `step`; when it raises InstrumentError, reports the instrument's last
// status and returns false.
template <class Step> bool Guarded(COperator& op, CInstrument& instrument, Step&& step) {
    try {
        step();
        return true;
    } catch (const InstrumentError&) {
        ReportInstrumentError(op, instrument, instrument.GetLastStatus());
        return false;
    }
}
