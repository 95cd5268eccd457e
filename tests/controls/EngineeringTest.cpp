/*
 * Pins down the conversions between doubles and prefixed texts: formatting to six significant
 * digits, parsing back with a prefix and a clamp, and the number scanner that reports how much
 * text it used. Tables hold most of the cases, and a loop runs each row and prints its input when
 * a check fails. The formatting and parsing tables mirror each other, so shown texts such as "1000
 * k" also appear as input to the parser. The last test repeats a few conversions under a locale
 * with a decimal comma.
 */
#include "controls/Engineering.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/TestLocale.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(FormatEngineering, PrintsMantissaAndPrefix) {
    struct Case {
        double value;
        const char* expected;
    };
    // The prefix is chosen from the unrounded value: 999999.9 is 999.9999 k, which six digits show
    // as 1000. Below 1e-15 in magnitude the text is "0.00", while 1e-15 itself still shows as
    // "0.001 p". A value without a prefix keeps the separating blank, as in "5 ", but 2e15 falls
    // back to an exponent and has none.
    const Case cases[] = {
        {0.0, "0.00"},     {1e-16, "0.00"},      {-1e-16, "0.00"},
        {1500, "1.5 k"},   {-0.0025, "-2.5 m"},  {5, "5 "},
        {1e6, "1 M"},      {1e-13, "0.1 p"},     {1e-15, "0.001 p"},
        {2.5e-9, "2.5 n"}, {4.7e-6, "4.7 u"},    {3e9, "3 G"},
        {7e12, "7 T"},     {999999.9, "1000 k"}, // six digits round up without moving the prefix
        {1, "1 "},         {999, "999 "},        {2e15, "2e+15"},
        {-2e15, "-2e+15"}, {1e300, "1e+300"},    {kInf, "inf"},
        {-kInf, "-inf"},   {kNaN, "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engineering::FormatEngineering(c.value), c.expected) << c.value;
}

TEST(ParseEngineering, ReadsNumberAndPrefixThenClamps) {
    struct Case {
        const char* text;
        double min, max;
        double expected;
    };
    constexpr double lo = Engineering::kDefaultRangeMinimum;
    constexpr double hi = Engineering::kDefaultRangeMaximum;
    // Blanks may stand between number and prefix, and what follows the prefix is ignored, so "1.5
    // kHz" is 1500. Case matters: "2M" is 2e6, "2m" is 0.002 and "2K" stays 2.
    const Case cases[] = {
        {"", lo, hi, 0},
        {"abc", lo, hi, 0},
        {"1.5k", lo, hi, 1500},
        {"1.5 k", lo, hi, 1500},
        {"1.5 kHz", lo, hi, 1500},
        {"2M", lo, hi, 2e6},
        {"2m", lo, hi, 0.002},
        {"3E", lo, hi, 3e15},
        {"3 E", lo, hi, 3e15},
        {"1e3", lo, hi, 1000},
        {"1e-3k", lo, hi, 1},
        {"2K", lo, hi, 2},
        {"4T", lo, hi, 4e12},
        {"4G", lo, hi, 4e9},
        {"4u", lo, hi, 4e-6},
        {"4n", lo, hi, 4e-9},
        {"4p", lo, hi, 4e-12},
        {"1e", lo, hi, 1}, // an "e" without digits is no exponent
        {"1e+", lo, hi, 1},
        {"  -.5m", lo, hi, -0.0005},
        {"5.", lo, hi, 5},
        {"+7", lo, hi, 7},
        {".", lo, hi, 0},
        {"-", lo, hi, 0},
        {"7", 0, 5, 7}, // a bare number is not clamped
        {"7 ", 0, 5, 5},
        {"7k", 0, 5, 5},
        {"-7k", 0, 5, 0},
        {"7k", 10, 5, 10}, // inverted range: the minimum wins
        {"5 ", lo, hi, 5}, // the displayed texts read back
        {"1000 k", lo, hi, 1e6},
        {"0.00", lo, hi, 0},
        {"0.001 p", lo, hi, 1e-15},
        // Only decimal syntax is a number.
        {"inf", lo, hi, 0},
        {"-inf", lo, hi, 0},
        {"nan", lo, hi, 0},
        {"infinity k", lo, hi, 0},
        {"0x10", lo, hi, 0}, // reads the 0, then "x" is no prefix
        {"0x1p3", lo, hi, 0},
        {"1e999 ", lo, hi, hi}, // overflow reads as infinity, then clamps
        {"1e-999", lo, hi, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Engineering::ParseEngineering(c.text, c.min, c.max), c.expected)
            << '"' << c.text << '"';
}

TEST(ParseEngineering, OverflowWithoutSuffixIsInfinite) {
    // With nothing after the number the clamp is skipped, so the infinity comes through; the table
    // above has "1e999 " with a blank, which ends at the maximum.
    EXPECT_EQ(Engineering::ParseEngineering("1e999"), kInf);
    EXPECT_EQ(Engineering::ParseEngineering("-1e999"), -kInf);
}

TEST(ReadLeadingNumber, ReportsTheCharactersUsed) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::size_t used;
    };
    // The count includes leading blanks, sign, point and exponent: " \t\n3," uses three blanks and
    // one digit, 4 in all.
    const Case cases[] = {
        {"12.5e+2,x", true, 1250, 7},
        {" \t\n3,", true, 3, 4},
        {"1.23457e+006", true, 1234570, 12}, // three exponent digits
        {"1.23457e+06", true, 1234570, 11},
        {"-0012.", true, -12, 6},
        {"e5", false, 0, 0},
        {"+.e1", false, 0, 0},
        {"nan", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Marker values that no row expects, so the failing rows can show that neither output was
        // written.
        double value = -99;
        std::size_t used = 99;
        EXPECT_EQ(Engineering::ReadLeadingNumber(c.text, &value, &used), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(value, -99) << c.text;
            EXPECT_EQ(used, 99u) << c.text;
        }
    }
}

// The application runs in the operator's locale; numbers keep their "."
// there too, so a displayed value always reads back.
TEST(Engineering, IgnoresTheNumericLocale) {
    TestLocale locale("de_DE.UTF-8", LC_NUMERIC);
    // Without the locale the checks below would also pass under a decimal point and prove nothing,
    // so the test stops here.
    ASSERT_TRUE(locale.Active()) << locale.Why();
    EXPECT_EQ(Engineering::FormatEngineering(1500), "1.5 k");
    EXPECT_DOUBLE_EQ(Engineering::ParseEngineering("1.5 k"), 1500);
    // The comma ends the number at 1 and is no prefix, so the rest is ignored.
    EXPECT_DOUBLE_EQ(Engineering::ParseEngineering("1,5 k"), 1);
}
