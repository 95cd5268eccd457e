// viFindRsrc and viFindNext of the real liblanvisa.so over the operator's
// configuration: the environment variable and the configuration file.

#include "TempConfigDir.h"
#include "VisaLibrary.h"

#include <string>
#include <vector>

namespace {

class FindRsrcTest : public VisaTest {
protected:
    // Every descriptor viFindRsrc/viFindNext give for expr; *status is the
    // status of viFindRsrc.
    std::vector<std::string> find(const char* expr, ViStatus* status = nullptr) {
        std::vector<std::string> found;
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN] = {};
        ViStatus st = visa.findRsrc(rm, expr, &list, &count, desc);
        if (status != nullptr)
            *status = st;
        if (st != VI_SUCCESS)
            return found;
        found.push_back(desc);
        while (visa.findNext(list, desc) == VI_SUCCESS)
            found.push_back(desc);
        EXPECT_EQ(count, found.size()) << expr;
        EXPECT_EQ(visa.findNext(list, desc), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(visa.close(list), VI_SUCCESS);
        return found;
    }

    TempConfigDir config_;
};

const std::vector<std::string> kAll = {
    "TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::192.168.1.20::inst0::INSTR",
    "TCPIP1::gateway.lab::gpib0,9::INSTR", "TCPIP0::10.0.0.7::inst1::INSTR",
    "TCPIP0::10.0.0.8::5025::SOCKET"};

struct PatternCase {
    const char* expr;
    std::vector<std::string> expected;
};
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.expr;
}

class FindRsrcPatterns : public FindRsrcTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(FindRsrcPatterns, ListsTheConfiguredResourcesThatMatch) {
    // Two from the environment (";" and blanks), the rest from the file, in
    // short and full forms, with a duplicate and two that are no LAN resource.
    ScopedEnv env("KVX7720_LAN_RESOURCES",
                  std::string("TCPIP::127.0.0.1::5025::SOCKET; TCPIP0::192.168.1.20::INSTR"));
    config_.writeConfig("# lab instruments\n"
                        "TCPIP1::gateway.lab::gpib0,9::INSTR   # behind the gateway\n"
                        "\n"
                        "  TCPIP0::10.0.0.7::inst1\n"
                        "tcpip0::127.0.0.1::5025::socket\n"
                        "GPIB0::9::INSTR\n"
                        "not a resource\n"
                        "portmapper-port = 1111\n"
                        "TCPIP0::10.0.0.8::5025::SOCKET\n");
    ViStatus st = VI_SUCCESS;
    std::vector<std::string> found = find(GetParam().expr, &st);
    EXPECT_EQ(found, GetParam().expected);
    EXPECT_EQ(st, GetParam().expected.empty() ? VI_ERROR_RSRC_NFOUND : VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindRsrcPatterns,
    ::testing::Values(PatternCase{"?*", kAll}, PatternCase{"TCPIP?*", kAll}, PatternCase{"*", kAll},
                      PatternCase{"?*INSTR", {kAll[1], kAll[2], kAll[3]}},
                      PatternCase{"?*socket", {kAll[0], kAll[4]}},
                      PatternCase{"TCPIP[0-9]::10.0.0.?::?*", {kAll[3], kAll[4]}},
                      PatternCase{"TCPIP[^0]::?*", {kAll[2]}},
                      PatternCase{"?*inst1::INSTR|?*::5025::SOCKET", {kAll[0], kAll[3], kAll[4]}},
                      PatternCase{"TCPIP0::(127|10)?*SOCKET", {kAll[0], kAll[4]}},
                      PatternCase{"TCPIP0::127\\.0\\.0\\.1::5025::SOCKET", {kAll[0]}},
                      PatternCase{"TCPIP0::127.0.0.1", {}}, // the whole descriptor must match
                      PatternCase{"GPIB?*", {}}),
    [](const auto& info) {
        std::string n;
        for (char c : std::string(info.param.expr))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n + "_" + std::to_string(info.index);
    });

TEST_F(FindRsrcTest, HomeConfigIsUsedWithoutXdgConfigHome) {
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", config_.root().string());
    ScopedEnv noEnv("KVX7720_LAN_RESOURCES", std::nullopt);
    config_.writeConfig("TCPIP0::127.0.0.1::4000::SOCKET\n", config_.root() / ".config");
    EXPECT_EQ(find("?*"), (std::vector<std::string>{"TCPIP0::127.0.0.1::4000::SOCKET"}));
}

// A descriptor is listed only when a find list can hand it out whole: 255
// characters in full form, one more is skipped, from either source; so is a
// file line longer than 4096 characters, without harm to the lines around it.
TEST_F(FindRsrcTest, DescriptorsLongerThanAFindListHoldsAreSkipped) {
    auto socketOn = [](std::size_t hostLength, char c) {
        return "TCPIP0::" + std::string(hostLength, c) + "::5025::SOCKET";
    };
    const std::string longest = socketOn(233, 'a'), tooLong = socketOn(234, 'b');
    ASSERT_EQ(longest.size(), VI_FIND_BUFLEN - 1u);
    ScopedEnv env("KVX7720_LAN_RESOURCES", longest + ";" + tooLong);
    config_.writeConfig(socketOn(233, 'c') + "\n" + socketOn(234, 'd') + "\n" +
                        std::string(5000, ' ') + socketOn(3, 'e') + "\n" + socketOn(3, 'f') + "\n");
    EXPECT_EQ(find("?*"),
              (std::vector<std::string>{longest, socketOn(233, 'c'), socketOn(3, 'f')}));
}

TEST_F(FindRsrcTest, NothingConfiguredIsNotFound) {
    ScopedEnv noEnv("KVX7720_LAN_RESOURCES", std::nullopt);
    ViStatus st = VI_SUCCESS;
    EXPECT_TRUE(find("?*INSTR", &st).empty());
    EXPECT_EQ(st, VI_ERROR_RSRC_NFOUND);
}

TEST_F(FindRsrcTest, BadExpressionsAndHandles) {
    ScopedEnv env("KVX7720_LAN_RESOURCES", std::string("TCPIP0::127.0.0.1::5025::SOCKET"));
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    for (const char* bad : {"[abc", "TCPIP(0", "a)", "+x", "", "?*INSTR{VI_ATTR_MANF_ID==1}"})
        EXPECT_EQ(visa.findRsrc(rm, bad, &list, &count, desc), VI_ERROR_INV_EXPR) << bad;
    EXPECT_EQ(visa.findRsrc(rm, nullptr, &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(visa.findRsrc(rm + 1000, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(visa.findNext(rm, desc), VI_ERROR_INV_OBJECT);
    // The count and list may be left out.
    EXPECT_EQ(visa.findRsrc(rm, "?*", nullptr, nullptr, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "TCPIP0::127.0.0.1::5025::SOCKET");
    // A find list belongs to its resource manager.
    ASSERT_EQ(visa.findRsrc(rm, "?*", &list, &count, desc), VI_SUCCESS);
    ASSERT_EQ(visa.close(rm), VI_SUCCESS);
    rm = VI_NULL;
    EXPECT_EQ(visa.findNext(list, desc), VI_ERROR_INV_OBJECT);
}

} // namespace
