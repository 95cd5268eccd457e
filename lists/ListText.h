// The texts of lists sent to the instrument: numbers in "%f" form (fixed,
// six decimals, always "." as the decimal point) joined by commas.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Values 1 to n, each followed by a comma except the last, which is followed
// by `afterLast` instead: {0, 0.5, -1} with " " give
// "0.000000,0.500000,-1.000000 ". n is held to the values there are; no
// values give an empty text.
std::string FixedNumberList(std::span<const double> values, int n, std::string_view afterLast);

// A count with its noun, made plural for any count but 1: "1 point",
// "20 points", "3 entries" (a noun in -y takes -ies).
std::string CountOf(std::size_t count, const std::string& noun);
