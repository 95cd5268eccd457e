#include "app/SfpApp.h"

#include <cstdlib>

#include "instrument/EmulatedInstrument.h"

SfpApp::SfpApp(COperator& op, CommandLine line, CLiveLibraries* libraries)
    : AppState(op), commandLine(std::move(line)),
      liveLibraries(libraries ? *libraries : loadedLibraries) {}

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
    openedDescriptor.clear();
    OpenTraceFile();
    {
        const CWaitCursor wait(op);
        ConnectLive(*this, Options(), liveLibraries);
    }
    // Every way that does not end with a live instrument ends in emulation.
    if (!instrument)
        UseEmulation();
}

void SfpApp::UseEmulation() {
    activeColour = kActiveColorEmulated;
    instrument = std::make_unique<CEmulatedInstrument>();
}

void SfpApp::OpenTraceFile() {
    // Read from the environment, never from the command line, where any
    // word that starts with a switch letter counts as that switch.
    const char* path = std::getenv(kTraceFileVariable);
    if (path == nullptr || *path == '\0')
        return;
    std::string error;
    if (!trace.OpenFile(path, &error))
        op.ShowMessage(std::string("Unable to open the trace file ") + path + ": " + error);
}

void SfpApp::ReportTraceFileTrouble() {
    if (const std::string text = trace.TakeFileTrouble(); !text.empty())
        op.ShowMessage(text);
}
