// The real driver over the real liblanvisa.so, against the real simulator
// process on loopback, over SOCKET and over VXI-11.
#include "DriverApi.h"
#include "support/CaseNames.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The parameter of the whole suite: each TEST_P below runs once per value, and Resource() turns
// the value into the address that the driver opens.
enum class Transport { Socket, Vxi11 };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Transport. Without it a failure would show the parameter as a bare value.
void PrintTo(Transport t, std::ostream* os) {
    *os << (t == Transport::Socket ? "Socket" : "Vxi11");
}

// viWrite and viRead of the VISA library the driver uses, as the panel
// calls them on the driver's session.
struct Visa {
    // All three pointers stay null when the library or a symbol cannot be loaded, so a test
    // asserts on them before its first call.
    ViStatus (*viWrite)(ViSession, ViConstBuf, ViUInt32, ViPUInt32) = nullptr;
    ViStatus (*viRead)(ViSession, ViPBuf, ViUInt32, ViPUInt32) = nullptr;
    ViStatus (*viStatusDesc)(ViObject, ViStatus, ViChar[]) = nullptr;
    // The static is filled once, on the first call. The library handle is never closed, which
    // keeps the pointers valid until the process ends.
    static const Visa& Get() {
        static Visa v = [] {
            Visa f;
            // The loader does not load the same file twice. If the driver already holds this
            // library, the handle refers to that copy, and a session opened by the driver is known
            // to the functions fetched here.
            void* h = dlopen((DriverApi::BuildDir() + "/lib/liblanvisa.so").c_str(), RTLD_NOW);
            if (h != nullptr) {
                f.viWrite = reinterpret_cast<decltype(f.viWrite)>(dlsym(h, "viWrite"));
                f.viRead = reinterpret_cast<decltype(f.viRead)>(dlsym(h, "viRead"));
                f.viStatusDesc =
                    reinterpret_cast<decltype(f.viStatusDesc)>(dlsym(h, "viStatusDesc"));
            }
            return f;
        }();
        return v;
    }
};

// Gives each test a simulator process, a log file and a session list of its own, so instrument
// state set by one test cannot reach the next. Open() records the sessions that TearDown() closes.
class DriverSimTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        unsetenv("KVX7720_VISA_LIBRARY"); // the liblanvisa.so next to the driver
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the name, so the file is removed both before and after each of them.
        logPath = ::testing::TempDir() + "kvx7720-driver-sim-" + std::to_string(getpid()) + ".log";
        std::remove(logPath.c_str());
        sim = std::make_unique<kvxtest::SimProcess>();
        // A failed start is fatal here, so GoogleTest skips the test body but still runs
        // TearDown().
        ASSERT_TRUE(sim->Start(DriverApi::BuildDir() + "/bin/kvx7720-sim",
                               kvxtest::OwnPortmapperArgs({"--log", logPath})))
            << sim->Error();
    }
    // The order matters: sessions are closed while the simulator can still answer, then the
    // process goes, then the log it was writing. The close status is ignored because a test may
    // have killed the simulator already.
    void TearDown() override {
        for (ViSession s : sessions)
            d.kvx7720_close(s);
        sim.reset();
        std::remove(logPath.c_str());
    }

    // Built anew from the current simulator at each call, so a test that replaces `sim` gets the
    // new address from its next Open().
    std::string Resource() const {
        return GetParam() == Transport::Socket ? kvxtest::SocketResource(*sim)
                                               : kvxtest::Vxi11Resource(*sim);
    }
    // A function that returns a value cannot use ASSERT, so a failed init is only recorded and the
    // test goes on with whatever handle it got. The local string provides the writable characters
    // that init is given.
    ViSession Open(ViBoolean idQuery = 0, ViBoolean reset = 0) {
        ViSession vi = VI_NULL;
        std::string resource = Resource();
        EXPECT_EQ(d.kvx7720_init(resource.data(), idQuery, reset, &vi), VI_SUCCESS) << resource;
        sessions.push_back(vi);
        return vi;
    }
    // One field of the simulator's own state report, "key=value;...".
    std::string State(ViSession vi, const std::string& key) {
        std::vector<char> text(8192);
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SIM:STATE?"),
                                        static_cast<ViInt32>(text.size()), text.data()),
                  VI_SUCCESS);
        // The added semicolon lets the first field match like the others, and keeps a key from
        // matching the tail of a longer one. For "type=1;outp2att=20\n" and key "outp2att" the
        // match is at 7, the value starts at 7 + 8 + 2 = 17 and ends before the line feed: "20".
        std::string state = ";" + std::string(text.data());
        size_t at = state.find(";" + key + "=");
        // A missing key gives a marker text that equals no expected value, so the comparison in
        // the test fails and names the key.
        if (at == std::string::npos)
            return "<no " + key + ">";
        at += key.size() + 2;
        // If neither a semicolon nor a line feed follows, the length becomes huge and substr cuts
        // it at the end of the text.
        return state.substr(at, state.find_first_of(";\n", at) - at);
    }
    std::vector<std::string> Log() const { return kvxtest::ReadLines(logPath); }
    // The program messages received since the log had `from` lines.
    std::vector<std::string> LogSince(size_t from) const {
        // The start is limited to the number of lines present: with 3 lines and `from` 5 the
        // result is empty instead of an iterator past the end.
        std::vector<std::string> all = Log();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                        all.end());
    }

    const DriverApi& d = DriverApi::Get();
    std::unique_ptr<kvxtest::SimProcess> sim;
    std::string logPath;
    std::vector<ViSession> sessions;
};

// One session sets the waveform and a second one is opened with each mix of flags. The waveform
// belongs to the instrument and not to the session, so the second session can tell whether its
// init reset it.
TEST_P(DriverSimTest, InitChecksIdentityResetsAndGivesAVisaSession) {
    ViSession setter = Open();
    // Checked, its commands are done when they return.
    ASSERT_EQ(d.kvx7720_errorQueryDetect(setter, 1), VI_SUCCESS);
    struct Case {
        ViBoolean idQuery, reset;
        // The exact messages init may send, in order. With both flags off the list is empty:
        // opening a session must send no program message at all.
        std::vector<std::string> messages;
        const char* function; // after init, the square wave set before survives unless reset
    } cases[] = {
        {0, 0, {}, "SQU"},
        {1, 0, {"*IDN?"}, "SQU"},
        {0, 1, {"*RST;*CLS;*OPC?"}, "SIN"},
        {1, 1, {"*IDN?", "*RST;*CLS;*OPC?"}, "SIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.idQuery) + " reset " + std::to_string(c.reset));
        // Set again for each case, because a case with reset leaves the sine behind.
        ASSERT_EQ(d.kvx7720_cmdString(setter, const_cast<char*>("SOUR:FUNC "),
                                      const_cast<char*>("SQU"), 1),
                  VI_SUCCESS);
        // Counted after the checked set has returned, so that its own messages fall before `from`.
        size_t from = Log().size();
        ViSession vi = Open(c.idQuery, c.reset);
        // Compared before State() is called, since that sends a query of its own.
        EXPECT_EQ(LogSince(from), c.messages);
        EXPECT_EQ(State(vi, "function"), c.function);

        // The session is VISA's own: the panel writes and reads on it.
        const Visa& visa = Visa::Get();
        ASSERT_NE(visa.viWrite, nullptr);
        ViUInt32 count = 0;
        // Six bytes: the five characters of the query and the line feed that ends the message.
        ASSERT_EQ(visa.viWrite(vi, reinterpret_cast<const ViByte*>("*OPT?\n"), 6, &count),
                  VI_SUCCESS);
        ViByte reply[100] = {};
        // VISA reports some successful reads with positive codes, for example when a termination
        // character ended the read, so any status from VI_SUCCESS up is accepted.
        EXPECT_GE(visa.viRead(vi, reply, sizeof reply - 1, &count), VI_SUCCESS);
        EXPECT_GT(count, 0u);
    }
}

// With error detection on, VI_SUCCESS also says that the instrument raised no error. The value is
// then read from the simulator's state as text, which shows digits lost on the way that a
// comparison with a tolerance could hide.
TEST_P(DriverSimTest, ParametersReachTheInstrumentExactly) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    struct Case {
        // Some commands here end in a blank and some do not. Both forms must arrive as a valid
        // header and value.
        const char* command;
        double value;
        const char* key;
        const char* state;
    } reals[] = {
        // "%g" would send 1.23457e+06.
        {"SOUR:FREQ ", 1234567.891, "frequency", "1234567.891"},
        {"SOUR:SWE:TIME", 0.0123456789, "sweeptime", "0.0123456789"},
        {"SOUR:FREQ:STAR", 1234.56789, "start", "1234.56789"},
    };
    for (const Case& c : reals) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>(c.command), c.value, 1), VI_SUCCESS);
        EXPECT_EQ(State(vi, c.key), c.state);
    }
    EXPECT_EQ(d.kvx7720_cmdInt(vi, const_cast<char*>("OUTP2:ATT "), 20, 1), VI_SUCCESS);
    EXPECT_EQ(State(vi, "outp2att"), "20");
    EXPECT_EQ(
        d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:RAMP:POL"), const_cast<char*>("INV"), 1),
        VI_SUCCESS);
    EXPECT_EQ(State(vi, "polarity"), "INV");
    EXPECT_EQ(d.kvx7720_cmd(vi, const_cast<char*>("OUTP:STAT 1")), VI_SUCCESS);
    EXPECT_EQ(State(vi, "output"), "1");

    // Replies read strictly: a keyword is no number, and the session goes on.
    ViInt16 i16 = -1;
    ViReal64 r64 = -1;
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("SOUR:RAMP:POL?"), &i16),
              KVX7720_ERROR_INV_RESPONSE);
    EXPECT_EQ(d.kvx7720_cmdReal64_Q(vi, const_cast<char*>("*IDN?"), &r64),
              KVX7720_ERROR_INV_RESPONSE);
    // A refused reply must leave the caller's variable alone, so it still holds the -1 it started
    // with. The same session then answers the next queries properly.
    EXPECT_EQ(i16, -1);
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP2:ATT? "), &i16), VI_SUCCESS);
    EXPECT_EQ(i16, 20);
    EXPECT_EQ(d.kvx7720_cmdReal64_Q(vi, const_cast<char*>("SOUR:FREQ:STAR?"), &r64), VI_SUCCESS);
    EXPECT_NEAR(r64, 1234.56789, 1e-3);
}

TEST_P(DriverSimTest, InstrumentErrorsAreDetectedInOneWriteAndLeftInTheQueue) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    struct Case {
        const char* what;
        // The lambdas below capture nothing and so convert to this plain function pointer. That is
        // why the driver and the session are passed in as arguments.
        ViStatus (*send)(const DriverApi&, ViSession);
        // A set is followed by the register query as a message of its own, while a query carries
        // it in the same message after a semicolon.
        std::vector<std::string> messages;
        ViInt32 code; // queued, 0 for none
    } cases[] = {
        {"accepted",
         [](const DriverApi& d, ViSession vi) {
             return d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 0.5, 1);
         },
         {"VOLT 0.5", "*ESR?"},
         0},
        {"out of range",
         [](const DriverApi& d, ViSession vi) {
             return d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 99, 1);
         },
         {"VOLT 99", "*ESR?"},
         -222},
        // A command error ends the parsing of its message; the register
        // query in the next message still answers.
        {"unknown header",
         [](const DriverApi& d, ViSession vi) {
             return d.kvx7720_cmd(vi, const_cast<char*>("SOUR:BOGUS 1"));
         },
         {"SOUR:BOGUS 1", "*ESR?"},
         -113},
        {"query",
         [](const DriverApi& d, ViSession vi) {
             ViReal64 v = 0;
             return d.kvx7720_cmdReal64_Q(vi, const_cast<char*>("VOLT? MAX"), &v);
         },
         {"VOLT? MAX;*ESR?"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t from = Log().size();
        EXPECT_EQ(c.send(d, vi), c.code == 0 ? VI_SUCCESS : KVX7720_INSTR_ERROR_DETECTED);
        // Read before the error queue is queried, which would add further messages to the log.
        EXPECT_EQ(LogSince(from), c.messages);
        // The queue still holds the error, then reports none.
        ViInt32 code = 12345;
        char message[256] = "";
        ASSERT_EQ(d.kvx7720_error_query(vi, &code, message), VI_SUCCESS);
        EXPECT_EQ(code, c.code) << message;
        if (c.code != 0) {
            EXPECT_NE(message[0], '\0');
            // The text must come without the quotation mark that encloses it in an instrument's
            // error reply.
            EXPECT_NE(message[0], '"');
            // The second read must find nothing: one bad command queues one error, and the next
            // case starts with an empty queue.
            ASSERT_EQ(d.kvx7720_error_query(vi, &code, message), VI_SUCCESS);
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_P(DriverSimTest, LongReplyIsCutToTheBufferAndDrained) {
    ViSession vi = Open();
    for (ViBoolean detect : {0, 1}) {
        SCOPED_TRACE(detect ? "with error detection" : "plain");
        ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, detect), VI_SUCCESS);
        // Room for nine characters and the closing zero, fewer than the identity has, so the call
        // must cut the reply and warn.
        char identity[10];
        EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("*IDN?"), sizeof identity, identity),
                  KVX7720_WARN_REPLY_TRUNCATED);
        EXPECT_STREQ(identity, "ZORVANTIX");
        // If the cut-off rest of the identity were still waiting, this query would receive it in
        // place of "SIN". The line feed of the reply stays in the text.
        char function[20];
        EXPECT_EQ(
            d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof function, function),
            VI_SUCCESS);
        EXPECT_STREQ(function, "SIN\n");
    }
}

// Pausing the simulator before the query makes the time-out certain. The query is then answered
// after Resume(), when the driver has already given up on it.
TEST_P(DriverSimTest, AfterATimeOutTheLateReplyIsNotTakenForTheNextAnswer) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_timeOut(vi, 300), VI_SUCCESS);
    sim->Pause();
    char reply[256] = "";
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("*IDN?"), sizeof reply, reply),
              VI_ERROR_TMO);
    sim->Resume(); // the identity now comes, late
    // A longer time-out for what follows, so that a slow resume is not mistaken for a fault.
    ASSERT_EQ(d.kvx7720_timeOut(vi, 5000), VI_SUCCESS);
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof reply, reply),
              VI_SUCCESS);
    EXPECT_STREQ(reply, "SIN\n");
    ViInt16 state = -1;
    // A second query shows that the session stays in step, and not just for the one call after the
    // time-out.
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP:STAT?"), &state), VI_SUCCESS);
    EXPECT_EQ(state, 0);
}

// The late reply of a query that timed out leaves no trace: the next checked
// set reports no error (over VXI-11 no "Query INTERRUPTED") and takes effect.
TEST_P(DriverSimTest, ACheckedSetAfterATimeOutMeetsNoFalseError) {
    ViSession vi = Open();
    // Detection makes the set below read the event register, where an error caused by the
    // abandoned query would show up.
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    ASSERT_EQ(d.kvx7720_timeOut(vi, 300), VI_SUCCESS);
    sim->Pause();
    char reply[256] = "";
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("*IDN?"), sizeof reply, reply),
              VI_ERROR_TMO);
    sim->Resume();
    ASSERT_EQ(d.kvx7720_timeOut(vi, 5000), VI_SUCCESS);
    EXPECT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:FUNC "), const_cast<char*>("SQU"), 1),
              VI_SUCCESS);
    EXPECT_EQ(State(vi, "function"), "SQU");
    ViInt32 code = -1;
    char message[256] = "";
    EXPECT_EQ(d.kvx7720_error_query(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0) << message;
}

TEST_P(DriverSimTest, LostConnectionFailsEveryLaterCallAtOnce) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    // Made so long that a single call waiting for its time-out would break the limit checked at
    // the end.
    const ViInt32 timeoutMs = 30000;
    ASSERT_EQ(d.kvx7720_timeOut(vi, timeoutMs), VI_SUCCESS);
    sim->Kill();
    auto start = std::chrono::steady_clock::now();
    // The call that discovers the loss may report it with any error code, and VISA errors are
    // negative. From then on the driver must give VI_ERROR_CONN_LOST itself.
    EXPECT_LT(d.kvx7720_cmdReal(vi, const_cast<char*>("VOLT"), 1.0, 1), VI_SUCCESS);
    ViInt16 i16 = 0;
    ViBoolean done = 0;
    char text[256];
    EXPECT_EQ(d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP:STAT?"), &i16), VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:FUNC "), const_cast<char*>("SIN"), 0),
              VI_ERROR_CONN_LOST);
    EXPECT_EQ(d.kvx7720_opc_Q(vi, &done), VI_ERROR_CONN_LOST);
    // One buffer serves for both results, as the call has to fail and neither text is looked at.
    EXPECT_EQ(d.kvx7720_revision_query(vi, text, text), VI_ERROR_CONN_LOST);
    // None of them waited out the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeoutMs / 2));
}

// The two threads ask questions whose answers cannot be confused, "SIN" and 20. A reply handed to
// the wrong thread therefore fails either the comparison or the number parsing.
TEST_P(DriverSimTest, ThreadsSharingASessionEachGetTheirOwnReplies) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    ASSERT_EQ(d.kvx7720_cmdInt(vi, const_cast<char*>("OUTP2:ATT "), 20, 1), VI_SUCCESS);
    // Atomic because both threads count into it. It is checked only after both joins, when the 400
    // queries are done.
    std::atomic<int> wrong{0};
    auto asker = [&](bool function) {
        for (int i = 0; i < 200; ++i) {
            if (function) {
                char reply[20] = "";
                if (d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof reply,
                                          reply) != VI_SUCCESS ||
                    std::string(reply) != "SIN\n")
                    ++wrong;
            } else {
                ViInt16 att = 0;
                if (d.kvx7720_cmdInt16_Q(vi, const_cast<char*>("OUTP2:ATT? "), &att) !=
                        VI_SUCCESS ||
                    att != 20)
                    ++wrong;
            }
        }
    };
    std::thread a(asker, true), b(asker, false);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST_P(DriverSimTest, UtilityFunctions) {
    ViSession vi = Open();
    ViInt16 result = -1;
    char message[256] = "";
    EXPECT_EQ(d.kvx7720_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Self test passed");
    char driverRev[256] = "", firmwareRev[256] = "";
    EXPECT_EQ(d.kvx7720_revision_query(vi, driverRev, firmwareRev), VI_SUCCESS);
    // Both revisions are fixed texts, so this test has to change together with the driver's or the
    // simulator's revision.
    EXPECT_STREQ(driverRev, "A.02.01");
    EXPECT_STREQ(firmwareRev, "A.02.00");
    ViBoolean complete = 0;
    EXPECT_EQ(d.kvx7720_opc_Q(vi, &complete), VI_SUCCESS);
    EXPECT_EQ(complete, VI_TRUE);
    ViInt16 stb = -1;
    EXPECT_EQ(d.kvx7720_readStatusByte_Q(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0);
    // A waveform other than the default, so that the "SIN" found after the reset proves that the
    // reset took effect.
    ASSERT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:FUNC "), const_cast<char*>("TRI"), 0),
              VI_SUCCESS);
    EXPECT_EQ(d.kvx7720_reset(vi), VI_SUCCESS);
    EXPECT_EQ(State(vi, "function"), "SIN");

    // VISA's statuses in VISA's words, the driver's in its own.
    const Visa& visa = Visa::Get();
    ASSERT_NE(visa.viStatusDesc, nullptr);
    for (ViStatus status : {VI_ERROR_TMO, VI_ERROR_CONN_LOST, VI_ERROR_RSRC_NFOUND}) {
        char expected[256] = "";
        // The expected wording is taken from the VISA library itself, so the test holds whatever
        // words the library uses.
        ASSERT_EQ(visa.viStatusDesc(vi, status, expected), VI_SUCCESS);
        EXPECT_EQ(d.kvx7720_error_message(vi, status, message), VI_SUCCESS);
        EXPECT_STREQ(message, expected);
    }
    EXPECT_EQ(d.kvx7720_error_message(vi, KVX7720_INSTR_ERROR_DETECTED, message), VI_SUCCESS);
    EXPECT_STREQ(message, "The instrument reports an error; its error queue holds the details");
}

// The largest segment, 262144 points in the comma format (3.4 MB), goes out
// through cmdString as one message with its register query, is taken whole by
// the simulator under its default bounds, and reads back whole.
TEST_P(DriverSimTest, AFullSegmentGoesOutAsOneMessageAndReadsBackWhole) {
    ViSession vi = Open();
    ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
    ASSERT_EQ(d.kvx7720_timeOut(vi, 20000), VI_SUCCESS);
    ASSERT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:LIST:SEGM:SEL"),
                                  const_cast<char*>("FULL"), 1),
              VI_SUCCESS);
    std::string points = "-0.123456789";
    // Odd points add 4 characters and even ones 13: 12 + 131072 * 4 + 131071 * 13 = 2228223
    // characters, above the bound asserted next. The alternating values also let the read-back
    // show that the order was kept.
    for (int i = 1; i < 262144; ++i)
        points += i % 2 ? ",0.5" : ",-0.123456789";
    ASSERT_GT(points.size(), 2000000u);
    size_t from = Log().size();
    EXPECT_EQ(d.kvx7720_cmdString(vi, const_cast<char*>("SOUR:LIST:SEGM:VOLT"), points.data(), 1),
              VI_SUCCESS);
    std::vector<std::string> sent = LogSince(from);
    ASSERT_EQ(sent.size(), 2u);
    // The command was passed without a trailing blank, so the message must be longer than command
    // and points by exactly the one blank the driver puts between them.
    EXPECT_EQ(sent[0].size(), std::string("SOUR:LIST:SEGM:VOLT ").size() + points.size());
    EXPECT_EQ(sent[1], "*ESR?");
    ViInt32 count = 0;
    EXPECT_EQ(d.kvx7720_cmdInt32_Q(vi, const_cast<char*>("SOUR:LIST:SEGM:VOLT:POIN?"), &count),
              VI_SUCCESS);
    EXPECT_EQ(count, 262144);
    // The read-back: 17 characters a point.
    std::vector<char> back(262144 * 17 + 64);
    EXPECT_EQ(d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:LIST:SEGM:VOLT?"),
                                    static_cast<ViInt32>(back.size()), back.data()),
              VI_SUCCESS);
    // The last point ends in a line feed where the others have a comma, so the length is exactly
    // 17 for each point. Nothing of the register's answer may be left in the text.
    EXPECT_EQ(std::strlen(back.data()), 262144u * 17);
    // 34 characters are the first two points, one of each value sent.
    EXPECT_EQ(std::string(back.data(), 34), "-1.23456789E-001,+5.00000000E-001,");
}

// An instrument that sends one response twice, or one line "0" nobody asked
// for: the checked query that meets it, or the one after, fails once, and
// every other query gets its own answer, never the one before.
TEST_P(DriverSimTest, AReplySentTwiceOrAStrayLineNeverShiftsLaterAnswers) {
    for (const char* fault : {"--duplicate-reply", "--stray-line"}) {
        SCOPED_TRACE(fault);
        // The sessions belong to the simulator about to be replaced, so they are closed while it
        // still runs. The list is then cleared, or TearDown() would close the same handles again.
        for (ViSession s : sessions)
            d.kvx7720_close(s);
        sessions.clear();
        sim = std::make_unique<kvxtest::SimProcess>();
        // Responses 1 and 2 are the two sets' registers; the fault meets the
        // first query.
        ASSERT_TRUE(sim->Start(DriverApi::BuildDir() + "/bin/kvx7720-sim",
                               kvxtest::OwnPortmapperArgs({fault, "3"})))
            << sim->Error();
        // Opened without identity query or reset, whose responses would move the count and let the
        // fault hit something other than the first query.
        ViSession vi = Open();
        ASSERT_EQ(d.kvx7720_errorQueryDetect(vi, 1), VI_SUCCESS);
        ASSERT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>("SOUR:FREQ"), 1000, 1), VI_SUCCESS);
        ASSERT_EQ(d.kvx7720_cmdReal(vi, const_cast<char*>("SOUR:VOLT"), 0.5, 1), VI_SUCCESS);
        // Neighbouring queries expect different values, so an answer that slipped by one place
        // cannot pass for the right one.
        struct Ask {
            const char* query;
            double value;
        } asks[] = {
            {"SOUR:FREQ?", 1000}, {"SOUR:VOLT?", 0.5},  {"SOUR:FREQ? MIN", 0},
            {"SOUR:VOLT?", 0.5},  {"SOUR:FREQ?", 1000}, {"SOUR:VOLT:OFFS?", 0},
            {"SOUR:FREQ?", 1000}, {"SOUR:VOLT?", 0.5},
        };
        int failures = 0;
        for (const Ask& a : asks) {
            SCOPED_TRACE(a.query);
            ViReal64 value = -1;
            ViStatus status = d.kvx7720_cmdReal64_Q(vi, const_cast<char*>(a.query), &value);
            // A failed query is only counted. A successful one must carry its own value, so a
            // wrong number reported as success fails the test at once.
            if (status == VI_SUCCESS)
                EXPECT_DOUBLE_EQ(value, a.value);
            else
                ++failures;
        }
        // Exactly one: none would mean that the fault went unnoticed, and more would mean that the
        // session did not get back in step.
        EXPECT_EQ(failures, 1);
        // The string query's answer is its own too.
        char function[32] = "";
        EXPECT_EQ(
            d.kvx7720_cmdString_Q(vi, const_cast<char*>("SOUR:FUNC?"), sizeof function, function),
            VI_SUCCESS);
        EXPECT_STREQ(function, "SIN\n");
    }
}

// The last argument names the instances, so that a test reads ".../Socket" or ".../Vxi11" instead
// of ending in an index. GoogleTest requires these names to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Transports, DriverSimTest,
                         ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Socket ? "Socket" : "Vxi11";
                         });

} // namespace
