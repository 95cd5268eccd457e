// Cutting a byte stream into program messages, with the bound on their size.
#include "sim/net/MessageFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    // The bound counts the text without its line ending: with max 4, "ABCD\n" passes although it
    // is five bytes, and "ABCDE\n" overflows.
    size_t max;
    std::vector<std::string> chunks;
    bool endAfter; // a VXI-11 END after the last chunk
    std::vector<std::string> messages;
    // Counts overlong messages, not chunks: "AB", "CD", "EFG" and "HI\n" form a single message, so
    // they give one overflow.
    int overflows;
};

TEST(MessageFramer, CutsAndBoundsMessages) {
    const Case cases[] = {
        {"two in one chunk", 64, {"*IDN?\n*CLS\n"}, false, {"*IDN?", "*CLS"}, 0},
        {"split over chunks", 64, {"SOUR:", "FREQ 1", "0\n"}, false, {"SOUR:FREQ 10"}, 0},
        {"CR LF", 64, {"*IDN?\r\n"}, false, {"*IDN?"}, 0},
        {"empty lines", 64, {"\n\r\n\n"}, false, {}, 0},
        {"unterminated is held", 64, {"*IDN?"}, false, {}, 0},
        {"END ends it", 64, {"*ID", "N?"}, true, {"*IDN?"}, 0},
        {"END after LF adds nothing", 64, {"*IDN?\n"}, true, {"*IDN?"}, 0},
        {"at the bound", 4, {"ABCD\n"}, false, {"ABCD"}, 0},
        {"over the bound in one chunk", 4, {"ABCDE\nF\n"}, false, {"F"}, 1},
        {"over the bound across chunks", 4, {"AB", "CD", "EFG", "HI\nJ\n"}, false, {"J"}, 1},
        {"over the bound, then END", 4, {"ABCDEFGH"}, true, {}, 1},
        {"two long ones", 2, {"ABC\nDEF\nG\n"}, false, {"G"}, 2},
    };
    for (const Case& c : cases) {
        kvxsim::MessageFramer framer(c.max);
        std::vector<std::string> messages;
        int overflows = 0;
        // Returning true lets the framer go on to the next message. The text is copied because a
        // view does not own it.
        auto onMessage = [&](std::string_view m) {
            messages.emplace_back(m);
            return true;
        };
        auto onOverflow = [&] { ++overflows; };
        for (const std::string& chunk : c.chunks)
            EXPECT_TRUE(framer.Feed(chunk, onMessage, onOverflow)) << c.name;
        // END closes a pending message as a line feed would. After "*IDN?\n" nothing is pending,
        // so no empty message may appear.
        if (c.endAfter) {
            EXPECT_TRUE(framer.End(onMessage)) << c.name;
        }
        EXPECT_EQ(messages, c.messages) << c.name;
        EXPECT_EQ(overflows, c.overflows) << c.name;
    }
}

TEST(MessageFramer, StopsWhenTheHandlerSaysSoAndClearForgets) {
    kvxsim::MessageFramer framer(64);
    std::vector<std::string> messages;
    auto stopAfterFirst = [&](std::string_view m) {
        messages.emplace_back(m);
        return false;
    };
    // "B" is already in the chunk when the handler refuses, so the false result and the lone "A"
    // show that the rest is not delivered.
    EXPECT_FALSE(framer.Feed("A\nB\n", stopAfterFirst, [] {}));
    EXPECT_EQ(messages, std::vector<std::string>{"A"});
    // Leaves an unfinished message behind. If Clear kept it, the next line feed would deliver
    // "HALFC" instead of "C".
    framer.Feed("HALF", stopAfterFirst, [] {});
    framer.Clear();
    messages.clear();
    framer.Feed(
        "C\n",
        [&](std::string_view m) {
            messages.emplace_back(m);
            return true;
        },
        [] {});
    EXPECT_EQ(messages, std::vector<std::string>{"C"});
}

} // namespace
