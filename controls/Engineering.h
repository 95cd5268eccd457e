// Numbers shown with an SI prefix letter ("1.5 k", "-2.5 m", "5 "), and the
// reverse: typed text with an optional prefix letter back to a number.
//
// Both conversions are locale-independent: the decimal point is always ".",
// whatever locale the application runs in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Engineering {
public:
    // The range a value entry clamps to when its caller sets none.
    static constexpr double kDefaultRangeMinimum = -1e19;
    static constexpr double kDefaultRangeMaximum = 1e19;

    // The value as a "%g" mantissa followed by a blank and a prefix letter:
    // 1500 gives "1.5 k", 5 gives "5 " (a blank for no prefix), magnitudes
    // below 1e-15 give "0.00", magnitudes of 1e15 and more are printed
    // unscaled ("2e+15"). Non-finite values give "inf", "-inf" or "nan".
    static std::string FormatEngineering(double value);

    // The number at the start of `text`, scaled by the first non-blank
    // character after it (T G M k m u n p, and E for 1e15) and clamped into
    // [rangeMinimum, rangeMaximum] (the minimum wins when the range is
    // inverted). A bare number is returned as read, without clamping; text
    // with no number gives 0. Only the conventional decimal syntax is read:
    // "inf", "nan" and hexadecimal forms are no numbers.
    static double ParseEngineering(std::string_view text,
                                   double rangeMinimum = kDefaultRangeMinimum,
                                   double rangeMaximum = kDefaultRangeMaximum);

    // What a typed entry holds: a number (scaled by its prefix letter),
    // nothing but blanks, no number at all, or a number followed by text
    // that is no prefix letter or unit (kept, blanks trimmed, in `rest`).
    struct TypedNumber {
        enum class Kind { Number, Empty, NoNumber, Trailing };
        Kind kind = Kind::Empty;
        double value = 0.0;
        std::string rest;
    };

    // Reads typed text strictly: blanks, a number as ReadLeadingNumber reads
    // it, then at most blanks, one prefix letter (T G M k m u n p, E for
    // 1e15, and K, which is read as k), the `unit` exactly as given, and
    // blanks. Letters are case-sensitive: "M" is mega, "m" milli. The value
    // is not clamped.
    static TypedNumber ReadTyped(std::string_view text, std::string_view unit);

    // Reads the longest leading decimal number of `text`: leading white space,
    // an optional sign, digits with an optional decimal point (at least one
    // digit), and an optional exponent ("e" or "E", optional sign, digits).
    // On success stores the value and the number of characters used
    // (including the leading white space) and returns true; otherwise
    // returns false and leaves both untouched. A number too large for a
    // double reads as an infinity of its sign, one too small as zero.
    static bool ReadLeadingNumber(std::string_view text, double* value, std::size_t* length);

    // The value printed as printf's "%g" at precision 6 in the "C" locale.
    static std::string FormatG(double value);
    // The value printed as printf's "%f" (fixed, six decimals) in the "C"
    // locale: 0.5 gives "0.500000" under any locale.
    static std::string FormatF(double value);
};
