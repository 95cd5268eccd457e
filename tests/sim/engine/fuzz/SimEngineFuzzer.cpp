// libFuzzer target for the simulator's engine: each input is a run of
// program messages separated by line feeds, executed on one instrument, so
// that state built by earlier messages meets later ones. Besides crashes and
// sanitizer reports it checks that a response never carries a line feed
// (which would break the framing of the front ends) and stays within the
// response bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/engine/SimInstrument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimInstrument sim;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        size_t end = input.find('\n');
        std::string_view message = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        std::optional<std::string> reply = sim.Execute(message);
        if (reply && (reply->find('\n') != std::string::npos || 
                  reply->size() > SimInstrument::ReplyLimit(SimInstrument::kMaxMessageLength)))
            std::abort();
        (void)sim.StatusByte(true);
    }
    std::string state = sim.StateText();
    if (state.find('\n') != std::string::npos)
        std::abort();
    sim.DeviceClear();
    return 0;
}
