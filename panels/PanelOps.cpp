/*
 * Wraps a change made while the generator must be idle: the first call aborts a running signal and
 * records that, the second initiates it again.
 */
#include "panels/PanelOps.h"

#include "app/SfpApp.h"

void AbortIfRunning() {
    SfpApp& app = SfpApp::Instance();
    int16_t running = 0;
    app.instrument->QueryOperationCondition(&running);
    if (running == 1) {
        app.settings.restartPending = 1;
        app.instrument->Abort();
    } else {
        app.settings.restartPending = 0;
    }
}

void RestartIfAborted() {
    SfpApp& app = SfpApp::Instance();
    if (app.settings.restartPending == 1)
        app.instrument->Initiate();
}
