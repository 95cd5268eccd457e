// Starts the real kvx7720-sim executable of the build tree on loopback,
// reads the ports it prints, and ends it (SIGTERM, then SIGKILL if it hangs).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

// The build tree's bin directory: $KVX_BUILD_DIR/bin, else the test's own.
std::string BuildBinDir();

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not end normally or in time
    std::string output; // standard output and standard error
};

// Runs argv (a program found on PATH or an absolute path) and collects its
// output; killed after timeout.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The lines of a text file.
std::vector<std::string> ReadLines(const std::string& path);

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with args (after the program name) and waits for
    // its "ready" line. False with the reason in Error() otherwise.
    bool Start(const std::vector<std::string>& args);

    // A port it printed ("port", "vxi11-port", "portmapper-port"), or 0.
    int Port(const std::string& name = "port") const;
    pid_t Pid() const { return pid_; }
    const std::string& Error() const { return error_; }

    // Sends SIGTERM and waits up to timeout; the exit status, or nullopt
    // when it did not end (it is then killed).
    std::optional<int> Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the process has ended by itself within timeout.
    bool WaitExit(std::chrono::milliseconds timeout, int* status = nullptr);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::map<std::string, int> ports_;
    std::string error_;
};

} // namespace simtest
