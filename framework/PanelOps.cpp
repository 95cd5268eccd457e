#include "framework/PanelOps.h"

void AbortIfRunning(AppState& app) {
    int16_t running = 0;
    app.instrument->QueryOperationCondition(&running);
    if (running == 1) {
        app.settings.restartPending = 1;
        app.instrument->Abort();
    } else {
        app.settings.restartPending = 0;
    }
}

void RestartIfAborted(AppState& app) {
    if (app.settings.restartPending == 1)
        app.instrument->Initiate();
}
