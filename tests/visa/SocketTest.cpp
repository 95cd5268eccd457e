// TCPIP SOCKET sessions of the real liblanvisa.so against loopback servers
// that behave as instruments do on the wire, including the ways they fail.

#include "LoopbackServer.h"
#include "VisaLibrary.h"

#include <atomic>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Room for a busy machine's scheduling on top of a time-out; far below the
// fixed waits of a transport that ignores the caller's time-out.
constexpr long long kSchedulingSlackMs = 1500;

namespace {

// Answers every line with "<line>=ok\n".
void echoHandler(LoopbackServer::Connection& c) {
    while (auto line = c.readLine())
        c.send(*line + "=ok\n");
}

long long msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Waits (bounded) until flag is set.
void waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag; ++i)
        std::this_thread::sleep_for(10ms);
}

class SocketTest : public VisaTest {};

TEST_F(SocketTest, WriteWithEndAddsOneLineFeedOnlyWhenMissing) {
    std::vector<std::string> lines;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (auto line = c.readLine()) {
            lines.push_back(*line);
            c.send("ok\n");
        }
    });
    ViSession vi = openOk(server.socketResource());
    std::string reply;
    for (const char* message : {"FREQ 1000", "AMPL 2\n", ""}) {
        ASSERT_EQ(visa.puts(vi, message), VI_SUCCESS);
        ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    }
    // Without END the message goes out as it is: two writes make one line.
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "OUTP "), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "ON\n"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    visa.close(vi);
    EXPECT_EQ(lines, (std::vector<std::string>{"FREQ 1000", "AMPL 2", "", "OUTP ON"}));
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces; // sent one after the other, 30 ms apart
};
void PrintTo(const PiecesCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketReplyPieces : public SocketTest, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(SocketReplyPieces, ReplyIsReturnedWhole) {
    const PiecesCase& pc = GetParam();
    std::string whole;
    for (const std::string& p : pc.pieces)
        whole += p;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (auto line = c.readLine()) {
            for (std::size_t i = 0; i < pc.pieces.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(30ms);
                c.send(pc.pieces[i]);
            }
        }
    });
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "DATA?"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(visa.gets(vi, &reply, static_cast<ViUInt32>(whole.size() + 100)), VI_SUCCESS);
    EXPECT_EQ(reply.size(), whole.size());
    EXPECT_TRUE(reply == whole) << "reply differs from what was sent";
}

std::string largeReply() {
    std::string s(1 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>('!' + (i * 7919) % 90); // printable, never a line feed
    return s + "\n";
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketReplyPieces,
                         ::testing::Values(PiecesCase{"ThreePieces", {"+1.2", "3456", "E+03\n"}},
                                           PiecesCase{"LineFeedAlone", {"+1.23456E+03", "\n"}},
                                           PiecesCase{"OneMiB", {largeReply()}},
                                           PiecesCase{"OneMiBInPieces",
                                                      {largeReply().substr(0, 300000),
                                                       largeReply().substr(300000)}}),
                         [](const auto& info) { return std::string(info.param.name); });

// How successive reads split one reply under the termination attributes.
struct TermCase {
    const char* name;
    bool termCharEnabled;
    char termChar;
    bool suppressEnd;
    std::string reply;
    struct Read {
        ViUInt32 count;
        std::string text;
        ViStatus status;
    };
    std::vector<Read> reads;
};
void PrintTo(const TermCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketTermination : public SocketTest, public ::testing::WithParamInterface<TermCase> {};

TEST_P(SocketTermination, ReadsEndWhereTheAttributesSayAndKeepTheRest) {
    const TermCase& tc = GetParam();
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (auto line = c.readLine())
            c.send(tc.reply);
    });
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, tc.termCharEnabled), VI_SUCCESS);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR, static_cast<unsigned char>(tc.termChar)),
              VI_SUCCESS);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_SUPPRESS_END_EN, tc.suppressEnd), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "Q?"), VI_SUCCESS);
    for (const auto& r : tc.reads) {
        std::string text;
        EXPECT_EQ(visa.gets(vi, &text, r.count), r.status) << "reading " << r.text;
        EXPECT_EQ(text, r.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketTermination,
    ::testing::Values(
        TermCase{"LineFeedEndsByDefault",
                 false,
                 '\n',
                 false,
                 "ab\ncd\n",
                 {{100, "ab\n", VI_SUCCESS}, {100, "cd\n", VI_SUCCESS}}},
        TermCase{"TermCharLineFeed",
                 true,
                 '\n',
                 false,
                 "ab\ncd\n",
                 {{100, "ab\n", VI_SUCCESS_TERM_CHAR}, {100, "cd\n", VI_SUCCESS_TERM_CHAR}}},
        TermCase{"OtherTermCharAndLineFeed",
                 true,
                 ';',
                 false,
                 "ab;cd\nef;",
                 {{100, "ab;", VI_SUCCESS_TERM_CHAR},
                  {100, "cd\n", VI_SUCCESS},
                  {100, "ef;", VI_SUCCESS_TERM_CHAR}}},
        TermCase{"CountFillsFirst",
                 false,
                 '\n',
                 false,
                 "abcdef\n",
                 {{3, "abc", VI_SUCCESS_MAX_CNT}, {100, "def\n", VI_SUCCESS}}},
        TermCase{"SuppressedEndReadsThroughLineFeeds",
                 false,
                 '\n',
                 true,
                 "ab\ncd\n",
                 {{4, "ab\nc", VI_SUCCESS_MAX_CNT}, {2, "d\n", VI_SUCCESS_MAX_CNT}}},
        TermCase{"SuppressedEndStillStopsAtTermChar",
                 true,
                 ';',
                 true,
                 "a\nb;c\n",
                 {{100, "a\nb;", VI_SUCCESS_TERM_CHAR}, {2, "c\n", VI_SUCCESS_MAX_CNT}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The time-out ends the wait: never early, and long before a fixed wait of
// its own would. The upper bound leaves room for a loaded machine; how close
// to the time-out a read returns is measured by the round-trip benchmark.
TEST_F(SocketTest, TimeOutEndsTheWait) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        c.readLine(); // takes the query and never answers
        c.peerClosed();
    });
    ViSession vi = openOk(server.socketResource());
    for (ViUInt32 tmo : {150u, 400u}) {
        ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, tmo), VI_SUCCESS);
        ASSERT_EQ(visa.puts(vi, "SLOW?"), VI_SUCCESS);
        std::string reply;
        auto t0 = Clock::now();
        EXPECT_EQ(visa.gets(vi, &reply), VI_ERROR_TMO);
        long long ms = msSince(t0);
        EXPECT_GE(ms, tmo - 1);
        EXPECT_LT(ms, tmo + kSchedulingSlackMs);
        EXPECT_EQ(reply, "");
    }
}

// A stalled instrument takes a query, misses the time-out and answers late.
// The session stays on its connection: the late answer is the next thing
// read, whether or not a new query went out meanwhile (telling the two apart
// is the driver's business), and the answers after it keep their order.
struct LateCase {
    const char* name;
    bool queryAgain; // true: a new query; false: read again for the old one
    std::vector<std::string> expected;
};
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketLateReply : public SocketTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(SocketLateReply, LateReplyComesNextAndTheSessionStaysInStep) {
    std::atomic<bool> resume{false};
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (auto line = c.readLine()) {
            if (*line == "FIRST?") {
                waitFor(resume);
                c.send("late-first\n");
            } else {
                c.send(*line + "=ok\n");
            }
        }
    });
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "FIRST?"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(visa.gets(vi, &reply), VI_ERROR_TMO);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    if (GetParam().queryAgain) {
        ASSERT_EQ(visa.puts(vi, "SECOND?"), VI_SUCCESS);
    }
    resume = true;
    for (const std::string& expected : GetParam().expected) {
        EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
        EXPECT_EQ(reply, expected);
    }
    ASSERT_EQ(visa.puts(vi, "THIRD?"), VI_SUCCESS);
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "THIRD?=ok\n");
    EXPECT_EQ(server.accepted(), 1) << "the session connected again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketLateReply,
    ::testing::Values(LateCase{"NewQuery", true, {"late-first\n", "SECOND?=ok\n"}},
                      LateCase{"ReadAgain", false, {"late-first\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An instrument that takes no second connection (as many take one client
// only) and misses one time-out: the session goes on with it once it answers
// again, after a new query or a viClear alike.
class SocketAfterTimeOut : public SocketTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SocketAfterTimeOut, SessionGoesOnWhenTheInstrumentRefusesNewConnections) {
    const bool clearFirst = GetParam();
    std::atomic<bool> resume{false};
    LoopbackServer server(
        [&](LoopbackServer::Connection& c) {
            while (auto line = c.readLine()) {
                if (*line == "SLOW?")
                    waitFor(resume);
                c.send(*line + "=ok\n");
            }
        },
        LoopbackServer::Accept::OneConnection);
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 150), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "SLOW?"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(visa.gets(vi, &reply), VI_ERROR_TMO);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    if (clearFirst) {
        EXPECT_EQ(visa.clear(vi), VI_SUCCESS);
    }
    EXPECT_EQ(visa.puts(vi, "NEXT?"), VI_SUCCESS);
    resume = true;
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "SLOW?=ok\n");
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "NEXT?=ok\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketAfterTimeOut, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Clear" : "Query"; });

struct CloseCase {
    const char* name;
    std::string lastWords; // what the instrument sends before it closes
};
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketPeerCloses : public SocketTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SocketPeerCloses, EveryLaterCallFailsAtOnce) {
    const std::string lastWords = GetParam().lastWords;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        if (c.readLine()) {
            c.send(lastWords);
            c.close();
        }
    });
    ViSession vi = openOk(server.socketResource());
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "BYE?"), VI_SUCCESS);
    std::string reply;
    auto t0 = Clock::now();
    if (!lastWords.empty()) {
        EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
        EXPECT_EQ(reply, lastWords);
    }
    EXPECT_EQ(visa.gets(vi, &reply), VI_ERROR_CONN_LOST);
    EXPECT_EQ(visa.puts(vi, "MORE?"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(visa.gets(vi, &reply), VI_ERROR_CONN_LOST);
    ViUInt16 stb = 0;
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_ERROR_CONN_LOST);
    EXPECT_EQ(visa.clear(vi), VI_ERROR_CONN_LOST);
    // None of them waited out the 10 s time-out.
    EXPECT_LT(msSince(t0), 5000);
    EXPECT_EQ(visa.close(vi), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketPeerCloses,
                         ::testing::Values(CloseCase{"WithoutReply", ""},
                                           CloseCase{"AfterReply", "last\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write notices an instrument that has hung up, also one that answered a
// query first: the look before a write is left out only just after a read.
class SocketHungUp : public SocketTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SocketHungUp, WriteToAPeerThatHungUpIsConnectionLost) {
    const bool answerFirst = GetParam();
    std::atomic<bool> hungUp{false};
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        if (answerFirst && c.readLine())
            c.send("ok\n");
        c.close();
        hungUp = true;
    });
    ViSession vi = openOk(server.socketResource());
    std::string reply;
    if (answerFirst) {
        ASSERT_EQ(visa.puts(vi, "Q?"), VI_SUCCESS);
        ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    }
    waitFor(hungUp);
    std::this_thread::sleep_for(20ms); // let the FIN cross loopback
    EXPECT_EQ(visa.puts(vi, "*IDN?"), VI_ERROR_CONN_LOST);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketHungUp, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AfterAnswer" : "AtOnce"; });

// What an instrument sends unasked is no answer to the next query: a write
// drops it and counts it, whether it waits in the kernel (lines sent before
// any query) or already in the session (a reply sent twice in one piece), and
// every later query gets its own answer.
struct UnaskedCase {
    const char* name;
    const char* unasked; // sent at once on connecting
    const char* twice;   // the reply to "TWICE?", sent twice in one piece
};
void PrintTo(const UnaskedCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketUnasked : public SocketTest, public ::testing::WithParamInterface<UnaskedCase> {};

TEST_P(SocketUnasked, UnaskedBytesAreDroppedAndCountedAtTheNextWrite) {
    const UnaskedCase& uc = GetParam();
    std::atomic<bool> sent{false};
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        c.send(uc.unasked);
        sent = true;
        while (auto line = c.readLine())
            c.send(*line == "TWICE?" ? std::string(uc.twice) + uc.twice : *line + "=ok\n");
    });
    ViSession vi = openOk(server.socketResource());
    waitFor(sent);
    std::this_thread::sleep_for(20ms);
    std::string reply;
    ASSERT_EQ(visa.puts(vi, "TWICE?"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, uc.twice);
    for (const char* query : {"Q1?", "Q2?"}) {
        ASSERT_EQ(visa.puts(vi, query), VI_SUCCESS);
        EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
        EXPECT_EQ(reply, std::string(query) + "=ok\n");
    }
    ViUInt64 stale = 0;
    ASSERT_EQ(visa.getAttribute(vi, LANVISA_ATTR_STALE_BYTES, &stale), VI_SUCCESS);
    EXPECT_EQ(stale, std::strlen(uc.unasked) + std::strlen(uc.twice));
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketUnasked,
                         ::testing::Values(UnaskedCase{"LinesBeforeAnyQuery", "event 1\nevent 2\n",
                                                       "T=ok\n"},
                                           UnaskedCase{"AStrayNumber", "0\n", "T=ok\n"},
                                           UnaskedCase{"AReplySentTwice", "", "1000;0\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ways of dropping input: bytes left over from a reply are gone, and the
// next query gets its own answer.
struct DiscardCase {
    const char* name;
    ViUInt16 flushMask; // 0: viClear
};
void PrintTo(const DiscardCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketDiscard : public SocketTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(SocketDiscard, LeftoverReplyBytesAreDropped) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        while (auto line = c.readLine())
            c.send(*line == "TWO?" ? "one\ntwo\n" : *line + "=ok\n");
    });
    ViSession vi = openOk(server.socketResource());
    std::string reply;
    ASSERT_EQ(visa.puts(vi, "TWO?"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    ASSERT_EQ(reply, "one\n");
    if (GetParam().flushMask == 0) {
        ASSERT_EQ(visa.clear(vi), VI_SUCCESS);
    } else {
        ASSERT_EQ(visa.flush(vi, GetParam().flushMask), VI_SUCCESS);
    }
    ASSERT_EQ(visa.puts(vi, "NEXT?"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "NEXT?=ok\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketDiscard,
                         ::testing::Values(DiscardCase{"Clear", 0},
                                           DiscardCase{"FlushReadBuffer", VI_READ_BUF_DISCARD},
                                           DiscardCase{"FlushInputBuffer", VI_IO_IN_BUF_DISCARD}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SocketTest, FlushRejectsAnUnknownMask) {
    LoopbackServer server(echoHandler);
    ViSession vi = openOk(server.socketResource());
    EXPECT_EQ(visa.flush(vi, 0), VI_ERROR_INV_MASK);
    EXPECT_EQ(visa.flush(vi, 0x100), VI_ERROR_INV_MASK);
}

TEST_F(SocketTest, ReadStatusByteAsksTheInstrument) {
    std::string stbReply = "72\n";
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (auto line = c.readLine())
            c.send(*line == "*STB?" ? stbReply : "?\n");
    });
    ViSession vi = openOk(server.socketResource());
    ViUInt16 stb = 0;
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 72);
    stbReply = "busy\n";
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_ERROR_IO);
}

TEST_F(SocketTest, OpenFailsCleanlyWhenNobodyListens) {
    std::uint16_t port;
    {
        LoopbackServer gone(echoHandler);
        port = gone.port();
    }
    ViSession vi = 12345;
    std::string name = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    EXPECT_EQ(visa.open(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
}

} // namespace
