// kvx7720-scpi as a shell runs it: the real program, driver and liblanvisa
// against the real simulator process, over SOCKET and over VXI-11.
#include "support/SimProcess.h"
#include "support/TestFileDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn as the child's environment, so a setenv or unsetenv made in a test takes
// effect in the next tool run.
extern char** environ;

namespace {

enum class Transport { Socket, Vxi11 };

struct Result {
    // It also stays -1 when the spawn fails or a signal ends the tool, so it cannot match the exit
    // statuses 0 to 5 that the tests expect.
    int status = -1; // the exit status; -1 when it had to be killed
    std::string out;
    std::string err;
    std::chrono::milliseconds took{};
};

// Runs the build tree's kvx7720-scpi with `args`, its output in files, and
// kills it when it has not ended within 30 s.
Result RunTool(const std::vector<std::string>& args, const TestFileDir& dir,
               const std::string& input = {}) {
    const std::string outPath = dir.PathOf("out"), errPath = dir.PathOf("err"),
                      inPath = dir.PathOf("in");
    // Written even when input is empty: the child then reads end of file at once and never waits
    // on the terminal of the test run.
    TestFileDir::Write(inPath, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    // Tests call RunTool several times with one directory, so O_TRUNC is needed to drop the output
    // of the run before.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::string program = kvxtest::BuildDir() + "/bin/kvx7720-scpi";
    // The array holds bare pointers into program and args, so both must stay alive and unchanged
    // until posix_spawn has returned.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Result result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, which lets the loop check
        // the deadline between sleeps of 5 ms.
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) {
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            kill(pid, SIGKILL);
            // This wait blocks, to reap the killed child and leave no zombie. Its wstatus is not
            // looked at, so the result keeps status -1.
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Read only after the child has ended, when its output is complete. After a kill this is what
    // it had written until then.
    result.out = TestFileDir::Contents(outPath);
    result.err = TestFileDir::Contents(errPath);
    return result;
}

// Each test runs once per transport on a new fixture object, so it has its own simulator and
// settings made by one test cannot reach another.
class ScpiTool : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        // The tool inherits this process's environment, so values from the calling shell are
        // removed before they can choose another library.
        unsetenv("KVX7720_VISA_LIBRARY");
        unsetenv("KVX7720_DRIVER_LIBRARY");
        ASSERT_TRUE(sim.Start(kvxtest::SimulatorPath(), kvxtest::OwnPortmapperArgs()))
            << sim.Error();
        resource = GetParam() == Transport::Socket ? kvxtest::SocketResource(sim)
                                                   : kvxtest::Vxi11Resource(sim);
    }
    Result Run(std::vector<std::string> args, const std::string& input = {}) {
        // The resource goes in front, so a case without arguments still names an instrument and
        // fails only for want of a command.
        args.insert(args.begin(), {"-a", resource});
        return RunTool(args, dir, input);
    }

    kvxtest::SimProcess sim;
    std::string resource;
    TestFileDir dir{"kvx-scpi-tool"};
};

TEST_P(ScpiTool, CommandLinesGiveTheirRepliesAndTheirExitStatus) {
    const struct {
        std::vector<std::string> args;
        std::string input; // standard input, for -f -
        int status;
        std::string out;       // exact standard output
        std::string errorPart; // found in standard error; empty: no error output
    } cases[] = {
        {{"SOUR:FREQ 1234", "SOUR:FREQ?"}, "", 0, "+1.23400000E+003\n", ""},
        {{"--check", "SOUR:FREQ 2000", "SOUR:FREQ?"}, "", 0, "+2.00000000E+003\n", ""},
        // A line end inside an argument makes two commands, never one.
        {{"SOUR:FREQ 3000\nSOUR:FREQ?"}, "", 0, "+3.00000000E+003\n", ""},
        // The instrument's refusal is named, and the commands after it are not sent.
        {{"--check", "SOUR:FREQ 1e12", "SOUR:FREQ?"}, "", 2, "", "-222,\"Data out of range\""},
        {{"-f", "-"}, "# a script\nSOUR:FREQ 4000\n\nSOUR:FREQ?\n", 0, "+4.00000000E+003\n", ""},
        {{"--check", "-f", "-"},
         "SOUR:FREQ 4500\nSOUR:FREQ 1e12\nSOUR:FREQ?\n",
         2,
         "",
         "stdin:2: SOUR:FREQ 1e12: -222"},
        {{}, "", 1, "", "no command given"},
        {{"--timeout", "abc", "*RST"}, "", 1, "", "--timeout takes milliseconds"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, c.input);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        if (c.errorPart.empty())
            EXPECT_EQ(r.err, "") << what;
        else
            EXPECT_NE(r.err.find(c.errorPart), std::string::npos) << what << "\n" << r.err;
    }
}

TEST_P(ScpiTool, ASilentInstrumentEndsWithinTheTimeOutAsATimeOut) {
    // Paused before the tool starts, so opening the connection may already meet the silence;
    // either way status 3 is expected. The 10 s bound leaves a slow machine room above the 300 ms
    // time-out, yet lies well under the 30 s at which RunTool kills.
    sim.Pause();
    const Result r = Run({"--timeout", "300", "*IDN?"});
    sim.Resume();
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("VI_ERROR_TMO"), std::string::npos) << r.err;
    EXPECT_LT(r.took, std::chrono::seconds(10));
}

TEST_P(ScpiTool, TheSearchListsTheSimulatorWithItsIdentity) {
    setenv("KVX7720_LAN_RESOURCES", resource.c_str(), 1);
    // Calls RunTool directly because Run would add "-a"; here the resource has to come from the
    // environment variable. It is unset before the checks, so later tests do not inherit it.
    const Result r = RunTool({"--list", "--timeout", "2000"}, dir);
    unsetenv("KVX7720_LAN_RESOURCES");
    EXPECT_EQ(r.status, 0) << r.err;
    // The match ends after the model's comma, which leaves the remaining identity fields free.
    EXPECT_NE(r.out.find(resource + "\tZORVANTIX,Q7720,"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Transports, ScpiTool,
                         ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) {
                             return info.param == Transport::Socket ? "Socket" : "Vxi11";
                         });

// The first resource string is malformed. The second is well formed but names port 1, where no
// listener is expected. Both must give status 4, and the message tells them apart.
TEST(ScpiToolOpen, BadResourcesEndQuicklyWithAnOpenFailure) {
    TestFileDir dir("kvx-scpi-open");
    const struct {
        const char* resource;
        const char* message;
    } cases[] = {
        {"garbage", "VI_ERROR_INV_RSRC_NAME"},
        {"TCPIP0::127.0.0.1::1::SOCKET", "cannot open TCPIP0::127.0.0.1::1::SOCKET"},
    };
    for (const auto& c : cases) {
        const Result r = RunTool({"-a", c.resource, "--timeout", "1000", "*IDN?"}, dir);
        EXPECT_EQ(r.status, 4) << c.resource << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.took, std::chrono::seconds(10));
    }
}

TEST(ScpiToolOpen, HelpVersionAndAMissingDriverNeedNoInstrument) {
    TestFileDir dir("kvx-scpi-misc");
    Result r = RunTool({"--version"}, dir);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 looks only at the start, so this is a prefix test that leaves the
    // version number open.
    EXPECT_EQ(r.out.rfind("kvx7720-scpi ", 0), 0u) << r.out;
    r = RunTool({"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    // A missing driver gives status 5, not the 4 of a failed open, although no simulator runs here
    // either: the driver is needed before the instrument is.
    setenv("KVX7720_DRIVER_LIBRARY", "/nonexistent/libkvx7720.so", 1);
    r = RunTool({"-a", "TCPIP0::127.0.0.1::5025::SOCKET", "*IDN?"}, dir);
    unsetenv("KVX7720_DRIVER_LIBRARY");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("/nonexistent/libkvx7720.so"), std::string::npos) << r.err;
}

} // namespace
