// The RPC record assembler against any byte stream cut into any pieces: it
// must hand out exactly the records a plain reading of the record marks
// gives, refuse the same oversized one, and never read or write outside its
// buffer. The first byte of the input chooses the piece size.

#include "visa/RpcMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using lanvisa::RecordAssembler;

namespace {

// The records of stream, read straight from its marks; *overflow when the
// limit is passed before the stream ends.
std::vector<std::vector<std::uint8_t>> reference(const std::uint8_t* p, std::size_t n,
                                                 bool* overflow) {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint8_t> record;
    std::size_t wire = 0, at = 0;
    *overflow = false;
    while (n - at >= 4) {
        std::uint32_t mark = (std::uint32_t(p[at]) << 24) | (std::uint32_t(p[at + 1]) << 16) |
                             (std::uint32_t(p[at + 2]) << 8) | std::uint32_t(p[at + 3]);
        std::size_t length = mark & 0x7FFFFFFFu;
        if (wire + 4 + length > RecordAssembler::kMaxRecord) {
            *overflow = true;
            break;
        }
        if (n - at - 4 < length)
            break;
        record.insert(record.end(), p + at + 4, p + at + 4 + length);
        wire += 4 + length;
        at += 4 + length;
        if (mark & 0x80000000u) {
            records.push_back(record);
            record.clear();
            wire = 0;
        }
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const bool inPlace = (data[0] & 0x80) != 0;
    ++data;
    --size;

    RecordAssembler a;
    std::vector<std::vector<std::uint8_t>> got;
    bool overflow = false;
    for (std::size_t at = 0; at < size && !overflow;) {
        std::size_t n = piece < size - at ? piece : size - at;
        if (inPlace) {
            std::size_t room = 0;
            std::uint8_t* to = a.space(&room);
            n = n < room ? n : room;
            std::memcpy(to, data + at, n);
            a.commit(n);
        } else {
            a.append(data + at, n);
        }
        at += n;
        const std::uint8_t* record = nullptr;
        std::size_t length = 0;
        while (a.nextRecord(&record, &length, &overflow))
            got.emplace_back(record, record + length);
    }
    bool expectedOverflow = false;
    auto expected = reference(data, size, &expectedOverflow);
    if (got != expected || overflow != expectedOverflow)
        std::abort();
    return 0;
}
