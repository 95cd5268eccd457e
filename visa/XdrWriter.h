// Encodes values in XDR: big-endian 32-bit units, opaque data padded to four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lanvisa {

class XdrWriter {
public:
    void putUint32(std::uint32_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> 24));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 16));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(v));
    }
    void putInt32(std::int32_t v) { putUint32(static_cast<std::uint32_t>(v)); }
    void putBool(bool v) { putUint32(v ? 1u : 0u); }

    // Variable-length opaque data: the length, the bytes, zero padding.
    void putOpaque(const void* data, std::size_t size) {
        putUint32(static_cast<std::uint32_t>(size));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    void putString(std::string_view s) { putOpaque(s.data(), s.size()); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace lanvisa
