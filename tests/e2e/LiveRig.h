// The live path end to end: the build tree's driver and VISA libraries,
// loaded through the panel's own loaders, and a kvx7720-sim process on
// loopback that they talk to over SOCKET or VXI-11.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "instrument/DriverBinding.h"
#include "instrument/LiveInstrument.h"
#include "instrument/VisaBinding.h"
#include "support/SimProcess.h"

enum class Transport { Socket, Vxi11 };

const char* TransportName(Transport transport);
inline void PrintTo(Transport transport, std::ostream* os) {
    *os << TransportName(transport);
}

// $KVX_BUILD_DIR, else the directory above the running test's bin/.
std::string BuildDir();

// Points KVX7720_VISA_LIBRARY and KVX7720_DRIVER_LIBRARY at the build tree's
// liblanvisa.so and libkvx7720.so, so that no system libvisa.so is picked.
void UseBuildLibraries();

// The two libraries, loaded once per process with the panel's loaders.
struct LoadedLibraries {
    void* visaHandle = nullptr;
    void* driverHandle = nullptr;
    VisaBinding visa;
    DriverBinding driver;
    std::string error; // empty when both loaded and bound
};
const LoadedLibraries& Libraries();

// The reals of a comma-separated simulator reply, read without the locale
// (strtod would stop at the "." under a comma locale). A piece that does not
// read as a number comes back as NaN, which compares equal to no value.
std::vector<double> Reals(const std::string& reply);

// One simulator and the sessions tests open on it.
class LiveRig {
public:
    explicit LiveRig(Transport transport);
    ~LiveRig();
    LiveRig(const LiveRig&) = delete;
    LiveRig& operator=(const LiveRig&) = delete;

    // Starts the simulator with its own portmapper (and `extra` options) and
    // tells the VISA library that portmapper's port. False with the reason
    // in Error().
    bool Start(const std::vector<std::string>& extra = {});
    const std::string& Error() const { return error; }

    // The descriptor the transport opens.
    std::string Resource() const;
    int Port(const std::string& name = "port") const { return sim.Port(name); }
    pid_t SimPid() const { return sim.Pid(); }
    // Every program message the simulator received, one per line.
    std::vector<std::string> SimLog() const;
    kvxtest::SimProcess& Sim() { return sim; }
    // A scratch directory of this rig, removed with it.
    const std::string& Directory() const { return directory; }

    // Opens a driver session as the panel does (no identity query, no reset,
    // the given time-out, error detection on) and wraps it in a live
    // instrument. Null, with the status in Error(), when it fails.
    // Its driver calls run on the instrument's worker thread unless `mode`
    // says otherwise; it knows its resource, so that it can be re-opened.
    // `waiter` waits for the calls that take long, and must outlive the
    // instrument.
    std::unique_ptr<CLiveInstrument>
    Open(CCallWaiter& waiter, int timeoutMs = 5000,
         CInstrumentLink::Mode mode = CInstrumentLink::Mode::Worker);
    // The function the instruments that Open makes take for the one in use,
    // as the settings record holds it on the Main panel: the simulator's
    // power-on sine, so that the frequency operations send and ask.
    FunctionCode functionCode = FunctionCode::Sine;

    // A query on a driver session of the rig's own, without error detection;
    // the reply without its line feed. Opened on first use.
    std::string Query(const std::string& query);
    // The simulator's whole state, as SIM:STATE? reports it.
    std::map<std::string, std::string> State();

private:
    Transport transport;
    kvxtest::SimProcess sim;
    std::string directory;
    std::string error;
    ViSession probe = 0;
};
