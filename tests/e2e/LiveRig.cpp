/*
 * Runs a simulator process for each rig and opens driver sessions on it for the tests. Start
 * launches the process and publishes its portmapper port. Resource then builds the descriptor that
 * Open and Query hand to the driver, so Start has to succeed first. The loaded libraries are
 * shared by the whole process, while the simulator, scratch directory and probe session belong to
 * one rig. State and SimLog show what the simulator holds and received.
 */
#include "e2e/LiveRig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "controls/Engineering.h"
#include "instrument/LibraryPaths.h"

// LiveFailure also uses these as test name suffixes, where GoogleTest accepts only letters, digits
// and underscores.
const char* TransportName(Transport transport) {
    return transport == Transport::Socket ? "Socket" : "Vxi11";
}

std::string BuildDir() {
    if (const char* dir = std::getenv("KVX_BUILD_DIR"); dir && *dir)
        return dir;
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // For /build/bin/test this gives /build. A failed link read does not throw but leaves the
    // path, and so the result, empty.
    return exe.parent_path().parent_path().string();
}

void UseBuildLibraries() {
    // The final 1 in both calls overwrites a value already in the environment.
    const std::string lib = BuildDir() + "/lib/";
    ::setenv(kVisaLibraryVariable, (lib + kBundledVisaLibrary).c_str(), 1);
    ::setenv(kDriverLibraryVariable, (lib + kBundledDriverLibrary).c_str(), 1);
}

const LoadedLibraries& Libraries() {
    static const LoadedLibraries loaded = [] {
        // Has to precede the loaders: their result is kept for the process, so changing the
        // variables later has no effect here.
        UseBuildLibraries();
        LoadedLibraries l;
        std::string visaFile, driverFile;
        l.visaHandle = OpenVisaLibrary(visaFile);
        l.driverHandle = OpenDriverLibrary(driverFile);
        if (!l.visaHandle)
            l.error = "cannot load " + visaFile;
        else if (!l.driverHandle)
            l.error = "cannot load " + driverFile;
        l.visa = BindVisa(l.visaHandle);
        l.driver = BindDriver(l.driverHandle);
        // Each check runs only while error is empty, so the first failure is the one reported.
        if (l.error.empty() && !l.visa.IsComplete())
            l.error = visaFile + " lacks a VISA function";
        if (l.error.empty() && !l.driver.HasSessionSetup())
            l.error = driverFile + " lacks a session function";
        return l;
    }();
    return loaded;
}

LiveRig::LiveRig(Transport t) : transport(t) {
    // mkdtemp replaces the X's in place, hence a writable array. If it fails, directory stays
    // empty and the destructor removes nothing.
    char pattern[] = "/tmp/kvx-e2e-XXXXXX";
    if (const char* made = ::mkdtemp(pattern))
        directory = made;
}

LiveRig::~LiveRig() {
    const LoadedLibraries& l = Libraries();
    // The probe closes while the simulator still runs. Sessions from Open belong to their callers
    // and are not closed here.
    if (probe != 0 && l.driver.close)
        l.driver.close(probe);
    sim.Terminate();
    if (!directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

bool LiveRig::Start(const std::vector<std::string>& extra) {
    // Both ports are given as 0; the actual numbers are read back through sim.Port.
    std::vector<std::string> args = {"--port", "0",     "--no-rpcbind",        "--portmapper",
                                     "0",      "--log", directory + "/sim.log"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!sim.Start(BuildDir() + "/bin/kvx7720-sim", args)) {
        error = sim.Error();
        return false;
    }
    // The VISA library reads its configuration afresh on every open.
    ::setenv("KVX7720_PORTMAPPER_PORT", std::to_string(sim.Port("portmapper-port")).c_str(), 1);
    return true;
}

std::string LiveRig::Resource() const {
    if (transport == Transport::Socket)
        return "TCPIP0::127.0.0.1::" + std::to_string(sim.Port()) + "::SOCKET";
    // This form carries no port: the library asks the portmapper, whose port is in the
    // environment, so it reaches the rig started last.
    return "TCPIP0::127.0.0.1::inst0::INSTR";
}

std::vector<std::string> LiveRig::SimLog() const {
    std::ifstream file(directory + "/sim.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::unique_ptr<CLiveInstrument> LiveRig::Open(CCallWaiter& waiter, int timeoutMs,
                                               CInstrumentLink::Mode mode) {
    const LoadedLibraries& l = Libraries();
    if (!l.error.empty()) {
        error = l.error;
        return nullptr;
    }
    std::string resource = Resource();
    ViSession vi = 0;
    ViStatus status = l.driver.init(resource.data(), 0, 0, &vi);
    if (status != 0) {
        std::ostringstream text;
        text << "kvx7720_init(" << resource << ") gave status 0x" << std::hex
             << static_cast<uint32_t>(status);
        error = text.str();
        return nullptr;
    }
    l.driver.timeOut(vi, timeoutMs);
    l.driver.errorQueryDetect(vi, 1);
    auto live = std::make_unique<CLiveInstrument>(vi, l.driver, l.visa, functionCode, waiter, mode);
    live->SetResource(resource, timeoutMs);
    return live;
}

std::string LiveRig::Query(const std::string& query) {
    const LoadedLibraries& l = Libraries();
    if (!l.error.empty())
        return "<" + l.error + ">";
    if (probe == 0) {
        std::string resource = Resource();
        if (l.driver.init(resource.data(), 0, 0, &probe) != 0) {
            // Zero makes the next Query try again and keeps the destructor from closing a session
            // that never opened.
            probe = 0;
            return "<cannot open " + resource + ">";
        }
    }
    std::string text = query;
    char reply[8192] = {};
    ViStatus status =
        l.driver.cmdString_Q(probe, text.data(), static_cast<ViInt32>(sizeof reply), reply);
    if (status < 0) {
        std::ostringstream failed;
        failed << "<status 0x" << std::hex << static_cast<uint32_t>(status) << ">";
        return failed.str();
    }
    std::string answer = reply;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

std::map<std::string, std::string> LiveRig::State() {
    std::map<std::string, std::string> state;
    std::istringstream entries(Query("SIM:STATE?"));
    // "running=1;errors=-222,-224" gives two entries, split at the first equals sign. A piece
    // without one is dropped, so a failure text such as "<status 0x...>" adds nothing.
    for (std::string entry; std::getline(entries, entry, ';');) {
        size_t equals = entry.find('=');
        if (equals != std::string::npos)
            state[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return state;
}

std::vector<double> Reals(const std::string& reply) {
    std::vector<double> values;
    std::istringstream in(reply);
    std::string item;
    // "1250,250.5,10" gives three values, and an empty reply gives none.
    while (std::getline(in, item, ',')) {
        double value = 0.0;
        std::size_t used = 0;
        // A field that is no number becomes NaN, which equals no expected value.
        if (!Engineering::ReadLeadingNumber(item, &value, &used))
            value = std::numeric_limits<double>::quiet_NaN();
        values.push_back(value);
    }
    return values;
}
