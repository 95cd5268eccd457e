// The raw TCP (SCPI socket) front end: program messages end in a line feed,
// and each response goes back with a line feed.
#pragma once

#include "sim/net/SharedInstrument.h"
#include "sim/net/StopFlag.h"

#include <chrono>
#include <cstddef>

namespace kvxsim {

class RawServer {
public:
    RawServer(SharedInstrument& instrument, StopFlag& stop, size_t maxMessage,
              std::chrono::milliseconds connectionTimeout);

    // Serves one connected client until it leaves, a fault drops it, it
    // overstays the connection time-out (silent since it connected, or in the
    // middle of a message) or the simulator stops. The caller closes fd.
    void Serve(int fd);

private:
    SharedInstrument& instrument_;
    StopFlag& stop_;
    size_t maxMessage_;
    std::chrono::milliseconds connectionTimeout_;
};

} // namespace kvxsim
