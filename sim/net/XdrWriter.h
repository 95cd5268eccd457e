// Encodes XDR data: big-endian 32-bit items, opaque data padded to four bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvxsim {

class XdrWriter {
public:
    void U32(uint32_t value) {
        char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
        data_.append(bytes, 4);
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Bool(bool value) { U32(value ? 1 : 0); }
    // Variable-length opaque data or a string: length, bytes, padding.
    void Opaque(std::string_view bytes) {
        U32(static_cast<uint32_t>(bytes.size()));
        data_.append(bytes);
        data_.append((4 - bytes.size() % 4) % 4, '\0');
    }
    const std::string& Data() const { return data_; }
    std::string Take() { return std::move(data_); }

private:
    std::string data_;
};

} // namespace kvxsim
