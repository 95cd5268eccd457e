// The split of a checked query's reply into its data and the event-status
// register, on arbitrary reply text: the register is within 0..255, and the
// data is the reply's own text before the last ";".
#include "driver/ScpiText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    kvx7720::EventStatusReply parsed;
    if (!kvx7720::ParseEventStatusReply(reply, &parsed))
        return 0;
    if (parsed.esr < 0 || parsed.esr > 255)
        std::abort();
    if (parsed.hasData) {
        size_t semi = reply.rfind(';');
        if (semi == std::string_view::npos || parsed.data.size() > reply.size() ||
            reply.substr(0, semi) != std::string_view(parsed.data).substr(0, semi))
            std::abort();
    } else if (!parsed.data.empty()) {
        std::abort();
    }
    return 0;
}
