// Attributes, handles, open errors and status texts of the real
// liblanvisa.so, on SOCKET and INSTR sessions.

#include "FakeVxi11Server.h"
#include "LoopbackServer.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the library through its calls and checks the status, the output and the side effects of
// each. Most tests start a loopback server in the process, open a session on it through the
// fixture's manager handle rm, and compare results with a table of cases. This handler answers
// each line with the same text and "=ok" until no more lines come. Output variables often start
// with a value the library should not leave there, so a call that writes nothing is noticed.
void echoHandler(LoopbackServer::Connection& c) {
    while (auto line = c.readLine())
        c.send(*line + "=ok\n");
}

class SessionApiTest : public VisaTest {
protected:
    // GoogleTest builds a new fixture object for each test, so no two tests share this directory
    // object.
    TempConfigDir config_;
};

// Reads an attribute into a buffer pre-filled with 0xAA and tells how many
// bytes were written: each attribute has its natural width.
struct AttrCase {
    // Also becomes the end of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    ViAttr attr;
    // The number of bytes the library may write for this attribute; more would run over a caller's
    // variable of the proper type.
    std::size_t width;
    unsigned long long value;
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// AttrCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const AttrCase& c, std::ostream* os) {
    *os << c.name;
}

class SocketAttributeDefaults : public SessionApiTest,
                                public ::testing::WithParamInterface<AttrCase> {};

TEST_P(SocketAttributeDefaults, HaveTheirNaturalWidthAndDefault) {
    LoopbackServer server(echoHandler);
    // Interface number 3 is what the IntfNum case expects back; a number of 0 could not be told
    // from a default.
    std::string name = "TCPIP3::127.0.0.1::" + std::to_string(server.port()) + "::SOCKET";
    ViSession vi = openOk(name);
    unsigned char buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    ASSERT_EQ(visa.getAttribute(vi, GetParam().attr, buf), VI_SUCCESS);
    std::size_t written = sizeof buf;
    // Walks back over the untouched filler. A two-byte 3 leaves 03 00 AA AA and so on, which gives
    // 2. A value whose last byte is 0xAA would look shorter, and none of the expected values ends
    // that way.
    while (written > 0 && buf[written - 1] == 0xAA)
        --written;
    unsigned long long value = 0;
    // Copies the bytes into the low end of a zeroed integer, which relies on a little-endian
    // machine. If the library wrote fewer bytes than the width, filler would be copied too and the
    // value would not match.
    std::memcpy(&value, buf, GetParam().width);
    EXPECT_LE(written, GetParam().width);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketAttributeDefaults,
    ::testing::Values(AttrCase{"IntfType", VI_ATTR_INTF_TYPE, 2, VI_INTF_TCPIP},
                      AttrCase{"IntfNum", VI_ATTR_INTF_NUM, 2, 3},
                      AttrCase{"Timeout", VI_ATTR_TMO_VALUE, 4, 2000},
                      AttrCase{"TermChar", VI_ATTR_TERMCHAR, 1, '\n'},
                      AttrCase{"TermCharEn", VI_ATTR_TERMCHAR_EN, 2, VI_FALSE},
                      AttrCase{"SendEndEn", VI_ATTR_SEND_END_EN, 2, VI_TRUE},
                      AttrCase{"SuppressEndEn", VI_ATTR_SUPPRESS_END_EN, 2, VI_FALSE},
                      AttrCase{"NoDelay", VI_ATTR_TCPIP_NODELAY, 2, VI_TRUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionApiTest, SettableAttributesRoundTripAndBadOnesAreRefused) {
    LoopbackServer server(echoHandler);
    ViSession vi = openOk(server.socketResource());
    struct Set {
        ViAttr attr;
        ViAttrState value;
        ViStatus status;
    };
    // The order matters, as the reads below expect the last accepted value of each attribute. The
    // refusals differ: a known attribute with a bad value, one that cannot be set, and one this
    // session does not have.
    for (const Set& s :
         {Set{VI_ATTR_TMO_VALUE, 750, VI_SUCCESS},
          Set{VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
          Set{VI_ATTR_TERMCHAR, '\r', VI_SUCCESS},
          Set{VI_ATTR_TERMCHAR, 256, VI_ERROR_NSUP_ATTR_STATE},
          Set{VI_ATTR_TERMCHAR_EN, VI_TRUE, VI_SUCCESS},
          Set{VI_ATTR_SEND_END_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
          Set{VI_ATTR_INTF_TYPE, VI_INTF_GPIB, VI_ERROR_ATTR_READONLY},
          Set{VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
          Set{VI_ATTR_SLOT, 1, VI_ERROR_NSUP_ATTR}, Set{0x3FFF7777, 1, VI_ERROR_NSUP_ATTR}})
        EXPECT_EQ(visa.setAttribute(vi, s.attr, s.value), s.status) << std::hex << s.attr;
    ViUInt32 tmo = 0;
    ViUInt8 term = 0;
    ViBoolean en = VI_FALSE;
    EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, VI_TMO_INFINITE);
    EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_TERMCHAR, &term), VI_SUCCESS);
    // Still the value set before the refused 256, which would have become 0 if it had been cut to
    // one byte and stored.
    EXPECT_EQ(term, '\r');
    EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_TERMCHAR_EN, &en), VI_SUCCESS);
    EXPECT_EQ(en, VI_TRUE);
}

TEST_F(SessionApiTest, ResourceNamesAndVxiAttributesOnBothKinds) {
    LoopbackServer server(echoHandler);
    FakeVxi11Server fake;
    // Must be set before the INSTR name is opened, as it leads the library to the fake server's
    // portmapper.
    ScopedEnv pm("KVX7720_PORTMAPPER_PORT", std::to_string(fake.portmapperPort()));
    std::string port = std::to_string(server.port());
    struct Case {
        std::string open;
        std::string name;
        const char* resourceClass;
    };
    // The name read back is the full form, not the text passed to open: "tcpip" gains board 0 and
    // capitals, and a name with only a host gains inst0 and INSTR.
    for (const Case& c : {Case{"tcpip::127.0.0.1::" + port + "::socket",
                               "TCPIP0::127.0.0.1::" + port + "::SOCKET", "SOCKET"},
                          Case{"TCPIP2::127.0.0.1", "TCPIP2::127.0.0.1::inst0::INSTR", "INSTR"}}) {
        SCOPED_TRACE(c.open);
        ViSession vi = openOk(c.open);
        char text[256] = {};
        EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
        EXPECT_EQ(std::string(text), c.name);
        EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
        EXPECT_STREQ(text, c.resourceClass);
        EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
        EXPECT_STREQ(text, "127.0.0.1");
        ViUInt16 v16 = 0;
        for (ViAttr vxiOnly : {VI_ATTR_SLOT, VI_ATTR_MANF_ID, VI_ATTR_MODEL_CODE})
            EXPECT_EQ(visa.getAttribute(vi, vxiOnly, &v16), VI_ERROR_NSUP_ATTR);
        EXPECT_EQ(visa.close(vi), VI_SUCCESS);
    }
}

TEST_F(SessionApiTest, OpenRejectsBadNamesModesAndHandles) {
    struct Case {
        const char* name;
        ViAccessMode mode;
        ViStatus status;
    };
    // Names that break the grammar, such as port 70000 above 65535 or a SOCKET without a port, are
    // invalid. Well-formed names on GPIB or VXI give "not found" instead. The last case has a good
    // name, so only its access mode can be the reason for the error.
    for (const Case& c :
         {Case{"TCPIP0::127.0.0.1::70000::SOCKET", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"TCPIP0::127.0.0.1::SOCKET", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"TCPIPx::127.0.0.1::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"TCPIP0::::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"TCPIP0::host name::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"TCPIP0::a::b::c::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"hello", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
          Case{"GPIB0::9::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
          Case{"VXI0::3::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
          Case{"TCPIP0::127.0.0.1::5025::SOCKET", 0x10, VI_ERROR_INV_ACC_MODE}}) {
        // A value other than null, to show that a failed open clears the handle.
        ViSession vi = 99;
        EXPECT_EQ(visa.open(rm, c.name, c.mode, 0, &vi), c.status) << c.name;
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL)) << c.name;
    }
    ViSession vi = 99;
    // The name and mode are valid here, so the error has to come from the manager handle.
    EXPECT_EQ(visa.open(rm + 1000, "TCPIP0::127.0.0.1::INSTR", VI_NO_LOCK, 0, &vi),
              VI_ERROR_INV_OBJECT);
}

TEST_F(SessionApiTest, InvalidHandlesAndClosingTheManagerClosesItsSessions) {
    LoopbackServer server([](LoopbackServer::Connection& c) {
        while (auto line = c.readLine())
            c.send("ok\n");
    });
    // A second manager in the same process, to show that closing one leaves the sessions of the
    // other alone.
    ViSession other = VI_NULL;
    ASSERT_EQ(visa.openDefaultRM(&other), VI_SUCCESS);
    EXPECT_NE(other, rm);
    ViSession mine = openOk(server.socketResource());
    ViSession theirs = VI_NULL;
    ASSERT_EQ(visa.open(other, server.socketResource().c_str(), VI_NO_LOCK, 0, &theirs),
              VI_SUCCESS);

    ASSERT_EQ(visa.close(rm), VI_SUCCESS);
    // The handle is dead from here on, so rm does not keep it.
    rm = VI_NULL;
    std::string reply;
    ViUInt16 stb = 0;
    ViUInt32 tmo = 0;
    // One handle was valid until its manager closed, the other is a made-up number. Both must give
    // the same error from each call, including a second close.
    for (ViObject dead : {mine, static_cast<ViObject>(0x7FFFFFF0)}) {
        EXPECT_EQ(visa.puts(dead, "X"), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.gets(dead, &reply), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.readSTB(dead, &stb), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.clear(dead), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.flush(dead, VI_READ_BUF_DISCARD), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.getAttribute(dead, VI_ATTR_TMO_VALUE, &tmo), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.setAttribute(dead, VI_ATTR_TMO_VALUE, 1), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(visa.close(dead), VI_ERROR_INV_OBJECT);
    }
    // Closing the null handle is a warning, unlike closing a dead one.
    EXPECT_EQ(visa.close(VI_NULL), VI_WARN_NULL_OBJECT);
    // The other manager's session lives on (the server serves connections
    // one at a time: the closed session's turn is over).
    EXPECT_EQ(visa.puts(theirs, "Q"), VI_SUCCESS);
    EXPECT_EQ(visa.gets(theirs, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "ok\n");
    // The session theirs is not closed by itself; it goes with its manager.
    EXPECT_EQ(visa.close(other), VI_SUCCESS);
}

TEST_F(SessionApiTest, StatusTextsForEveryStatusTheLibraryGives) {
    for (ViStatus st : {VI_SUCCESS,
                        VI_SUCCESS_TERM_CHAR,
                        VI_SUCCESS_MAX_CNT,
                        VI_WARN_NULL_OBJECT,
                        VI_ERROR_SYSTEM_ERROR,
                        VI_ERROR_INV_OBJECT,
                        VI_ERROR_RSRC_LOCKED,
                        VI_ERROR_INV_EXPR,
                        VI_ERROR_RSRC_NFOUND,
                        VI_ERROR_INV_RSRC_NAME,
                        VI_ERROR_INV_ACC_MODE,
                        VI_ERROR_TMO,
                        VI_ERROR_NSUP_ATTR,
                        VI_ERROR_NSUP_ATTR_STATE,
                        VI_ERROR_ATTR_READONLY,
                        VI_ERROR_ABORT,
                        VI_ERROR_ALLOC,
                        VI_ERROR_INV_MASK,
                        VI_ERROR_IO,
                        VI_ERROR_NSUP_OPER,
                        VI_ERROR_INV_PARAMETER,
                        VI_ERROR_CONN_LOST}) {
        char desc[256];
        // Filled without a terminator, so if the library wrote none, strnlen() would return 256
        // and the upper bound below would fail.
        std::memset(desc, 'x', sizeof desc);
        EXPECT_EQ(visa.statusDesc(rm, st, desc), VI_SUCCESS) << std::hex << st;
        std::size_t len = strnlen(desc, sizeof desc);
        EXPECT_GT(len, 10u);
        EXPECT_LT(len, sizeof desc);
    }
    char desc[256];
    ASSERT_EQ(visa.statusDesc(rm, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_NE(std::string(desc).find("Timeout expired"), std::string::npos) << desc;
    // An unknown status still gives a text, which carries the code in hexadecimal, and the call
    // returns a warning rather than an error.
    EXPECT_EQ(visa.statusDesc(rm, static_cast<ViStatus>(0xBFFF1234), desc), VI_WARN_UNKNOWN_STATUS);
    EXPECT_NE(std::string(desc).find("BFFF1234"), std::string::npos) << desc;
}

TEST_F(SessionApiTest, FailuresPrintNothing) {
    // Anything still buffered from before must go out now, or it would land in the capture file
    // and be counted.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // These copies are the only way back to the real streams. No assertion stands between the
    // redirection and the restoring, where its message would go into the capture file.
    int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDOUT_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    {
        ScopedEnv pm("KVX7720_PORTMAPPER_PORT", std::string("1"));
        LoopbackServer server([](LoopbackServer::Connection& c) { c.close(); });
        ViSession vi = VI_NULL;
        visa.open(rm, "TCPIP0::127.0.0.1::INSTR", VI_NO_LOCK, 0, &vi);
        visa.open(rm, "nonsense", VI_NO_LOCK, 0, &vi);
        // The statuses are not checked, since only the output matters here. The peer closes each
        // connection at once, so these calls run into a lost connection.
        if (visa.open(rm, server.socketResource().c_str(), VI_NO_LOCK, 0, &vi) == VI_SUCCESS) {
            std::string reply;
            visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 100);
            visa.puts(vi, "X");
            visa.gets(vi, &reply);
            visa.puts(vi, "X");
        }
        ViFindList list;
        // An unclosed bracket, to take the path of a bad search expression.
        visa.findRsrc(rm, "[", &list, nullptr, nullptr);
    }
    // Flushed while the descriptors still point to the capture file, so that text held in the
    // stdio buffers is counted too.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    // The duplicated descriptors share one file offset with the capture stream, so any byte
    // written to either of them moves the position away from 0.
    EXPECT_EQ(std::ftell(capture), 0L);
    std::fclose(capture);
}

} // namespace
