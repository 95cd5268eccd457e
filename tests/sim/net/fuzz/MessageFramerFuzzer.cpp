// libFuzzer target for the simulator's message framer. The first byte sets
// the message bound, the next ones how the rest is cut into received chunks;
// the framer's messages and overflows must be those of the whole stream cut
// at its line feeds in one go, whatever the chunks, and an END at the end
// delivers the unfinished message.
#include "sim/net/MessageFramer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> messages;
    size_t overflows = 0;
};

// The framer's rules, written plainly over the whole stream.
Seen Expected(std::string_view stream, size_t bound) {
    Seen seen;
    auto deliver = [&](std::string_view piece) {
        if (piece.size() > bound) {
            ++seen.overflows;
            return;
        }
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (!piece.empty())
            seen.messages.emplace_back(piece);
    };
    for (size_t lf; (lf = stream.find('\n')) != std::string_view::npos;) {
        deliver(stream.substr(0, lf));
        stream.remove_prefix(lf + 1);
    }
    deliver(stream); // the END
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const size_t bound = 1 + data[0];
    const size_t chunk1 = 1 + data[1], chunk2 = 1 + data[2];
    std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

    kvxsim::MessageFramer framer(bound);
    Seen seen;
    auto onMessage = [&](std::string_view message) {
        if (message.empty() || message.size() > bound || message.find('\n') != message.npos)
            std::abort();
        seen.messages.emplace_back(message);
        return true;
    };
    auto onOverflow = [&] { ++seen.overflows; };
    std::string_view rest = stream;
    for (bool odd = false; !rest.empty(); odd = !odd) {
        size_t n = std::min(rest.size(), odd ? chunk2 : chunk1);
        framer.Feed(rest.substr(0, n), onMessage, onOverflow);
        rest.remove_prefix(n);
        // Partial says whether the stream so far ends inside a message.
        size_t fed = stream.size() - rest.size();
        bool inMessage = fed > 0 && stream[fed - 1] != '\n';
        if (framer.Partial() != inMessage)
            std::abort();
    }
    framer.End(onMessage);
    Seen expected = Expected(stream, bound);
    if (seen.messages != expected.messages || seen.overflows != expected.overflows)
        std::abort();
    if (framer.Partial())
        std::abort();
    return 0;
}
