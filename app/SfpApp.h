// The application object: the application state (settings record, the
// instrument in use, what is known of the opened resource) and the command
// line that start-up reads. Exactly one exists while the program runs; tests
// make their own. The frame, the panels and their dialogs are given it.
#pragma once

#include <cstdint>

#include "app/CommandLine.h"
#include "instrument/AppState.h"
#include "instrument/ConnectLive.h"

// Names the file that the I/O trace appends each driver call to.
inline constexpr const char* kTraceFileVariable = "KVX7720_TRACE_FILE";

class SfpApp : public AppState {
public:
    // `op` answers for the operator; `libraries` (not owned) stand in for
    // the VISA and driver libraries that connecting otherwise loads by file.
    explicit SfpApp(COperator& op, CommandLine commandLine = CommandLine(),
                    CLiveLibraries* libraries = nullptr);
    ~SfpApp();
    SfpApp(const SfpApp&) = delete;
    SfpApp& operator=(const SfpApp&) = delete;

    // Connects to the generator, live or emulated, over the libraries given
    // or loaded; sets `instrument` once.
    void ConnectInstrument();
    // Falls back to the in-memory emulation.
    void UseEmulation();
    // Opens the trace file that $KVX7720_TRACE_FILE names, if any; a file
    // that cannot be opened is reported and the program goes on without it.
    void OpenTraceFile();
    // Shows, once, why the trace file could not be written.
    void ReportTraceFileTrouble();
    // Whether the command line holds the switch "/x" or "-x".
    bool HasSwitch(char letter) const { return commandLine.HasSwitch(letter); }
    // What the command line asks of connecting.
    ConnectOptions Options() const;

    CommandLine commandLine;
    // The driver's I/O time-out for the session that connecting opens.
    int32_t driverTimeoutMs = kDriverTimeoutMs;

private:
    CLoadedLibraries loadedLibraries;
    CLiveLibraries& liveLibraries;
};
