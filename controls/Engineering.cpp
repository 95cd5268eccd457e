/*
 * Converts between doubles and text with SI prefix letters, using to_chars and from_chars so that
 * no locale plays a part. ReadLeadingNumber is the shared scanner: it reports how many characters
 * the number took, and both readers interpret what follows. ReadTyped refuses unknown trailing
 * text, while ParseEngineering ignores it and clamps. FormatEngineering scales the magnitude by
 * thousands, then prints it through FormatG.
 */
#include "controls/Engineering.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Plain comparisons, unlike isspace, do not depend on the locale and are defined for negative char
// values too.
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Multiplier of the character that follows a typed number.
double PrefixMultiplier(char c) {
    // A result of 1.0 also means "no prefix", and ReadTyped relies on that, so no letter here may
    // stand for 1. Capital K takes the default; ReadTyped turns it into k before calling.
    switch (c) {
    case 'T':
        return 1e12;
    case 'G':
        return 1e9;
    case 'M':
        return 1e6;
    case 'k':
        return 1e3;
    case 'm':
        return 1e-3;
    case 'u':
        return 1e-6;
    case 'n':
        return 1e-9;
    case 'p':
        return 1e-12;
    case 'E':
        return 1e15;
    default:
        return 1.0;
    }
}

} // namespace

std::string Engineering::FormatG(double value) {
    // Locale-independent "%g": to_chars with a precision prints as printf
    // does in the "C" locale.
    char buffer[64];
    // The longest output, such as "-1.23457e-308", is 13 characters, so the buffer cannot
    // overflow. to_chars writes no terminating zero; result.ptr marks the end.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string Engineering::FormatF(double value) {
    // The largest double has 309 digits before the point.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string Engineering::FormatEngineering(double value) {
    // An infinite magnitude would never leave the scaling loop below.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";

    // The sign is set aside so that the scaling compares magnitudes only; it returns when the
    // mantissa is printed.
    const double sign = value >= 0 ? 1.0 : -1.0;
    double m = std::fabs(value);
    // This also keeps zero out of the first loop, which would never end for it.
    if (m < 1e-15)
        return "0.00";

    // At most one of the two loops runs, leaving m from 1 up to 1000 and e a multiple of three.
    // 0.0025 becomes m = 2.5, e = -3 and prints "2.5 m"; 1500 becomes m = 1.5, e = 3 and prints
    // "1.5 k".
    int e = 0;
    while (m < 1) {
        m = m * 1000;
        e = e - 3;
    }
    while (m >= 1000) {
        m = m * 0.001;
        e = e + 3;
    }

    const char* prefix = nullptr;
    switch (e) {
    case -15:
        // 2e-15 arrives here as m = 2 and prints "0.002 p".
        m = m * 0.001; // femto is shown in pico
        prefix = " p";
        break;
    case -12:
        prefix = " p";
        break;
    case -9:
        prefix = " n";
        break;
    case -6:
        prefix = " u";
        break;
    case -3:
        prefix = " m";
        break;
    case 0:
        prefix = " ";
        break;
    case 3:
        prefix = " k";
        break;
    case 6:
        prefix = " M";
        break;
    case 9:
        prefix = " G";
        break;
    case 12:
        prefix = " T";
        break;
    default: // beyond the prefixes: the value unscaled
        m = std::fabs(value);
        break;
    }
    std::string text = FormatG(m * sign);
    if (prefix)
        text += prefix;
    return text;
}

bool Engineering::ReadLeadingNumber(std::string_view text, double* value, std::size_t* length) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsWhite(text[i]))
        ++i;

    // The sign is kept apart and applied at the end, because from_chars accepts no leading plus.
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::size_t intStart = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    const std::string_view intDigits = text.substr(intStart, i - intStart);

    std::string_view fracDigits;
    // The point is consumed when digits stand on at least one side: "5." and ".5" are numbers, a
    // lone "." is not.
    if (i < n && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && IsDigit(text[j]))
            ++j;
        fracDigits = text.substr(i + 1, j - i - 1);
        if (!intDigits.empty() || !fracDigits.empty())
            i = j;
    }
    if (intDigits.empty() && fracDigits.empty())
        return false;

    // The exponent belongs to the number only when digits follow the "e".
    std::string_view exponent;
    long exponentValue = 0;
    // In "5E3" the exponent is consumed and gives 5000. In "5E" nothing is consumed after the 5,
    // so the caller sees the E and can take it as the prefix for 1e15.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) {
                // The cap keeps a long run of digits from overflowing the long; the remaining
                // digits are still consumed. The capped value serves only the out-of-range test
                // below, since from_chars gets the exponent's own text.
                if (exponentValue < 100000)
                    exponentValue = exponentValue * 10 + (text[j] - '0');
                ++j;
            }
            exponent = text.substr(i, j - i);
            if (exponentNegative)
                exponentValue = -exponentValue;
            i = j;
        }
    }

    // Only validated decimal text reaches the conversion, in one plain form.
    std::string normalized;
    normalized.reserve(intDigits.size() + fracDigits.size() + exponent.size() + 3);
    // A missing integer part becomes "0", so ".5" is converted as "0.5".
    normalized += intDigits.empty() ? std::string_view("0") : intDigits;
    if (!fracDigits.empty()) {
        normalized += '.';
        normalized += fracDigits;
    }
    normalized += exponent;

    double magnitude = 0.0;
    const auto result = std::from_chars(normalized.data(), normalized.data() + normalized.size(),
                                        magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: find the decimal order of the
        // first significant digit to tell which.
        long order = 0;
        bool found = false;
        for (std::size_t k = 0; k < intDigits.size() && !found; ++k) {
            if (intDigits[k] != '0') {
                order = static_cast<long>(intDigits.size() - k - 1);
                found = true;
            }
        }
        for (std::size_t k = 0; k < fracDigits.size() && !found; ++k) {
            if (fracDigits[k] != '0') {
                order = -static_cast<long>(k + 1);
                found = true;
            }
        }
        magnitude =
            found && order + exponentValue > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        // The outputs are written only after this last failure exit, so a caller's variables stay
        // untouched on false.
        return false;
    }

    *value = negative ? -magnitude : magnitude;
    *length = i;
    return true;
}

Engineering::TypedNumber Engineering::ReadTyped(std::string_view text, std::string_view unit) {
    TypedNumber typed;
    std::size_t first = 0;
    // This scan only tells blank text from text without a number; ReadLeadingNumber skips the
    // blanks again itself.
    while (first < text.size() && IsWhite(text[first]))
        ++first;
    if (first == text.size())
        return typed; // Empty
    double value = 0.0;
    std::size_t used = 0;
    if (!ReadLeadingNumber(text, &value, &used)) {
        typed.kind = TypedNumber::Kind::NoNumber;
        return typed;
    }
    std::string_view rest = text.substr(used);
    while (!rest.empty() && IsWhite(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsWhite(rest.back()))
        rest.remove_suffix(1);
    // The bare unit is tested before any prefix, so with the unit "m" the text "5 m" is 5, not
    // 0.005.
    if (!rest.empty() && rest != unit) {
        // A typed capital K is the kilo the display writes as k.
        const char letter = rest.front() == 'K' ? 'k' : rest.front();
        const double multiplier = PrefixMultiplier(letter);
        // With the unit "Hz", "5 kHz" passes as 5000. "5 k Hz" is refused, because what follows
        // the letter must equal the unit with no blank between.
        if (multiplier == 1.0 || (rest.size() > 1 && rest.substr(1) != unit)) {
            typed.kind = TypedNumber::Kind::Trailing;
            typed.rest = std::string(rest);
            return typed;
        }
        value *= multiplier;
    }
    typed.kind = TypedNumber::Kind::Number;
    typed.value = value;
    return typed;
}

double Engineering::ParseEngineering(std::string_view text, double rangeMinimum,
                                     double rangeMaximum) {
    double value = 0.0;
    std::size_t used = 0;
    if (text.empty() || !ReadLeadingNumber(text, &value, &used))
        return 0.0;
    // Text that ends with the number returns before the clamp; even one trailing blank leads on to
    // it.
    if (used == text.size())
        return value;

    // The first character after the blanks decides; blanks only: the last
    // blank decides, which is no prefix. The rest is ignored ("5 kHz").
    const std::string_view rest = text.substr(used);
    std::size_t k = 0;
    while (k < rest.size() && rest[k] == ' ')
        ++k;
    // Some text is left over at this point, so rest.back() is valid even when it holds only
    // blanks.
    const char deciding = k < rest.size() ? rest[k] : rest.back();
    value *= PrefixMultiplier(deciding);

    // "5 M" with a maximum of 1e6 scales to 5e6 and comes back as 1e6. The minimum is applied
    // last, which is what lets it win in an inverted range.
    if (value > rangeMaximum)
        value = rangeMaximum;
    if (value < rangeMinimum)
        value = rangeMinimum;
    return value;
}
