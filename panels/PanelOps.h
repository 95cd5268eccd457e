// Operations that every panel shares around its operator actions.
#pragma once

#include "instrument/AppState.h"
#include "instrument/Instrument.h"

// Stops a running signal before a change that must not be made while the
// generator runs, and remembers in the settings record's restartPending
// whether it did (1) or found the generator idle (0). No error handling of
// its own: a failure ends the operator action.
void AbortIfRunning(AppState& app);

// Starts the signal again when AbortIfRunning stopped it. restartPending
// stays as it is until the next AbortIfRunning finds the generator idle.
void RestartIfAborted(AppState& app);

// Runs one operator action (or one full re-read). An InstrumentError that
// none of the action's guarded blocks caught ends the action here, silently,
// so that it never leaves a Qt slot.
template <class Action> void OperatorAction(Action&& action) {
    try {
        action();
    } catch (const InstrumentError&) {
    }
}
