// The scenario each peer runs against the simulator: identity, values set
// and read back, and the error queue.
#pragma once

#include <string>
#include <vector>

namespace simtest {

// Runs peer_pyvisa.py with Debian's python3 on resource; fails the test
// with the script's output unless it reports "ok".
void ExpectPyvisaScenario(const std::string& resource);

// Runs `lxi scpi --address 127.0.0.1 <transport...> <command>` for each
// step; transport is empty for VXI-11 or {"--port", N, "--raw"}.
void ExpectLxiScenario(const std::vector<std::string>& transport);

} // namespace simtest
