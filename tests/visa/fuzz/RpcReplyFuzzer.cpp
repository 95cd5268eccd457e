// The RPC reply decoder and the XDR reader behind it against any record: the
// first four bytes are the xid the call expects, the rest is the record. A
// decoded reply's results are then read the way the VXI-11 client reads
// them, and no read may leave the record.

#include "visa/RpcMessage.h"
#include "visa/XdrReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace lanvisa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::uint32_t xid = (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
                              (std::uint32_t(data[2]) << 8) | std::uint32_t(data[3]);
    // A copy of its own size, so that a read past the end is caught.
    std::vector<std::uint8_t> record(data + 4, data + size);
    XdrReader results;
    RpcReplyStatus st = RpcMessage::decodeReply(record.data(), record.size(), xid, &results);
    if (st != RpcReplyStatus::Success)
        return 0;
    const std::uint8_t* end = record.data() + record.size();
    // device_read's results: error, reason, data; then as many more as fit.
    while (results.ok()) {
        std::size_t before = results.remaining();
        results.getInt32();
        results.getUint32();
        std::size_t n = 0;
        const std::uint8_t* p = results.getOpaque(&n);
        if (results.ok() && (p < record.data() || p + n > end))
            std::abort();
        if (results.remaining() > before)
            std::abort();
        if (results.ok() && results.remaining() == before)
            break;
    }
    return 0;
}
