/*
 * Builds comma-joined number lists and counted nouns as plain strings, keeping no state between
 * calls.
 */
#include "lists/ListText.h"

#include <algorithm>
#include <cstddef>

#include "controls/Engineering.h"

std::string FixedNumberList(std::span<const double> values, int n, std::string_view afterLast) {
    // The sign is tested before the cast: -1 as a size_t would be huge, and the minimum would then
    // take all the values instead of none.
    const std::size_t count = n > 0 ? std::min(static_cast<std::size_t>(n), values.size()) : 0;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += Engineering::FormatF(values[i]);
        if (i + 1 < count)
            text += ',';
        else
            text += afterLast;
    }
    return text;
}

std::string CountOf(std::size_t count, const std::string& noun) {
    std::string text = std::to_string(count) + " ";
    if (count == 1)
        return text + noun;
    if (!noun.empty() && noun.back() == 'y')
        return text + noun.substr(0, noun.size() - 1) + "ies";
    return text + noun + "s";
}
