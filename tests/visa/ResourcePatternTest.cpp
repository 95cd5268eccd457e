// VISA resource search expressions on their own: what each operator means,
// the expressions that are refused, and expressions and descriptors whose
// size or nesting would take a backtracking matcher minutes or the stack.

#include "ResourcePattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lanvisa::ResourcePattern;

namespace {

struct MatchCase {
    std::string expr;
    std::string descriptor;
    bool matches;
};

TEST(ResourcePatternTest, MatchesTheWholeDescriptorWithoutRegardToCase) {
    const std::vector<MatchCase> cases = {
        {"?*", "TCPIP0::host::inst0::INSTR", true},
        {"TCPIP?*INSTR", "tcpip0::host::inst0::instr", true},
        {"TCPIP0::127.0.0.1", "TCPIP0::127.0.0.1::5025::SOCKET", false}, // a prefix only
        {"?", "", false},
        {"a*", "", true},
        {"a*", "aaa", true},
        {"a*", "aab", false},
        {"a+", "", false},
        {"a+", "aa", true},
        {"*", "anything at all", true}, // nothing to repeat: any run
        {"a**", "abc", true},           // a*, then any run
        {"a+*", "abc", true},           // a+, then any run
        {"(ab)*", "abab", true},
        {"(ab)*", "aba", false},
        {"(ab)+", "", false},
        {"a|b", "b", true},
        {"a|b", "ab", false},
        {"x(a|)y", "xy", true},
        {"x(a|)y", "xay", true},
        {"()", "", true},
        {"()", "a", false},
        {"|a", "", true},
        {"TCPIP0::(127|10)?*SOCKET", "TCPIP0::10.0.0.8::5025::SOCKET", true},
        {"[abc]", "B", true},
        {"[^abc]", "B", false},
        {"[^abc]", "d", true},
        {"[a-c]x", "Bx", true},
        {"[A-C]", "b", true},
        {"[^A-C]", "b", false},
        {"[]a]", "]", true}, // "]" first in a set is a member
        {"[^]a]", "]", false},
        {"[^]a]", "b", true},
        {"[a-]", "-", true}, // "-" last in a set is a member
        {"[\\]]", "]", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"\\?", "?", true},
        {"a.b", "a.b", true}, // no regular-expression meaning of its own
        {"a.b", "axb", false},
        {"^a$", "^a$", true},
        {"((((a))))(b)", "ab", true},
    };
    for (const MatchCase& c : cases) {
        ResourcePattern p;
        ASSERT_EQ(p.compile(c.expr), VI_SUCCESS) << c.expr;
        EXPECT_EQ(p.matches(c.descriptor), c.matches) << c.expr << " against " << c.descriptor;
    }
}

TEST(ResourcePatternTest, RefusesWhatIsNoExpression) {
    for (const char* bad : {"", "[abc", "TCPIP(0", "a)", "+x", "(+)", "*+", "a++", "\\", "[a\\",
                            "[z-a]", "{", "a}", "?*INSTR{VI_ATTR_MANF_ID==1}"}) {
        ResourcePattern p;
        EXPECT_EQ(p.compile(bad), VI_ERROR_INV_EXPR) << bad;
    }
}

// Each ends at once with a matcher that follows every state at once; a
// backtracking one runs for hours over the first ones and overflows its
// stack on the others.
TEST(ResourcePatternTest, CostlyExpressionsAndDescriptorsEndQuickly) {
    const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
    const std::vector<MatchCase> cases = {
        {"(?*)*Z", std::string(31, 'a'), false},         {"(a*)*b", std::string(30000, 'a'), false},
        {"(a|aa)*c", std::string(5000, 'a'), false},     {"?*", std::string(300000, 'h'), true},
        {"(?)*x", std::string(300000, 'h') + "x", true}, {deep, "a", true},
        {deep + "*", std::string(1000, 'a'), true},
    };
    for (const MatchCase& c : cases) {
        ResourcePattern p;
        ASSERT_EQ(p.compile(c.expr), VI_SUCCESS) << c.expr.substr(0, 40);
        EXPECT_EQ(p.matches(c.descriptor), c.matches) << c.expr.substr(0, 40);
    }
}

} // namespace
