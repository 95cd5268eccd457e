// The real kvx7720-sim executable of the build tree as a child process on
// loopback: started with the options a test gives, its ports read from the
// lines it prints first, stopped, continued and ended by its own pid. The
// child dies with the test process, so a crashed test leaves no simulator.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvxtest {

// $KVX_BUILD_DIR when set, else the build tree the running test comes from
// (its executables live in <build>/bin).
std::string BuildDir();
// The build tree's kvx7720-sim.
std::string SimulatorPath();
// Options for ephemeral loopback ports and a portmapper of the simulator's
// own, so VXI-11 runs without the system's rpcbind and in parallel with other
// tests; `extra` follows them.
std::vector<std::string> OwnPortmapperArgs(const std::vector<std::string>& extra = {});
// The lines of a text file (a simulator's --log), none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // `program` is the simulator executable. Waits (at most ten seconds) for
    // its "ready" line; false with the reason in Error() otherwise.
    bool Start(const std::string& program, const std::vector<std::string>& args);

    // A port it printed ("port", "vxi11-port", "portmapper-port"), or 0.
    int Port(const std::string& name = "port") const;
    pid_t Pid() const { return pid; }
    bool Running() const { return pid > 0; }
    const std::string& Error() const { return error; }

    // SIGSTOP and SIGCONT: a simulator that takes connections into the
    // kernel's backlog but never answers.
    void Pause();
    void Resume();
    // SIGKILL, and waits until it is gone.
    void Kill();
    // SIGTERM (after SIGCONT), waits up to `timeout`, then SIGKILL. The wait
    // status when it ended within the time (-1 when it was reaped
    // elsewhere), nullopt when it had to be killed or was not running.
    std::optional<int> Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the process has ended within `timeout`; its wait status in
    // `status` when given.
    bool WaitExit(std::chrono::milliseconds timeout, int* status = nullptr);

private:
    pid_t pid = -1;
    int output = -1;
    std::map<std::string, int> ports;
    std::string error;
};

// Its raw SOCKET resource on loopback.
std::string SocketResource(const SimProcess& sim);
// Its VXI-11 resource. Sets KVX7720_PORTMAPPER_PORT to its own portmapper, through
// which the VISA library finds the core channel.
std::string Vxi11Resource(const SimProcess& sim);

} // namespace kvxtest
