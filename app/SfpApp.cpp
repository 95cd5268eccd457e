#include "app/SfpApp.h"

#include <cassert>

#include "instrument/ConnectLive.h"
#include "instrument/EmulatedInstrument.h"
#include "instrument/Operator.h"
#include "instrument/ReportInstrumentError.h"

namespace {
SfpApp* current = nullptr;
}

SfpApp::SfpApp(CommandLine line) : commandLine(std::move(line)), previous(current) {
    current = this;
}

SfpApp::~SfpApp() {
    DeleteInstrumentAndPanels();
    current = previous;
}

SfpApp& SfpApp::Instance() {
    assert(current != nullptr);
    return *current;
}

void SfpApp::ConnectInstrument() {
    resourceName = "?";
    Operator().BeginWaitCursor();
    ConnectLive(*this);
    // Every way that does not end with a live instrument ends in emulation.
    if (!instrument)
        UseEmulation();
}

void SfpApp::UseEmulation() {
    activeColour = kActiveColourEmulated;
    instrument = std::make_unique<CEmulatedInstrument>();
    Operator().EndWaitCursor();
}

int32_t SfpApp::GetVxiSlot() const {
    return instrument && instrument->live ? vxiSlot : -1;
}

void SfpApp::DeleteInstrumentAndPanels() {
    // currentPanel would name a deleted object otherwise.
    currentPanel = nullptr;
    panels.clear();
    instrument.reset();
}

// The error report for the application's instrument. It lives with the
// application object so that the report itself needs nothing but an
// instrument and the operator.
void ReportInstrumentError(int32_t status) {
    SfpApp& app = SfpApp::Instance();
    if (app.instrument) {
        ReportInstrumentError(*app.instrument, status);
    } else {
        // No instrument yet: there is no queue to read and no driver text.
        CInstrument none;
        ReportInstrumentError(none, status);
    }
}
