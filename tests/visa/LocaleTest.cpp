// Resource names, search expressions and the status-byte query of the real
// liblanvisa.so under the locales an operator may run the panel in: German
// (decimal comma) and Turkish (where "i" and "I" are not each other's case).
// Descriptors are ASCII text whose meaning never depends on the locale.

#include "FakeVxi11Server.h"
#include "LoopbackServer.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"
#include "support/TestLocale.h"

#include <string>
#include <vector>

namespace {

class VisaLocale : public VisaTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VisaLocale, DescriptorsInEitherCaseMeanTheSame) {
    TempConfigDir config;
    ScopedEnv env("KVX7720_LAN_RESOURCES",
                  std::string("tcpip0::127.0.0.1::inst0::instr;TCPIP0::127.0.0.1::INST0::INSTR;"
                              "tcpip::10.0.0.1::5025::socket"));
    TestLocale locale(GetParam());
    ASSERT_TRUE(locale.Active()) << locale.Why();

    // Listed once each, in full form, and found by a pattern in lower case.
    std::vector<std::string> found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(visa.findRsrc(rm, "?*instr|tcpip?*SOCKET", &list, &count, desc), VI_SUCCESS);
    found.push_back(desc);
    while (visa.findNext(list, desc) == VI_SUCCESS)
        found.push_back(desc);
    EXPECT_EQ(found, (std::vector<std::string>{"TCPIP0::127.0.0.1::inst0::INSTR",
                                               "TCPIP0::10.0.0.1::5025::SOCKET"}));

    // A SOCKET resource in lower case opens, and its status byte is read.
    LoopbackServer server([](LoopbackServer::Connection& c) {
        while (auto line = c.readLine())
            c.send(*line == "*STB?" ? "72\n" : "?\n");
    });
    ViSession vi = openOk("tcpip0::127.0.0.1::" + std::to_string(server.port()) + "::socket");
    ViUInt16 stb = 0;
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 72);

    // An INSTR resource in lower case links to the device name as written.
    FakeVxi11Server fake;
    ScopedEnv port("KVX7720_PORTMAPPER_PORT", std::to_string(fake.portmapperPort()));
    vi = openOk("tcpip::127.0.0.1::inst0::instr");
    EXPECT_EQ(fake.deviceName(), "inst0");
    char name[256] = {};
    EXPECT_EQ(visa.getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "TCPIP0::127.0.0.1::inst0::INSTR");
}

INSTANTIATE_TEST_SUITE_P(Locales, VisaLocale, ::testing::Values("tr_TR.UTF-8", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

} // namespace
