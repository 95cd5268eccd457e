// The simulator's command line: where it listens, the instrument it
// simulates and the faults it starts with.
#pragma once

#include "sim/engine/SimInstrument.h"

#include <netinet/in.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvxsim {

struct SimCommandLine {
    in_addr listen{};                // 127.0.0.1 unless --listen
    int rawPort = 5025;              // --port; 0 picks a free port
    int vxi11Port = 0;               // --vxi11-port; 0 picks a free port
    int portmapperPort = -1;         // --portmapper; -1: none of its own
    bool rpcbind = true;             // register with the system's rpcbind
    std::string logPath;             // --log
    uint64_t logMax = 64u << 20;     // --log-max
    int maxClients = 64;             // per port
    int connectionTimeoutMs = 60000; // --connection-timeout-ms
    SimOptions options;              // with --max-message and --delay-header
    SimFaults faults;
    std::vector<std::pair<int, std::string>> errors; // --error CODE,MESSAGE
    bool help = false;
    bool version = false; // --version

    // nullopt with error set when the arguments are not understood.
    static std::optional<SimCommandLine> Parse(int argc, char** argv, std::string& error);
    static const char* Usage();
};

} // namespace kvxsim
