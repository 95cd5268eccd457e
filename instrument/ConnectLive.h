// The live half of connecting: loads the VISA and driver libraries, finds the
// generator among the VISA resources (or opens the one named with -a), opens
// a driver session and installs a CLiveInstrument in the application object.
// Every failure is shown to the operator and ends in the emulation.
#pragma once

#include <string>

#include "instrument/DriverBinding.h"
#include "instrument/VisaBinding.h"

class SfpApp;

void ConnectLive(SfpApp& app);

// The two libraries ConnectLive works with. The default loads them with
// dlopen from the files LibraryPaths.h names; tests install their own to
// script resources and driver answers.
class CLiveLibraries {
public:
    virtual ~CLiveLibraries() = default;
    // Each loads its library; `file` receives the file tried, which the
    // failure message names.
    virtual bool LoadVisa(std::string& file) = 0;
    virtual bool LoadDriver(std::string& file) = 0;
    // The functions of the loaded libraries, looked up by name.
    virtual VisaBinding Visa() = 0;
    virtual DriverBinding Driver() = 0;
    // The driver library's handle, handed to the live instrument.
    virtual void* DriverHandle() = 0;
};

// Installs the libraries ConnectLive uses (not owned); null restores dlopen.
void SetLiveLibraries(CLiveLibraries* libraries);
