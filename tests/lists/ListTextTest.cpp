// The list texts sent to the instrument: printf's "%f" numbers joined by
// commas, with a "." whatever the locale.
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "lists/ListText.h"
#include "support/TestLocale.h"

namespace {

struct ListCase {
    std::vector<double> values;
    int n;
    const char* afterLast;
    const char* expected;
};

TEST(ListTextTest, PointsAreFixedWithSixDecimalsCommaSeparatedAndEndedAsAsked) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    const ListCase cases[] = {
        {{0, 0.5, -1}, 3, " ", "0.000000,0.500000,-1.000000 "},
        {{1, 2, 3, 4}, 4, " ", "1.000000,2.000000,3.000000,4.000000 "},
        {{100, 250.5, 10}, 3, "", "100.000000,250.500000,10.000000"},
        {{7.25}, 1, " ", "7.250000 "}, // one point: the last form only
        {{1, 2, 3}, 2, " ", "1.000000,2.000000 "},
        {{1, 2}, 5, " ", "1.000000,2.000000 "}, // held to the values there are
        {{1, 2}, 0, " ", ""},
        {{1, 2}, -3, " ", ""},
        {{0.0000004, 0.0000006, -0.0}, 3, "", "0.000000,0.000001,-0.000000"},
        {{12345678.9}, 1, "", "12345678.900000"},
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(FixedNumberList(c.values, c.n, c.afterLast), c.expected) << c.expected;
}

// Whatever the value, the text is the C library's "%f" in the "C" locale.
TEST(ListTextTest, EveryValueReadsAsTheCLibrarysFixedForm) {
    const std::vector<double> values = {
        1e-7, 0.1, 2.0 / 3.0, -1e300, 1.7976931348623157e308, 5e-324, 123456.7890125, -0.0000005};
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    for (double v : values) {
        std::setlocale(LC_NUMERIC, "C");
        std::vector<char> expected(400);
        std::snprintf(expected.data(), expected.size(), "%f", v);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        EXPECT_EQ(FixedNumberList(std::vector<double>{v}, 1, ""), std::string(expected.data()))
            << v;
    }
}

} // namespace
