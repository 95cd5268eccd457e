// Response formats: NR3 reals with eight decimals and a three-digit
// exponent (+5.00000000E+001), NR1 integers, quoted strings.
#pragma once

#include <string>
#include <string_view>

class ScpiFormat {
public:
    static std::string Real(double value);
    static std::string Integer(long long value) { return std::to_string(value); }
    static std::string Quoted(std::string_view text); // "..." with inner quotes doubled
};
