/*
 * One pass from the left takes white space, a sign and digits, then limits the signed value to 16
 * bits.
 */
#include "lists/FieldNumber.h"

#include <algorithm>

int16_t LeadingInteger16(std::string_view text) {
    auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t i = 0;
    while (i < text.size() && white(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Past 100000 every further digit leaves the result at the range's end.
    long value = 0;
    // Held to 100000, value * 10 + 9 is at most 1000009, which fits even a 32-bit long.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 100000L);
    if (negative)
        value = -value;
    return static_cast<int16_t>(
        std::clamp(value, static_cast<long>(INT16_MIN), static_cast<long>(INT16_MAX)));
}
