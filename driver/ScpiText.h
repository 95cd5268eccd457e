// Number and message texts of the instrument's command language, independent
// of the C locale (the panel runs under the operator's locale, where a decimal
// comma would otherwise leak into commands and replies).
#ifndef KVX7720_SCPITEXT_H
#define KVX7720_SCPITEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx7720 {

// The shortest text that reads back as the same double. Infinities and NaN
// become the instrument language's 9.9E37, -9.9E37 and 9.91E37.
std::string FormatReal(double value);

// Strips blanks, tabs, carriage returns and line feeds at both ends.
std::string_view TrimWhite(std::string_view text);
// Strips them at the end only.
std::string_view TrimWhiteEnd(std::string_view text);

// A decimal number ([+-] digits [. digits] [E [+-] digits]) with nothing
// else but surrounding white space. False for anything else, and for a
// magnitude that does not fit a double.
bool ParseReal(std::string_view text, double* value);

// A decimal number with an integral value within [min, max]; "+5",
// "-12" and "+5.00000000E+000" are accepted, "2.5", "1e99" and "abc" are not.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t* value);

// The reply to a system error query, `-113,"Undefined header"`: the code and
// the message without its quotes (a doubled quote inside stands for one).
bool ParseErrorReply(std::string_view text, int32_t* code, std::string* message);

// The reply to a query that carried the event-status query behind it,
// "SIN;+0\n": the data with the line ending that closed the reply, when there
// is any, and the register. A reply without ";" is the register alone (the
// query itself was refused and gave nothing). False when the register is not
// an integer in 0..255.
struct EventStatusReply {
    bool hasData = false;
    std::string data;
    int64_t esr = 0;
};
bool ParseEventStatusReply(std::string_view reply, EventStatusReply* out);

} // namespace kvx7720

#endif
