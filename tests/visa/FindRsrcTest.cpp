// viFindRsrc and viFindNext of the real liblanvisa.so over the operator's
// configuration: the environment variable and the configuration file.

#include "TempConfigDir.h"
#include "VisaLibrary.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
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

// A configuration "file" that is no regular file (a FIFO nobody writes, a
// link to an endless device) or is beyond the size bound is not read: the
// search ends at once with what the environment gives.
TEST_F(FindRsrcTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::filesystem::path dir = config_.root() / "kvx7720";
    const std::filesystem::path file = dir / "lanvisa.conf";
    std::filesystem::create_directories(dir);
    const std::string env = "TCPIP0::127.0.0.1::5025::SOCKET";
    ScopedEnv resources("KVX7720_LAN_RESOURCES", env);
    const std::string big = "TCPIP0::10.0.0.9::5025::SOCKET\n" + std::string(5u << 20, '#') + "\n";
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& file, const std::string& big);
    } cases[] = {
        {"fifo", [](const auto& f, const auto&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"link to /dev/zero",
         [](const auto& f, const auto&) { std::filesystem::create_symlink("/dev/zero", f); }},
        {"over the size bound", [](const auto& f, const auto& text) { std::ofstream(f) << text; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        c.make(file, big);
        // Run where a hang can be seen: the search must end within seconds.
        auto result = std::make_shared<std::promise<std::vector<std::string>>>();
        std::future<std::vector<std::string>> done = result->get_future();
        std::thread([this, result] { result->set_value(find("?*")); }).detach();
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the search did not end";
            std::fflush(stdout);
            std::_Exit(1); // the search is stuck in the library for good
        }
        EXPECT_EQ(done.get(), std::vector<std::string>{env});
    }
}

// A search followed by an open of every resource it found reads the file
// once, however many there are; a changed file is read again.
TEST_F(FindRsrcTest, TheFileIsReadOncePerSearchAndItsOpens) {
    ScopedEnv noEnv("KVX7720_LAN_RESOURCES", std::nullopt);
    ScopedEnv noPort("KVX7720_PORTMAPPER_PORT", std::nullopt);
    // A portmapper port where nobody listens: each open fails at once.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    std::string text = "portmapper-port = " + std::to_string(ntohs(address.sin_port)) + "\n";
    const int count = 40;
    for (int i = 0; i < count; ++i)
        text += "TCPIP0::127.0.0.1::inst" + std::to_string(i) + "::INSTR\n";
    config_.writeConfig(text);
    const std::filesystem::path file = config_.root() / "kvx7720" / "lanvisa.conf";
    // Each read of the file is an access event; they are taken after each
    // call, since the kernel merges events that wait unread.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_ACCESS), 0);
    auto reads = [&] {
        int events = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++events;
        return events;
    };
    std::vector<std::string> found = find("?*INSTR");
    ASSERT_EQ(found.size(), static_cast<size_t>(count));
    int total = reads();
    EXPECT_GE(total, 1);
    for (const std::string& r : found) {
        ViSession vi = VI_NULL;
        EXPECT_NE(visa.open(rm, r.c_str(), VI_NO_LOCK, 2000, &vi), VI_SUCCESS) << r;
        total += reads();
    }
    EXPECT_LE(total, 2) << "the file was read for every open";
    // A changed file is read again.
    std::ofstream(file, std::ios::app) << "TCPIP0::127.0.0.1::extra::INSTR\n";
    (void)reads();
    EXPECT_EQ(find("?*INSTR").size(), static_cast<size_t>(count + 1));
    EXPECT_GE(reads(), 1);
    ::close(watch);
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
