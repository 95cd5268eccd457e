// Decodes XDR from a byte range. Every read checks the bounds; once a read
// fails the reader stays failed, so a caller may check ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanvisa {

class XdrReader {
public:
    XdrReader() = default;
    XdrReader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    bool ok() const { return ok_; }
    std::size_t remaining() const { return left_; }

    std::uint32_t getUint32() {
        if (!ok_ || left_ < 4) {
            ok_ = false;
            return 0;
        }
        std::uint32_t v = (std::uint32_t(p_[0]) << 24) | (std::uint32_t(p_[1]) << 16) |
                          (std::uint32_t(p_[2]) << 8) | std::uint32_t(p_[3]);
        p_ += 4;
        left_ -= 4;
        return v;
    }
    std::int32_t getInt32() { return static_cast<std::int32_t>(getUint32()); }
    bool getBool() { return getUint32() != 0; }

    // Variable-length opaque data: points into the decoded range, no copy.
    // Lengths beyond maxSize or beyond the data fail the reader.
    const std::uint8_t* getOpaque(std::size_t* size, std::size_t maxSize = SIZE_MAX) {
        std::uint32_t n = getUint32();
        std::size_t padded = (static_cast<std::size_t>(n) + 3) & ~std::size_t(3);
        if (!ok_ || n > maxSize || padded > left_) {
            ok_ = false;
            *size = 0;
            return nullptr;
        }
        const std::uint8_t* data = p_;
        p_ += padded;
        left_ -= padded;
        *size = n;
        return data;
    }

private:
    const std::uint8_t* p_ = nullptr;
    std::size_t left_ = 0;
    bool ok_ = true;
};

} // namespace lanvisa
