// The names in an instrument's catalog reply: "SEGB,SEGA,SEGC" is read as
// the names SEGB, SEGA and SEGC. Every name is kept whole, however many the
// reply holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits the reply at commas, in order. Empty pieces (two commas in a row, a
// leading or a trailing comma, an empty reply) are skipped; every other
// piece is kept as received, blanks included.
std::vector<std::string> SplitCatalog(std::string_view reply);

// The names in the order a sorted list box shows them: alphabetically
// without regard to case, and names that differ only in case in byte order.
std::vector<std::string> SortCatalogNames(std::vector<std::string> names);
