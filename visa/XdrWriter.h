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
        std::size_t at = bytes_.size();
        bytes_.resize(at + 4);
        std::uint8_t* p = bytes_.data() + at;
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
    }
    void putInt32(std::int32_t v) { putUint32(static_cast<std::uint32_t>(v)); }
    void putBool(bool v) { putUint32(v ? 1u : 0u); }

    // Variable-length opaque data: the length, the bytes, zero padding.
    void putOpaque(const void* data, std::size_t size) {
        putUint32(static_cast<std::uint32_t>(size));
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        bytes_.resize((bytes_.size() + 3) & ~std::size_t(3), 0);
    }
    void putString(std::string_view s) { putOpaque(s.data(), s.size()); }

    // Empties the writer and keeps its memory, for a writer used call after call.
    void clear() { bytes_.clear(); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace lanvisa
