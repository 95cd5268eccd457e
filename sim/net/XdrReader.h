// Decodes XDR data from a buffer. A read past the end, or an opaque item
// longer than the caller allows, marks the reader failed and yields zeros.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvxsim {

class XdrReader {
public:
    explicit XdrReader(std::string_view data) : data_(data) {}

    uint32_t U32() {
        if (!ok_ || data_.size() - pos_ < 4) {
            ok_ = false;
            return 0;
        }
        auto b = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(data_[pos_ + i]));
        };
        uint32_t value = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
        pos_ += 4;
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bool() { return U32() != 0; }
    std::string_view Opaque(size_t maxLength) {
        uint32_t length = U32();
        size_t padded = (static_cast<size_t>(length) + 3) / 4 * 4;
        if (!ok_ || length > maxLength || data_.size() - pos_ < padded) {
            ok_ = false;
            return {};
        }
        std::string_view bytes = data_.substr(pos_, length);
        pos_ += padded;
        return bytes;
    }
    std::string_view Rest() const { return ok_ ? data_.substr(pos_) : std::string_view(); }
    bool Ok() const { return ok_; }

private:
    std::string_view data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace kvxsim
