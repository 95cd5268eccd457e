// How discovery recognises the generator among the VISA resources: the
// identity text that starts its "*IDN?" reply on message-based interfaces,
// and its VXI manufacturer and model codes on VXI interfaces.
#pragma once

#include <array>
#include <cstdint>

inline constexpr const char* kIdentityPrefix = "ZORVANTIX,Q7720";
inline constexpr uint16_t kVxiManufacturerId = 0x0FB1;
inline constexpr std::array<uint16_t, 2> kVxiModelCodes{0x0277, 0x0278};
