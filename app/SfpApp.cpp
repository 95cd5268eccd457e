#include "app/SfpApp.h"

#include "instrument/EmulatedInstrument.h"
#include "instrument/Operator.h"

SfpApp::SfpApp(CommandLine line) : commandLine(std::move(line)) {}

// The instrument goes last; a live one closes its driver session.
SfpApp::~SfpApp() = default;

ConnectOptions SfpApp::Options() const {
    ConnectOptions options;
    if (HasSwitch('a'))
        options.descriptor = commandLine.ResourceDescriptor();
    options.chooseAlways = HasSwitch('n');
    options.reset = HasSwitch('r');
    options.timeoutMs = driverTimeoutMs;
    return options;
}

void SfpApp::ConnectInstrument() {
    resourceName = "?";
    {
        const CWaitCursor wait;
        ConnectLive(*this, Options());
    }
    // Every way that does not end with a live instrument ends in emulation.
    if (!instrument)
        UseEmulation();
}

void SfpApp::UseEmulation() {
    activeColour = kActiveColourEmulated;
    instrument = std::make_unique<CEmulatedInstrument>();
}
