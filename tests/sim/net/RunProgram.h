// Runs a program (a peer client such as rpcinfo or lxi) to its end and
// collects what it prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace simtest {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not end normally or in time
    std::string output; // standard output and standard error
};

// Runs argv (a program found on PATH or an absolute path) and collects its
// output; killed after timeout.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace simtest
