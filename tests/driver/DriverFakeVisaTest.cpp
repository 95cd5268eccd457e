// The driver over a scripted VISA library: the exact messages it writes, how
// strictly it reads replies, and what it makes of replies and failures that
// no real instrument gives on demand.
#include "DriverApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

struct FakeVisa {
    void (*Reset)() = nullptr;
    void (*PushReply)(const char*) = nullptr;
    int (*PendingReplies)() = nullptr;
    int (*WrittenCount)() = nullptr;
    const char* (*Written)(int) = nullptr;
    int (*Calls)(const char*) = nullptr;
    void (*Fail)(const char*, int, ViStatus, int) = nullptr;
    ViAttrState (*Attribute)(ViSession, ViAttr) = nullptr;
    int (*Closed)(ViSession) = nullptr;
    void (*SetStatusByte)(ViUInt16) = nullptr;
    ViSession (*LastOpened)() = nullptr;
    void (*Throw)(const char*, int) = nullptr;
    void (*Stream)(int) = nullptr;

    std::vector<std::string> AllWritten() const {
        std::vector<std::string> all;
        for (int i = 0; i < WrittenCount(); ++i)
            all.emplace_back(Written(i));
        return all;
    }
};

template <typename F> void Bind(void* handle, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (slot == nullptr)
        throw std::runtime_error(std::string("fake VISA lacks ") + name);
}

// The reply to a fence of `units` "*OPC?" queries.
std::string FenceReply(int units) {
    std::string reply = "1";
    for (int i = 1; i < units; ++i)
        reply += ";1";
    return reply + "\n";
}

const char* kSocket = "TCPIP0::127.0.0.1::5025::SOCKET";
const char* kInstr = "TCPIP0::127.0.0.1::inst0::INSTR";

class DriverFakeVisaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("KVX7720_VISA_LIBRARY", FAKEVISA_PATH, 1);
        void* handle = dlopen(FAKEVISA_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        Bind(handle, "fake_Reset", fake.Reset);
        Bind(handle, "fake_PushReply", fake.PushReply);
        Bind(handle, "fake_PendingReplies", fake.PendingReplies);
        Bind(handle, "fake_WrittenCount", fake.WrittenCount);
        Bind(handle, "fake_Written", fake.Written);
        Bind(handle, "fake_Calls", fake.Calls);
        Bind(handle, "fake_Fail", fake.Fail);
        Bind(handle, "fake_Attribute", fake.Attribute);
        Bind(handle, "fake_Closed", fake.Closed);
        Bind(handle, "fake_SetStatusByte", fake.SetStatusByte);
        Bind(handle, "fake_LastOpened", fake.LastOpened);
        Bind(handle, "fake_Throw", fake.Throw);
        Bind(handle, "fake_Stream", fake.Stream);
    }

    void SetUp() override {
        fake.Reset();
        ASSERT_EQ(d.kvx7720_init(const_cast<char*>(kSocket), 0, 0, &vi), VI_SUCCESS);
        fake.Reset(); // the test sees only its own traffic
    }
    void TearDown() override { d.kvx7720_close(vi); }

    static inline FakeVisa fake;
    const DriverApi& d = DriverApi::Get();
    ViSession vi = VI_NULL;
};

TEST_F(DriverFakeVisaTest, InitChecksIdentityResetsAndSetsUpTheSession) {
    struct Case {
        const char* resource;
        ViBoolean idQuery, reset;
        std::vector<const char*> replies;
        ViStatus status;
        std::vector<std::string> written;
    } cases[] = {
        {kSocket, 0, 0, {}, VI_SUCCESS, {}},
        {kInstr, 1, 0, {"ZORVANTIX,Q7720,0,A.01.00\n"}, VI_SUCCESS, {"*IDN?\n"}},
        {kSocket, 0, 1, {"1\n"}, VI_SUCCESS, {"*RST;*CLS;*OPC?\n"}},
        {kSocket, 1, 1, {"ZORVANTIX,Q7720\n", "1\n"}, VI_SUCCESS, {"*IDN?\n", "*RST;*CLS;*OPC?\n"}},
        // Another maker's instrument, and a silent one, are closed again.
        {kSocket, 1, 1, {"ZORVANTIX,Q7721,0,A\n"}, KVX7720_ERROR_FAIL_ID_QUERY, {"*IDN?\n"}},
        {kSocket, 1, 0, {}, VI_ERROR_TMO, {"*IDN?\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " id " + std::to_string(c.idQuery) + " reset " +
                     std::to_string(c.reset) + " replies " + std::to_string(c.replies.size()));
        fake.Reset();
        for (const char* r : c.replies)
            fake.PushReply(r);
        ViSession s = 12345;
        EXPECT_EQ(d.kvx7720_init(const_cast<char*>(c.resource), c.idQuery, c.reset, &s), c.status);
        EXPECT_EQ(fake.AllWritten(), c.written);
        if (c.status != VI_SUCCESS) {
            EXPECT_EQ(s, ViSession(VI_NULL));
            EXPECT_EQ(fake.Closed(fake.LastOpened()), 1);
            continue;
        }
        EXPECT_EQ(s, fake.LastOpened()); // the VISA session itself
        EXPECT_GT(fake.Attribute(s, VI_ATTR_TMO_VALUE), 0u);
        bool socket = std::strstr(c.resource, "SOCKET") != nullptr;
        EXPECT_EQ(fake.Attribute(s, VI_ATTR_TERMCHAR_EN), socket ? 1u : ~ViAttrState(0));
        if (socket) {
            EXPECT_EQ(fake.Attribute(s, VI_ATTR_TERMCHAR), ViAttrState('\n'));
        }
        EXPECT_EQ(d.kvx7720_close(s), VI_SUCCESS);
        EXPECT_EQ(fake.Closed(s), 1);
    }
}

TEST_F(DriverFakeVisaTest, CommandsAreTextBlankParameterLineFeed) {
    auto sent = [&](ViStatus status) {
        EXPECT_EQ(status, VI_SUCCESS);
        std::vector<std::string> w = fake.AllWritten();
        fake.Reset();
        return w.size() == 1 ? w[0] : "<" + std::to_string(w.size()) + " messages>";
    };
    auto real = [&](const char* command, double value) {
        return sent(d.kvx7720_cmdReal(vi, const_cast<char*>(command), value, 1));
    };
    auto integer = [&](const char* command, ViInt32 value) {
        return sent(d.kvx7720_cmdInt(vi, const_cast<char*>(command), value, 1));
    };
    auto text = [&](const char* command, const char* value) {
        return sent(
            d.kvx7720_cmdString(vi, const_cast<char*>(command), const_cast<char*>(value), 1));
    };
    // Reals in the shortest text that reads back as the same double.
    EXPECT_EQ(real("SOUR:FREQ ", 1234567.891), "SOUR:FREQ 1234567.891\n");
    EXPECT_EQ(real("VOLT", 0.1 + 0.2), "VOLT 0.30000000000000004\n");
    EXPECT_EQ(real("VOLT:OFFSET", -0.0015), "VOLT:OFFSET -0.0015\n");
    EXPECT_EQ(real("SOUR:SWE:TIME", 1e-300), "SOUR:SWE:TIME 1e-300\n");
    EXPECT_EQ(real("SOUR:FREQ:STAR", 2e10), "SOUR:FREQ:STAR 2e+10\n");
    EXPECT_EQ(real("VOLT", 1.0 / 0.0), "VOLT 9.9E37\n");
    EXPECT_EQ(integer("OUTP2:ATT ", 20), "OUTP2:ATT 20\n");
    EXPECT_EQ(integer("SOUR:AM:STAT", -2147483647 - 1), "SOUR:AM:STAT -2147483648\n");
    EXPECT_EQ(text("SOUR:FUNC ", "USER"), "SOUR:FUNC USER\n");
    EXPECT_EQ(text("SOUR:RAMP:POL", "INV"), "SOUR:RAMP:POL INV\n");
    EXPECT_EQ(text("SOUR:LIST:SEGM:VOLT ", "0.100000,-0.250000"),
              "SOUR:LIST:SEGM:VOLT 0.100000,-0.250000\n");
    EXPECT_EQ(sent(d.kvx7720_cmd(vi, const_cast<char*>("ARM:SWE:COUN INF"))), "ARM:SWE:COUN INF\n");

    // A parameter with a line feed would smuggle in a second command.
    EXPECT_EQ(
        d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:FUNC "), const_cast<char*>("SIN\n*RST"), 1),
        KVX7720_ERROR_PARAMETER3);
    EXPECT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:FUNC "), nullptr, 1),
              KVX7720_ERROR_PARAMETER3);
    EXPECT_EQ(d.kvx7720_cmd(vi, nullptr), KVX7720_ERROR_PARAMETER2);
    EXPECT_EQ(fake.WrittenCount(), 0);
}

TEST_F(DriverFakeVisaTest, NumericRepliesAreParsedStrictly) {
    const ViStatus ok = VI_SUCCESS, bad = KVX7720_ERROR_INV_RESPONSE;
    struct Case {
        const char* reply;
        ViStatus int16, int32, real32, real64;
        double value; // of the successful ones
        bool number;  // a number, if not of every type's range: no fence after it
    } cases[] = {
        {"+5\n", ok, ok, ok, ok, 5, true},
        {"-32768\n", ok, ok, ok, ok, -32768, true},
        {"32768\n", bad, ok, ok, ok, 32768, true},
        {"-2147483649\n", bad, bad, ok, ok, -2147483649.0, true},
        {"+5.00000000E+001\n", ok, ok, ok, ok, 50, true},
        {"2.5\n", bad, bad, ok, ok, 2.5, true},
        {"+9.90000000E+037\n", bad, bad, ok, ok, 9.9e37, true},
        {"1e39\n", bad, bad, bad, ok, 1e39, true},
        {"1e400\n", bad, bad, bad, bad, 0, false},
        {"abc\n", bad, bad, bad, bad, 0, false},
        {"\n", bad, bad, bad, bad, 0, false},
        {"5 6\n", bad, bad, bad, bad, 0, false},
        {"1,2\n", bad, bad, bad, bad, 0, false},
        {"0x10\n", bad, bad, bad, bad, 0, false},
        {"nan\n", bad, bad, bad, bad, 0, false},
        {"+-5\n", bad, bad, bad, bad, 0, false},
        {"5.\n", ok, ok, ok, ok, 5, true},
    };
    int fences = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const ViInt16 untouched = 77;
        ViInt16 i16 = untouched;
        ViInt32 i32 = untouched;
        ViReal32 r32 = untouched;
        ViReal64 r64 = untouched;
        char query[] = "SOUR:FREQ? ";
        // A reply that is no number puts the session out of step: each query
        // after it sends the fence first.
        std::vector<std::string> written;
        auto next = [&](int call) {
            if (call > 0 && !c.number) {
                const int units = 3 + fences++ % 5;
                fake.PushReply(FenceReply(units).c_str());
                std::string fence = "*OPC?";
                for (int i = 1; i < units; ++i)
                    fence += ";*OPC?";
                written.push_back(fence + "\n");
            }
            fake.PushReply(c.reply);
            written.push_back("SOUR:FREQ?\n");
        };
        next(0);
        EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, query, &i16), c.int16);
        next(1);
        EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, query, &i32), c.int32);
        next(2);
        EXPECT_EQ(d.kvx7720_cmdReal32_Q(vi, query, &r32), c.real32);
        next(3);
        EXPECT_EQ(d.kvx7720_cmdReal64_Q(vi, query, &r64), c.real64);
        // A failed parse never writes a made-up value.
        EXPECT_EQ(i16, c.int16 == ok ? ViInt16(c.value) : untouched);
        EXPECT_EQ(i32, c.int32 == ok ? ViInt32(c.value) : untouched);
        EXPECT_EQ(r32, c.real32 == ok ? ViReal32(c.value) : untouched);
        EXPECT_EQ(r64, c.real64 == ok ? c.value : untouched);
        EXPECT_EQ(fake.AllWritten(), written);
        fake.Reset();
        if (!c.number) {
            // The last one's fence goes with the next row's first query.
            const int units = 3 + fences++ % 5;
            ViBoolean complete = VI_FALSE;
            fake.PushReply(FenceReply(units).c_str());
            fake.PushReply("1\n");
            EXPECT_EQ(d.kvx7720_opc_Q(vi, &complete), VI_SUCCESS);
            fake.Reset();
        }
    }
}

TEST_F(DriverFakeVisaTest, ErrorDetectionRidesInTheSameMessage) {
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    struct Case {
        const char* esrReply;
        ViStatus status;
    } cases[] = {
        {"+0\n", VI_SUCCESS},
        {"+1\n", VI_SUCCESS},   // operation complete only
        {"+128\n", VI_SUCCESS}, // power on
        {"+4\n", KVX7720_INSTR_ERROR_DETECTED},
        {"+8\n", KVX7720_INSTR_ERROR_DETECTED},
        {"+16\n", KVX7720_INSTR_ERROR_DETECTED},
        {"+32\n", KVX7720_INSTR_ERROR_DETECTED},
        {"+33\n", KVX7720_INSTR_ERROR_DETECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.esrReply);
        fake.Reset();
        fake.PushReply(c.esrReply);
        EXPECT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 1.5, 1), c.status);
        // One message out, one reply in: a single round trip.
        EXPECT_EQ(fake.AllWritten(), std::vector<std::string>{"VOLT 1.5\n*ESR?\n"});
        EXPECT_EQ(fake.Calls("viRead"), 1);
    }

    // A reply that is no register: the next exchange is fenced first.
    fake.Reset();
    fake.PushReply("OK\n");
    EXPECT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 1.5, 1), KVX7720_ERROR_INV_RESPONSE);
    fake.PushReply("1;1;1\n");
    fake.PushReply("0\n");
    EXPECT_EQ(d.kvx7720_cmd(vi, const_cast<char*>("*CLS")), VI_SUCCESS);
    EXPECT_EQ(fake.AllWritten(), (std::vector<std::string>{
                                     "VOLT 1.5\n*ESR?\n", "*OPC?;*OPC?;*OPC?\n", "*CLS\n*ESR?\n"}));

    // Flag 0 skips the detection for that command: nothing is read back.
    fake.Reset();
    EXPECT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("OUTP:IMP "), const_cast<char*>("75"), 0),
              VI_SUCCESS);
    EXPECT_EQ(fake.AllWritten(), std::vector<std::string>{"OUTP:IMP 75\n"});
    EXPECT_EQ(fake.Calls("viRead"), 0);

    // A query's reply is split at its last ";"; the line feed stays with
    // the data. A failing query leaves the caller's text as it was, also
    // when the instrument gave data with an error in the register. A reply
    // that is not the query's own (no data part, more than one message, no
    // register) is refused; so is one that a stray line could have made up,
    // and each of these fences the next exchange.
    struct QueryCase {
        const char* reply;
        ViStatus status;
        const char* text;
        bool fenced;
    } queries[] = {
        {"SIN;+0\n", VI_SUCCESS, "SIN\n", false},
        {"\"A;B\";+0\n", VI_SUCCESS, "\"A;B\"\n", false},
        {"SIN;+32\n", KVX7720_INSTR_ERROR_DETECTED, "before", false},
        {"+36\n", KVX7720_INSTR_ERROR_DETECTED, "before", true},
        {"0\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"+0\r\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"SIN;0\nSIN;0\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"0\nSIN;0\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"SIN;\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"SIN;0;x\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
    };
    int fences = 1;
    for (const QueryCase& q : queries) {
        SCOPED_TRACE(q.reply);
        fake.Reset();
        fake.PushReply(q.reply);
        char text[20] = "before";
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof text, text),
                  q.status);
        EXPECT_STREQ(text, q.text);
        EXPECT_EQ(fake.AllWritten(), std::vector<std::string>{"SOUR:FUNC?;*ESR?\n"});
        // The next query gets its own answer, after the fence when one is due.
        fake.Reset();
        if (q.fenced)
            fake.PushReply(FenceReply(3 + fences++ % 5).c_str());
        fake.PushReply("+1.5E+003;+0\n");
        ViReal64 value = 0;
        EXPECT_EQ(d.kvx7720_cmdReal64_Q(vi, const_cast<char*>("SOUR:FREQ? "), &value), VI_SUCCESS);
        EXPECT_EQ(value, 1500.0);
        EXPECT_EQ(fake.WrittenCount(), q.fenced ? 2 : 1);
        EXPECT_EQ(fake.Written(fake.WrittenCount() - 1), std::string("SOUR:FREQ?;*ESR?\n"));
    }
}

TEST_F(DriverFakeVisaTest, ErrorQueueEntriesAreCodeAndUnquotedMessage) {
    struct Case {
        const char* reply;
        ViStatus status;
        ViInt32 code;
        const char* message;
    } cases[] = {
        {"-113,\"Undefined header\"\n", VI_SUCCESS, -113, "Undefined header"},
        {"+0,\"No error\"\n", VI_SUCCESS, 0, "No error"},
        {"-222,\"Data out of range;\"\"VOLT\"\"\"\n", VI_SUCCESS, -222,
         "Data out of range;\"VOLT\""},
        {"-350,\"Queue overflow\n", KVX7720_ERROR_INV_RESPONSE, 99, "before"},
        {"no error\n", KVX7720_ERROR_INV_RESPONSE, 99, "before"},
    };
    // A reply that is no error queue entry fences the next exchange.
    int fences = 0;
    bool fenced = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        fake.Reset();
        if (fenced)
            fake.PushReply(FenceReply(3 + fences++).c_str());
        fake.PushReply(c.reply);
        ViInt32 code = 99;
        char message[256] = "before";
        EXPECT_EQ(d.kvx7720_error_query(vi, &code, message), c.status);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(message, c.message);
        EXPECT_EQ(fake.WrittenCount(), fenced ? 2 : 1);
        EXPECT_EQ(fake.Written(fake.WrittenCount() - 1), std::string("SYST:ERR?\n"));
        fenced = c.status != VI_SUCCESS;
    }
    // A message longer than the 256-character buffer is cut and terminated.
    std::string longReply = "-100,\"" + std::string(400, 'x') + "\"\n";
    fake.PushReply(FenceReply(3 + fences++).c_str());
    fake.PushReply(longReply.c_str());
    ViInt32 code = 0;
    char message[257];
    message[256] = '#';
    EXPECT_EQ(d.kvx7720_error_query(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(std::strlen(message), 255u);
    EXPECT_EQ(message[256], '#');
}

TEST_F(DriverFakeVisaTest, StringRepliesStayInTheBufferAndTheRestIsDrained) {
    struct Case {
        std::string reply;
        ViInt32 size;
        ViStatus status;
        std::string text;
    } cases[] = {
        {"SIN\n", 20, VI_SUCCESS, "SIN\n"},
        {"ABCDEFGHIJ\n", 8, KVX7720_WARN_REPLY_TRUNCATED, "ABCDEFG"},
        {"ABCDEF\n", 8, VI_SUCCESS, "ABCDEF\n"},
        {"X\n", 1, KVX7720_WARN_REPLY_TRUNCATED, ""},
        // Longer than one VISA read: read to its end all the same.
        {std::string(10000, 'S') + "\n", 1024, KVX7720_WARN_REPLY_TRUNCATED,
         std::string(1023, 'S')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reply.size()) + " into " + std::to_string(c.size));
        fake.Reset();
        fake.PushReply(c.reply.c_str());
        fake.PushReply("NEXT\n");
        std::vector<char> buffer(c.size + 16, '#');
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:LIST:SEGM:CAT? "), c.size,
                                        buffer.data()),
                  c.status);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        EXPECT_EQ(buffer[c.size], '#'); // nothing written past the buffer
        char next[20] = "";
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof next, next),
                  VI_SUCCESS);
        EXPECT_STREQ(next, "NEXT\n");
    }
    char buffer[4] = "abc";
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), 0, buffer),
              KVX7720_ERROR_PARAMETER3);
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), 4, nullptr),
              KVX7720_ERROR_PARAMETER4);
}

TEST_F(DriverFakeVisaTest, LateReplyAfterTimeOutIsNeverTakenForALaterAnswer) {
    ViInt32 value = 0;
    EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, const_cast<char*>("OUTP:STAT?"), &value), VI_ERROR_TMO);
    // The instrument stays silent: the fence times out as well.
    EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, const_cast<char*>("OUTP:STAT?"), &value), VI_ERROR_TMO);
    // Then the late replies arrive, looking like an answer ("1") or like
    // the first fence's reply; only the whole second fence resynchronises.
    for (const char* late : {"1\n", "1;1\n", "1;+0\n", "1;1;1\n", "1;1;1;1;1\n"})
        fake.PushReply(late);
    fake.PushReply("1;1;1;1\n");
    fake.PushReply("42\n");
    EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, const_cast<char*>("OUTP:AMPL?"), &value), VI_SUCCESS);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(fake.AllWritten(),
              (std::vector<std::string>{"OUTP:STAT?\n", "*OPC?;*OPC?;*OPC?\n",
                                        "*OPC?;*OPC?;*OPC?;*OPC?\n", "OUTP:AMPL?\n"}));
    // Back in step: no further fence.
    fake.PushReply("43\n");
    EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, const_cast<char*>("OUTP:AMPL?"), &value), VI_SUCCESS);
    EXPECT_EQ(value, 43);
    EXPECT_EQ(fake.WrittenCount(), 5);
}

TEST_F(DriverFakeVisaTest, LostConnectionFailsEveryLaterCallAtOnce) {
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    fake.Fail("viRead", 1, VI_ERROR_CONN_LOST, 1);
    EXPECT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 1.0, 1), VI_ERROR_CONN_LOST);
    int writes = fake.Calls("viWrite"), reads = fake.Calls("viRead");

    ViInt16 i16 = 0;
    ViReal64 r64 = 0;
    ViBoolean done = 0;
    ViInt32 code = 0;
    char text[256];
    EXPECT_EQ(d.kvx7720_cmd(vi, const_cast<char*>("*CLS")), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_cmdInt(vi, const_cast<char*>("OUTP:STAT "), 1, 0), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP:STAT?"), &i16), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_cmdReal64_Q(vi, const_cast<char*>("VOLT?"), &r64), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_opc_Q(vi, &done), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_readStatusByte_Q(vi, &i16), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_error_query(vi, &code, text), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_reset(vi), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_timeOut(vi, 1000), VI_ERROR_CONN_LOST);
    EXPECT_EQ(fake.Calls("viWrite"), writes);
    EXPECT_EQ(fake.Calls("viRead"), reads);
    // Describing the status and closing still work.
    EXPECT_EQ(d.kvx7720_error_message(vi, VI_ERROR_CONN_LOST, text), VI_SUCCESS);
    EXPECT_EQ(d.kvx7720_close(vi), VI_SUCCESS);
    EXPECT_EQ(fake.Closed(vi), 1);
    EXPECT_EQ(d.kvx7720_cmd(vi, const_cast<char*>("*CLS")), VI_ERROR_INV_OBJECT);
    vi = VI_NULL;
}

TEST_F(DriverFakeVisaTest, StatusByteUsesTheOutOfBandReadExceptOnSockets) {
    ViSession instr = VI_NULL;
    ASSERT_EQ(d.kvx7720_init(const_cast<char*>(kInstr), 0, 0, &instr), VI_SUCCESS);
    fake.Reset();
    fake.SetStatusByte(0x44);
    ViInt16 stb = 0;
    EXPECT_EQ(d.kvx7720_readStatusByte_Q(instr, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x44);
    EXPECT_EQ(fake.WrittenCount(), 0);
    // A library without the out-of-band read, and a raw socket, ask *STB?.
    fake.Fail("viReadSTB", 1, VI_ERROR_NSUP_OPER, 0);
    fake.PushReply("+16\n");
    EXPECT_EQ(d.kvx7720_readStatusByte_Q(instr, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 16);
    fake.PushReply("+32\n");
    EXPECT_EQ(d.kvx7720_readStatusByte_Q(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 32);
    EXPECT_EQ(fake.AllWritten(), (std::vector<std::string>{"*STB?\n", "*STB?\n"}));
    EXPECT_EQ(fake.Calls("viReadSTB"), 2);
    d.kvx7720_close(instr);
}

TEST_F(DriverFakeVisaTest, UtilityQueries) {
    fake.PushReply("+0\n");
    fake.PushReply("+5\n");
    fake.PushReply("1\n");
    fake.PushReply("ZORVANTIX,Q7720,0,B.03.04\n");
    fake.PushReply("ZORVANTIX,Q7720\n");
    ViInt16 result = -1;
    char message[256];
    EXPECT_EQ(d.kvx7720_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Self test passed");
    EXPECT_EQ(d.kvx7720_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 5);
    EXPECT_STREQ(message, "Self test failed (result 5)");
    ViBoolean complete = 0;
    EXPECT_EQ(d.kvx7720_opc_Q(vi, &complete), VI_SUCCESS);
    EXPECT_EQ(complete, VI_TRUE);
    char driverRev[256] = "", firmwareRev[256] = "";
    EXPECT_EQ(d.kvx7720_revision_query(vi, driverRev, firmwareRev), VI_SUCCESS);
    EXPECT_STREQ(driverRev, "A.02.01");
    EXPECT_STREQ(firmwareRev, "B.03.04");
    EXPECT_EQ(d.kvx7720_revision_query(vi, driverRev, firmwareRev), KVX7720_ERROR_INV_RESPONSE);
    EXPECT_EQ(fake.AllWritten(),
              (std::vector<std::string>{"*TST?\n", "*TST?\n", "*OPC?\n", "*IDN?\n", "*IDN?\n"}));
}

TEST_F(DriverFakeVisaTest, ErrorMessagesForDriverAndVisaStatuses) {
    struct Case {
        ViStatus status;
        const char* text;
    } cases[] = {
        {VI_SUCCESS, "Success"},
        {KVX7720_INSTR_ERROR_DETECTED, "The instrument reports an error; its error queue holds "
                                       "the details"},
        {KVX7720_ERROR_INV_RESPONSE, "The instrument's reply is not what was asked for"},
        {KVX7720_ERROR_PARAMETER3, "Parameter 3 is invalid"},
        {VI_ERROR_TMO, "fake VISA: timeout"}, // the library's own description
        {VI_ERROR_CONN_LOST, "The connection for the session has been lost"},
        {static_cast<ViStatus>(0xBFFF1234), "Unknown status 0xBFFF1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (ViSession session : {vi, ViSession(VI_NULL)}) {
            char message[256] = "";
            EXPECT_EQ(d.kvx7720_error_message(session, c.status, message), VI_SUCCESS);
            EXPECT_STREQ(message, c.text);
        }
    }
}

TEST_F(DriverFakeVisaTest, AFailedOrOverlongStringQueryNeverCutsSilently) {
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    const std::string names(5000, 'N');
    struct Case {
        std::string reply; // none: the instrument stays silent
        ViStatus status;
        std::string text;
        bool outOfStep; // the next query sends the fence first
    } cases[] = {
        {"", VI_ERROR_TMO, "before", true},
        {"SIN;abc\n", KVX7720_ERROR_INV_RESPONSE, "before", true},
        {"SIN;+16\n", KVX7720_INSTR_ERROR_DETECTED, "before", false},
        // Longer than the buffer: cut, said so, and the register behind the
        // dropped part still counts.
        {names + ";+0\n", KVX7720_WARN_REPLY_TRUNCATED, std::string(1023, 'N'), false},
        {names + ";+16\n", KVX7720_INSTR_ERROR_DETECTED, "before", false},
        // The buffer's edge: the line feed is the character too many.
        {std::string(1022, 'N') + ";+0\n", VI_SUCCESS, std::string(1022, 'N') + "\n", false},
        {std::string(1023, 'N') + ";+0\n", KVX7720_WARN_REPLY_TRUNCATED, std::string(1023, 'N'),
         false},
    };
    int fences = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reply.size()) + " " + c.reply.substr(0, 10));
        fake.Reset();
        if (!c.reply.empty())
            fake.PushReply(c.reply.c_str());
        std::vector<char> buffer(1024 + 16, '#');
        std::strcpy(buffer.data(), "before");
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:LIST:SEGM:CAT?"), 1024,
                                        buffer.data()),
                  c.status);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        EXPECT_EQ(buffer[1024], '#');
        // The session is in step for the next answer.
        fake.Reset();
        if (c.outOfStep)
            fake.PushReply(FenceReply(3 + fences++).c_str());
        fake.PushReply("NEXT;+0\n");
        char next[20] = "";
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof next, next),
                  VI_SUCCESS);
        EXPECT_STREQ(next, "NEXT\n");
        EXPECT_EQ(fake.WrittenCount(), c.outOfStep ? 2 : 1);
    }
}

// An instrument whose reply never ends: a raw socket without a line feed, or
// VXI-11 reads that never carry END. Each call still ends at its time-out,
// keeps no more than its buffer and gives the library back its time-out.
TEST_F(DriverFakeVisaTest, AnEndlessReplyEndsTheCallAtItsTimeOut) {
    struct Case {
        const char* resource;
        ViBoolean detect;
        bool numeric;
    } cases[] = {
        {kSocket, 0, false},
        {kSocket, 1, true},
        {kInstr, 0, true},
        {kInstr, 1, false},
    };
    const ViInt32 timeoutMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + (c.detect ? " checked" : "") +
                     (c.numeric ? " numeric" : " text"));
        fake.Reset();
        ViSession s = VI_NULL;
        ASSERT_EQ(d.kvx7720_init(const_cast<char*>(c.resource), 0, 0, &s), VI_SUCCESS);
        ASSERT_EQ(d.kvx7720_timeOut(s, timeoutMs), VI_SUCCESS);
        ASSERT_EQ(d.kvx7720_errorQueryDetect(s, c.detect), VI_SUCCESS);
        fake.Stream(1);
        char text[1024] = "before";
        ViReal64 value = -1;
        auto start = std::chrono::steady_clock::now();
        auto call = std::async(std::launch::async, [&] {
            return c.numeric ? d.kvx7720_cmdReal64_Q(s, const_cast<char*>("SOUR:FREQ?"), &value)
                             : d.kvx7720_cmdString_Q(s, const_cast<char*>("SOUR:LIST:SEGM:CAT?"),
                                                     sizeof text, text);
        });
        // The watchdog: ending the stream lets a call that missed its
        // deadline end, so that the test reports it instead of hanging.
        bool ended =
            call.wait_for(std::chrono::milliseconds(timeoutMs * 20)) == std::future_status::ready;
        fake.Stream(0);
        ViStatus status = call.get();
        auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
        EXPECT_TRUE(ended) << "still reading after " << timeoutMs * 20 << " ms";
        std::printf("endless reply, %s: returned after %lld ms, time-out %d ms\n", c.resource,
                    static_cast<long long>(tookMs), timeoutMs);
        EXPECT_EQ(status, VI_ERROR_TMO);
        EXPECT_STREQ(text, "before");
        EXPECT_EQ(value, -1);
        // The library's time-out is the session's again.
        EXPECT_EQ(fake.Attribute(s, VI_ATTR_TMO_VALUE), ViAttrState(timeoutMs));
        EXPECT_EQ(d.kvx7720_close(s), VI_SUCCESS);
    }
    // A time-out of 0 still takes a reply that is already there.
    fake.Reset();
    ASSERT_EQ(d.kvx7720_timeOut(vi, 0), VI_SUCCESS);
    fake.PushReply("SIN\n");
    char text[20] = "";
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof text, text),
              VI_SUCCESS);
    EXPECT_STREQ(text, "SIN\n");
}

// After a time-out the next exchange clears the device first over VXI-11
// only (the late reply would otherwise meet the fence as an interrupted
// query); the clear counts against the call's time-out like any transfer.
TEST_F(DriverFakeVisaTest, OverVxi11ATimeOutIsFollowedByADeviceClearBeforeTheFence) {
    struct Case {
        const char* resource;
        int clears;
    } cases[] = {
        {kInstr, 1},
        {"tcpip::10.0.0.5::inst0::instr", 1},
        {kSocket, 0},
        {"TCPIP0::10.0.0.5::hislip0::INSTR", 0},
        {"GPIB0::5::INSTR", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        fake.Reset();
        ViSession s = VI_NULL;
        ASSERT_EQ(d.kvx7720_init(const_cast<char*>(c.resource), 0, 0, &s), VI_SUCCESS);
        ViInt32 value = 0;
        EXPECT_EQ(d.kvx7720_cmdInt32_Q(s, const_cast<char*>("OUTP:STAT?"), &value), VI_ERROR_TMO);
        EXPECT_EQ(fake.Calls("viClear"), 0);
        // A clear that times out fails the call and is tried again.
        if (c.clears > 0) {
            fake.Fail("viClear", 1, VI_ERROR_TMO, 0);
            EXPECT_EQ(d.kvx7720_cmdInt32_Q(s, const_cast<char*>("OUTP:STAT?"), &value),
                      VI_ERROR_TMO);
            EXPECT_EQ(fake.Calls("viClear"), 1);
            EXPECT_EQ(fake.WrittenCount(), 1);
        }
        fake.PushReply("1;1;1\n");
        fake.PushReply("1\n");
        EXPECT_EQ(d.kvx7720_cmdInt32_Q(s, const_cast<char*>("OUTP:STAT?"), &value), VI_SUCCESS);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(fake.Calls("viClear"), c.clears * 2);
        EXPECT_EQ(fake.AllWritten(), (std::vector<std::string>{
                                         "OUTP:STAT?\n", "*OPC?;*OPC?;*OPC?\n", "OUTP:STAT?\n"}));
        EXPECT_EQ(d.kvx7720_close(s), VI_SUCCESS);
    }
}

// What the C++ inside throws (out of memory above all) leaves each exported
// function as a VISA status, and the session usable.
TEST_F(DriverFakeVisaTest, ExceptionsInsideBecomeVisaStatuses) {
    const int kBadAlloc = 1, kOther = 2;
    char text[256] = "before";
    struct Case {
        const char* function;
        int kind;
        std::function<ViStatus(ViSession)> call;
        ViStatus status;
        bool fenced; // the exchange broke off: the next one is fenced
    } cases[] = {
        {"viWrite", kBadAlloc,
         [&](ViSession s) { return d.kvx7720_cmd(s, const_cast<char*>("*CLS")); }, VI_ERROR_ALLOC,
         true},
        {"viRead", kOther,
         [&](ViSession s) {
             return d.kvx7720_cmdString_Q(s, const_cast<char*>("SOUR:FUNC?"), sizeof text, text);
         },
         VI_ERROR_SYSTEM_ERROR, true},
        {"viRead", kBadAlloc,
         [&](ViSession s) {
             ViInt16 v = 0;
             return d.kvx7720_self_test(s, &v, text);
         },
         VI_ERROR_ALLOC, true},
        {"viSetAttribute", kBadAlloc, [&](ViSession s) { return d.kvx7720_timeOut(s, 500); },
         VI_ERROR_ALLOC, false},
        {"viStatusDesc", kOther,
         [&](ViSession s) { return d.kvx7720_error_message(s, VI_ERROR_TMO, text); },
         VI_ERROR_SYSTEM_ERROR, false},
        {"viOpen", kBadAlloc,
         [&](ViSession) {
             ViSession other = 7;
             ViStatus status = d.kvx7720_init(const_cast<char*>(kSocket), 0, 0, &other);
             return other == VI_NULL ? status : VI_SUCCESS;
         },
         VI_ERROR_ALLOC, false},
    };
    int fences = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function + std::string(c.kind == kBadAlloc ? " bad_alloc" : " other"));
        fake.Reset();
        fake.Throw(c.function, c.kind);
        EXPECT_EQ(c.call(vi), c.status);
        EXPECT_STREQ(text, "before");
        // The session still answers; the exchange that broke off is fenced.
        fake.Reset();
        if (c.fenced)
            fake.PushReply(FenceReply(3 + fences++).c_str());
        fake.PushReply("SIN\n");
        char next[20] = "";
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof next, next),
                  VI_SUCCESS);
        EXPECT_STREQ(next, "SIN\n");
    }
    // Closing also survives a library that throws.
    fake.Reset();
    fake.Throw("viClose", kBadAlloc);
    EXPECT_EQ(d.kvx7720_close(vi), VI_ERROR_ALLOC);
    EXPECT_EQ(d.kvx7720_cmd(vi, const_cast<char*>("*CLS")), VI_ERROR_INV_OBJECT);
    vi = VI_NULL;
}

} // namespace
