#include "waveforms/SegmentText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Longest text of one value the fast path writes: a sign, three integer
// digits, the point and six decimals.
constexpr std::size_t kFastWidth = 12;
// Magnitudes the fast path takes: their millionths are computed close
// enough (within 1e-7) to round right away from a half.
constexpr double kFastLimit = 1e3;

// Writes `value` as "%f" would, or returns null when the value lies too close
// to a rounding boundary (or is too large) to decide without the exact
// conversion.
char* FastFixed6(double value, char* out) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < kFastLimit))
        return nullptr;
    const double scaled = magnitude * 1e6;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The product's rounding error is far below 1e-6 at these magnitudes, so
    // only a fraction this close to one half could round the other way.
    if (std::fabs(fraction - 0.5) < 1e-6)
        return nullptr;
    // Below 1e9 millionths: 32-bit arithmetic, two digits at a time.
    const auto micro = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
    if (std::signbit(value))
        *out++ = '-';
    std::uint32_t units = micro / 1000000;
    std::uint32_t decimals = micro % 1000000;
    if (units >= 100) {
        *out++ = static_cast<char>('0' + units / 100);
        units %= 100;
        std::memcpy(out, kPairs + 2 * units, 2);
        out += 2;
    } else if (units >= 10) {
        std::memcpy(out, kPairs + 2 * units, 2);
        out += 2;
    } else {
        *out++ = static_cast<char>('0' + units);
    }
    *out++ = '.';
    std::memcpy(out, kPairs + 2 * (decimals / 10000), 2);
    decimals %= 10000;
    std::memcpy(out + 2, kPairs + 2 * (decimals / 100), 2);
    std::memcpy(out + 4, kPairs + 2 * (decimals % 100), 2);
    out += 6;
    return out;
}

} // namespace

std::string SegmentVoltageText(std::span<const double> points) {
    std::string text;
    if (points.empty())
        return text;
    text.resize(points.size() * (kFastWidth + 1));
    char* p = text.data();
    std::size_t used = 0;
    for (double v : points) {
        // Room for the exact conversion of any double ("%f" of the largest
        // one has 309 digits before the point).
        if (text.size() - used < 400) {
            text.resize(text.size() + 4096);
            p = text.data() + used;
        }
        char* end = FastFixed6(v, p);
        if (end == nullptr)
            end = std::to_chars(p, text.data() + text.size(), v, std::chars_format::fixed, 6).ptr;
        *end++ = ',';
        used = static_cast<std::size_t>(end - text.data());
        p = end;
    }
    text[used - 1] = ' ';
    text.resize(used);
    return text;
}
