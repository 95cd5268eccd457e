// Resource search expressions as viFindRsrc takes them, matched without
// regard to case against the whole descriptor:
//   ?      any one character          [list] one of the listed characters
//   *      the preceding item, 0..n   [^list] one character not listed
//   +      the preceding item, 1..n   a|b    either side
//   (...)  grouping                   \c     the character c itself
// A "*" that has no preceding item matches any run of characters.
//
// The expression is compiled, without recursion, into a nondeterministic
// automaton (Thompson's construction), and a descriptor is matched by
// following every state at once: time grows with the descriptor's length
// times the expression's, never exponentially, and neither compiling nor
// matching uses stack in proportion to either, whatever their length or
// nesting.
#pragma once

#include "visa.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lanvisa {

class ResourcePattern {
public:
    // VI_ERROR_INV_EXPR for an expression that does not compile.
    ViStatus compile(std::string_view expression);
    bool matches(std::string_view descriptor) const;

private:
    // The bytes one step may consume, case folded: bit b of word b / 64.
    using ByteSet = std::array<std::uint64_t, 4>;

    struct State {
        enum class Kind : std::uint8_t { Consume, Split, Jump, Match } kind;
        int set = -1; // Consume: index into sets_
        int out = -1;
        int out1 = -1; // Split: the second way
    };

    std::vector<State> states_;
    std::vector<ByteSet> sets_;
    int start_ = -1;
};

} // namespace lanvisa
