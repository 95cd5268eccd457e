// Catalog replies read into names, and the order the chooser shows them in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/CatalogNames.h"

namespace {

using Names = std::vector<std::string>;

TEST(CatalogNames, SplitAtCommasSkippingEmptyPieces) {
    struct Case {
        std::string reply;
        Names names;
    };
    const std::string longName(40, 'L');
    const Case cases[] = {
        {"", {}},
        {",", {}},
        {"SEG1", {"SEG1"}},
        {"SEQB,SEQA,SEQC", {"SEQB", "SEQA", "SEQC"}},
        {",A,,B,", {"A", "B"}},
        // Pieces are kept as received: blanks and quotes are part of a name.
        {" A,\"B\"", {" A", "\"B\""}},
        // Names longer than any fixed slot stay whole and apart.
        {"SHORT," + longName + ",X", {"SHORT", longName, "X"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCatalog(c.reply), c.names) << "reply \"" << c.reply << "\"";
}

TEST(CatalogNames, EveryNameOfALongCatalog) {
    std::string reply;
    Names expected;
    for (int i = 0; i < 300; ++i) {
        expected.push_back("SEGMENT_" + std::to_string(i));
        reply += (i ? "," : "") + expected.back();
    }
    EXPECT_EQ(SplitCatalog(reply), expected);
}

TEST(CatalogNames, SortedAlphabeticallyWithoutRegardToCase) {
    struct Case {
        Names given, shown;
    };
    const Case cases[] = {
        {{"SEQB", "SEQA", "SEQC"}, {"SEQA", "SEQB", "SEQC"}},
        {{"b", "A", "a", "B"}, {"A", "a", "B", "b"}},
        {{"SEG2", "SEG10", "SEG1"}, {"SEG1", "SEG10", "SEG2"}},
        {{"ABC", "ab", "AB"}, {"AB", "ab", "ABC"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortCatalogNames(c.given), c.shown);
}

} // namespace
