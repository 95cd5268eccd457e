// The reading rule of the list panels' number fields and of the counts in
// list files: the decimal integer at the start of a text (leading white
// space skipped, an optional sign, then digits; anything after the digits
// ignored), held to the 16-bit range. A text without digits reads as 0.
// Values beyond the range read as its nearest end, never wrapped round, so
// that 65540 is not taken for 4.
#pragma once

#include <cstdint>
#include <string_view>

int16_t LeadingInteger16(std::string_view text);
