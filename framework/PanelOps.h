// Operations that every panel shares around its operator actions.
#pragma once

#include "instrument/AppState.h"
#include "instrument/CallGate.h"
#include "instrument/Instrument.h"
#include "instrument/InstrumentLink.h"
#include "instrument/ReportInstrumentError.h"

// The flag every set operation of the panels passes unless it names 0.
inline constexpr int32_t kFlag = 1;

// Stops a running signal before a change that must not be made while the
// generator runs, and remembers in the settings record's restartPending
// whether it did (1) or found the generator idle (0). No error handling of
// its own: a failure ends the operator action.
void AbortIfRunning(AppState& app);

// Starts the signal again when AbortIfRunning stopped it. restartPending
// stays as it is until the next AbortIfRunning finds the generator idle.
void RestartIfAborted(AppState& app);

// Reads whether the generator runs (STAT:OPER:COND?) into the status line;
// not known while the read is under way or after it failed. Called once at
// the end of a refresh and of an action that can start or stop the signal,
// never from a timer. No error handling of its own.
void ReadRunState(AppState& app);

// Runs one operator action outside the panels (a frame command). An
// InstrumentError that nothing inside it caught ends the action here and is
// reported, so that no failure passes unsaid and none leaves a Qt slot. The
// panels' own actions run through CPanelDlg::Act instead. False when it
// ended so.
template <class Action> bool OperatorAction(AppState& app, Action&& action) {
    // One action for the call rules: after a time-out, a cancel or a lost
    // link its remaining calls fail at once, and it reports that once.
    const CActionScope scope(CallGateOf(app.instrument.get()));
    try {
        action();
        // A command that can start or stop the signal shows what it left.
        if (app.status.runMayChange && app.instrument)
            ReadRunState(app);
    } catch (const InstrumentError&) {
        if (app.instrument)
            ReportInstrumentError(app.op, *app.instrument, app.instrument->GetLastStatus());
        return false;
    }
    return true;
}
