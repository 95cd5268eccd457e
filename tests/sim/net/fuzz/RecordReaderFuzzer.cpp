// libFuzzer target for the simulator's RPC record reader. The first bytes
// set the record bound and how the rest is cut into received chunks; the
// records taken, and where the reader stops (more bytes needed, or a record
// over the bound), must be those of the whole stream read plainly in one go.
#include "sim/net/OncRpc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kvxsim::RecordStatus;

uint32_t Mark(std::string_view at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(at[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Record marking read plainly: each mark counts four bytes against the bound.
RecordStatus Expected(std::string_view stream, size_t bound, std::vector<std::string>& records) {
    std::string record;
    size_t counted = 0;
    while (stream.size() >= 4) {
        uint32_t word = Mark(stream);
        size_t length = word & 0x7fffffffu;
        if (counted + 4 + length > bound)
            return RecordStatus::TooLarge;
        if (stream.size() - 4 < length)
            break;
        record.append(stream.substr(4, length));
        counted += 4 + length;
        stream.remove_prefix(4 + length);
        if (word & 0x80000000u) {
            records.push_back(record);
            record.clear();
            counted = 0;
        }
    }
    return RecordStatus::Closed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const size_t bound = 4 + (size_t{data[0]} << 8 | data[1]);
    const size_t chunk1 = 1 + data[2], chunk2 = 1 + size_t{data[3]} * 64;
    std::string_view stream(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::vector<std::string> expected;
    RecordStatus expectedEnd = Expected(stream, bound, expected);

    kvxsim::RecordReader reader;
    std::vector<std::string> taken;
    RecordStatus status = RecordStatus::Closed;
    std::string_view rest = stream;
    for (bool odd = false; status != RecordStatus::TooLarge; odd = !odd) {
        std::string_view record;
        while ((status = reader.Take(bound, record)) == RecordStatus::Ok) {
            if (record.size() > bound)
                std::abort();
            taken.emplace_back(record);
        }
        if (rest.empty() || status == RecordStatus::TooLarge)
            break;
        size_t n = std::min(rest.size(), odd ? chunk2 : chunk1);
        reader.Append(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    if (taken != expected || status != expectedEnd)
        std::abort();
    return 0;
}
