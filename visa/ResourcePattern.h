// Resource search expressions as viFindRsrc takes them, matched without
// regard to case against the whole descriptor:
//   ?      any one character          [list] one of the listed characters
//   *      the preceding item, 0..n   [^list] one character not listed
//   +      the preceding item, 1..n   a|b    either side
//   (...)  grouping                   \c     the character c itself
// A "*" that has no preceding item matches any run of characters.
#pragma once

#include "visa.h"

#include <regex>
#include <string>
#include <string_view>

namespace lanvisa {

class ResourcePattern {
public:
    // VI_ERROR_INV_EXPR for an expression that does not compile.
    ViStatus compile(std::string_view expression);
    bool matches(const std::string& descriptor) const;

private:
    std::regex regex_;
};

} // namespace lanvisa
