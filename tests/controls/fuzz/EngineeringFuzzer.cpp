// libFuzzer target for the engineering conversions. The input is read two
// ways: as typed text, which ParseEngineering must take without a crash or a
// NaN, and (its first eight bytes) as a double, whose FormatEngineering text
// must be short and parse back within the six digits it shows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "controls/Engineering.h"

namespace {

void CheckParse(std::string_view text) {
    double value = 0.0;
    std::size_t used = 0;
    if (Engineering::ReadLeadingNumber(text, &value, &used) && (used == 0 || used > text.size()))
        std::abort();
    if (std::isnan(Engineering::ParseEngineering(text)) ||
        std::isnan(Engineering::ParseEngineering(text, -1.0, 1.0)))
        std::abort();
}

void CheckRoundTrip(double x) {
    if (!std::isfinite(x))
        return;
    const std::string text = Engineering::FormatEngineering(x);
    if (text.empty() || text.size() > 16)
        std::abort();
    const double back = Engineering::ParseEngineering(text);
    if (std::fabs(x) < 1e-15) {
        if (back != 0.0)
            std::abort();
        return;
    }
    // Six significant digits leave at most half a unit of the sixth digit,
    // 5e-6 of the magnitude; the scaling by powers of 1000 adds a few ulps.
    if (!(std::fabs(back - x) <= 5.0001e-6 * std::fabs(x)))
        std::abort();
    // A value read from a shown text is shown as a text that reads back as
    // that same value.
    if (Engineering::ParseEngineering(Engineering::FormatEngineering(back)) != back)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size >= sizeof(double)) {
        double x = 0.0;
        std::memcpy(&x, data, sizeof x);
        CheckRoundTrip(x);
    }
    return 0;
}
