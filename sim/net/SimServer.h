// The simulator process: it binds the front ends, registers the VXI-11 core
// channel with a portmapper, serves every connection on a thread of its own
// and shuts down cleanly when asked (SIGTERM, SIGINT).
#pragma once

#include "sim/net/Portmapper.h"
#include "sim/net/RawServer.h"
#include "sim/net/SharedInstrument.h"
#include "sim/net/SimCommandLine.h"
#include "sim/net/StopFlag.h"
#include "sim/net/UniqueFd.h"
#include "sim/net/Vxi11Server.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kvxsim {

class SimServer {
public:
    explicit SimServer(SimCommandLine commandLine);
    ~SimServer();

    // Binds, prints the ports to out, serves until a stop is requested and
    // then cleans up. Returns the process exit status.
    int Run(std::FILE* out, std::FILE* err);

    // Async-signal-safe: wakes Run so that it stops.
    static void RequestStop();

private:
    // The ports connections come in on; each has its own connection limit,
    // so that clients of one (idle ones, say) never lock out another.
    enum Port { kRawPort, kCorePort, kAbortPort, kPortmapperPort, kPortCount };

    struct Connection {
        UniqueFd fd;
        Port port;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool Bind(std::FILE* err);
    void RegisterWithRpcbind(std::FILE* err);
    void UnregisterFromRpcbind();
    void Accept(int listener, Port port, const std::function<void(int)>& serve);
    void ReapConnections(bool all);

    SimCommandLine commandLine_;
    SharedInstrument instrument_;
    StopFlag stop_;
    RawServer raw_;
    Vxi11Server vxi11_;
    Portmapper portmapper_;

    UniqueFd rawListener_;
    UniqueFd coreListener_;
    UniqueFd abortListener_;
    UniqueFd portmapperTcp_;
    UniqueFd portmapperUdp_;
    uint16_t corePort_ = 0;
    bool registeredWithRpcbind_ = false;

    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace kvxsim
