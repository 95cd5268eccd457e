// The raw TCP (SCPI socket) front end: program messages end in a line feed,
// and each response goes back with a line feed.
#pragma once

#include "sim/net/SharedInstrument.h"
#include "sim/net/StopFlag.h"

#include <cstddef>

namespace kvxsim {

class RawServer {
public:
    RawServer(SharedInstrument& instrument, StopFlag& stop, size_t maxMessage);

    // Serves one connected client until it leaves, a fault drops it or the
    // simulator stops. The caller closes fd.
    void Serve(int fd);

private:
    SharedInstrument& instrument_;
    StopFlag& stop_;
    size_t maxMessage_;
};

} // namespace kvxsim
