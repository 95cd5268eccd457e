// The driver's number and error-entry parsers on arbitrary reply text. Checks
// beyond "no crash": a parsed real formats back to text that parses to the
// same value, and a parsed integer honours its bounds.
#include "driver/ScpiText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    double real = 0;
    if (kvx7720::ParseReal(text, &real)) {
        if (!std::isfinite(real))
            std::abort();
        double again = 0;
        if (!kvx7720::ParseReal(kvx7720::FormatReal(real), &again) || again != real)
            std::abort();
    }

    // Bounds from the first bytes, so that narrow and empty ranges are met.
    const int64_t min = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    const int64_t max = size > 1 ? min + data[1] : INT64_MAX;
    int64_t integer = 0;
    if (kvx7720::ParseInteger(text, min, max, &integer) && (integer < min || integer > max))
        std::abort();
    if (kvx7720::ParseInteger(text, INT16_MIN, INT16_MAX, &integer) &&
        (integer < INT16_MIN || integer > INT16_MAX))
        std::abort();

    int32_t code = 0;
    std::string message;
    if (kvx7720::ParseErrorReply(text, &code, &message) && message.size() > text.size())
        std::abort();

    std::string_view trimmed = kvx7720::TrimWhite(text);
    if (trimmed.size() > text.size() || kvx7720::TrimWhiteEnd(text).size() < trimmed.size())
        std::abort();
    return 0;
}
