// The live half of connecting: loads the VISA and driver libraries, finds the
// generator among the VISA resources (or opens the one named with -a), opens
// a driver session and installs a CLiveInstrument in the application state.
// Every failure is shown to the operator and leaves no instrument, so that
// the caller falls back to the emulation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "instrument/AppState.h"
#include "instrument/DriverBinding.h"
#include "instrument/VisaBinding.h"

// The driver's I/O time-out on the generator's session.
inline constexpr int32_t kDriverTimeoutMs = 12000;

// What the command line asks of connecting.
struct ConnectOptions {
    // The resource to open without a search (-a); none: search.
    std::optional<std::string> descriptor;
    // No identity check, and the operator always chooses (-n).
    bool chooseAlways = false;
    // The driver resets the generator when it opens the session (-r).
    bool reset = false;
    // The session's I/O time-out.
    int32_t timeoutMs = kDriverTimeoutMs;
};

// The two libraries connecting works with. CLoadedLibraries loads them with
// dlopen from the files LibraryPaths.h names; tests bring their own to
// script resources and driver answers.
class CLiveLibraries {
public:
    virtual ~CLiveLibraries() = default;
    // Each loads its library; `file` receives the file tried, which the
    // failure message names.
    virtual bool LoadVisa(std::string& file) = 0;
    virtual bool LoadDriver(std::string& file) = 0;
    // Why the last failed Load did not load its file, in the loader's words;
    // empty when there is nothing to add.
    virtual std::string LoadFailure() const { return {}; }
    // The functions of the loaded libraries, looked up by name.
    virtual VisaBinding Visa() = 0;
    virtual DriverBinding Driver() = 0;
};

// The libraries loaded by file name. The handles are never closed: the live
// instrument calls into them for the rest of the run.
class CLoadedLibraries final : public CLiveLibraries {
public:
    bool LoadVisa(std::string& file) override;
    bool LoadDriver(std::string& file) override;
    VisaBinding Visa() override;
    DriverBinding Driver() override;
    std::string LoadFailure() const override;

private:
    void* visa = nullptr;
    void* driver = nullptr;
    std::string failure;
};

// The second line of the message that no instrument was found: how to go
// live, with the LAN resource file that liblanvisa reads
// ($XDG_CONFIG_HOME/kvx7720/lanvisa.conf, else ~/.config/kvx7720/lanvisa.conf).
std::string GoLiveHint();

// Connects over `libraries`, telling app.op what fails. On success sets the
// instrument (a live one, which reads the function code from app.settings
// and waits through app.op), the lamp colour, the VXI slot and the resource
// name.
void ConnectLive(AppState& app, const ConnectOptions& options, CLiveLibraries& libraries);
