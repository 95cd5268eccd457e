/*
 * Splits the instrument's comma-separated catalog reply into names, sorts names for display
 * without regard to ASCII case, and checks whether a name would split a command.
 */
#include "lists/CatalogNames.h"

#include <algorithm>

#include "instrument/CommandText.h"
#include "settings/AsciiText.h"

namespace {

bool CaselessLess(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return AsciiLower(x) == AsciiLower(y);
    });
    // One name is a prefix of the other, case aside, so the shorter goes first; at equal length
    // the bytes decide, which puts "AB" before "ab".
    if (ia == a.end() || ib == b.end())
        return a.size() < b.size() || (a.size() == b.size() && a < b);
    const auto x = static_cast<unsigned char>(AsciiLower(*ia));
    const auto y = static_cast<unsigned char>(AsciiLower(*ib));
    return x < y;
}

} // namespace

std::vector<std::string> SplitCatalog(std::string_view reply) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= reply.size()) {
        size_t comma = reply.find(',', start);
        if (comma == std::string_view::npos)
            comma = reply.size();
        // Empty pieces are skipped, so "A,,B," gives A and B, and an empty reply gives no names.
        if (comma > start)
            names.emplace_back(reply.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// The instrument's own check, so that a panel refuses exactly what the
// instrument would.
bool SplitsTheCommand(std::string_view name) {
    return SplitsCommand(name);
}

std::vector<std::string> SortCatalogNames(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), CaselessLess);
    return names;
}
