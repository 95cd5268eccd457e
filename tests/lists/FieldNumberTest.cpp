// The number fields' reading rule, which the list-file readers share for
// their counts.
#include <gtest/gtest.h>

#include "lists/FieldNumber.h"

namespace {

struct ReadCase {
    const char* text;
    int expected;
};

TEST(LeadingInteger16Test, ReadsTheLeadingDecimalIntegerHeldToSixteenBits) {
    const ReadCase cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 3", 0},
        {"42", 42},
        {"  \t42", 42},
        {"\n7", 7},
        {"+5", 5},
        {"-7", -7},
        {"12abc", 12},
        {"4.9", 4},
        {"0x10", 0},
        {"007", 7},
        {"1 2", 1},
        {"32767", 32767},
        {"32768", 32767},
        {"-32768", -32768},
        {"-32769", -32768},
        // Never wrapped round: 65540 is no 4, and a run of digits ends at the
        // range's edge.
        {"65540", 32767},
        {"99999999999999999999999", 32767},
        {"-99999999999999", -32768},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(LeadingInteger16(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
