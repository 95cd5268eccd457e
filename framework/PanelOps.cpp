/*
 * Stops and restarts the signal around a change, linked only by restartPending, and raises
 * runMayChange until the run state is read.
 */
#include "framework/PanelOps.h"

void AbortIfRunning(AppState& app) {
    app.status.runMayChange = true;
    int16_t running = 0;
    app.instrument->QueryOperationCondition(&running);
    if (running == 1) {
        // Noted before the call, so a restart stays due even if Abort throws.
        app.settings.restartPending = 1;
        app.instrument->Abort();
    } else {
        app.settings.restartPending = 0;
    }
}

void RestartIfAborted(AppState& app) {
    app.status.runMayChange = true;
    if (app.settings.restartPending == 1)
        app.instrument->Initiate();
}

void ReadRunState(AppState& app) {
    // Cleared before the query, so a failed read is not repeated by the next action.
    app.status.runMayChange = false;
    int16_t running = 0;
    try {
        app.instrument->QueryOperationCondition(&running);
    } catch (...) {
        // A state that could not be read is not known.
        app.status.ShowRun(RunState::Unknown);
        throw;
    }
    app.status.ShowRun(running == 1 ? RunState::Running : RunState::Stopped);
}
