/*
 * Writes values as response text: Real swaps NaN and the infinities for the numbers ScpiNumeric
 * defines for them and then rewrites the exponent, while Quoted doubles inner quotes, the form in
 * which ScpiParser::ReadString reads them back.
 */
#include "sim/engine/ScpiFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/engine/ScpiNumeric.h"

std::string ScpiFormat::Real(double value) {
    if (std::isnan(value))
        value = ScpiNumeric::kNotANumber;
    else if (std::isinf(value))
        value = value > 0 ? ScpiNumeric::kInfinity : -ScpiNumeric::kInfinity;
    if (value == 0.0)
        value = 0.0; // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+.8E", value);
    // Widen the exponent to three digits: +5.00000000E+01 -> +5.00000000E+001.
    char* e = std::strchr(buf, 'E');
    if (e == nullptr)
        return buf;
    int exponent = std::atoi(e + 1);
    char out[64];
    // The sign is printed apart from the digits because %03d counts a minus in its width: -3 would
    // come out as -03 instead of -003.
    std::snprintf(out, sizeof out, "%.*sE%c%03d", static_cast<int>(e - buf), buf,
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    return out;
}

std::string ScpiFormat::Quoted(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        s.push_back(c);
        if (c == '"')
            s.push_back('"');
    }
    s.push_back('"');
    return s;
}
