// The program coming up live: the frame initialised in-process on the real
// libraries and the simulator (lamp, resource, Main panel, kvx7721 menu
// item), and the whole kvx7720-sfp executable started against the
// simulator, whose log shows what the panel asked at start-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFrame.h"
#include "app/SfpApp.h"
#include "support/BlockingWaiter.h"
#include "support/CodeNumbers.h"
#include "controls/ColorStatic.h"
#include "controls/RealDlg.h"
#include "controls/ValueButton.h"
#include "controls/LedIndicator.h"
#include "controls/ToggleButton.h"
#include "e2e/LiveRig.h"
#include "panels/MainDlg.h"
#include "support/RecordingOperator.h"

namespace {

// A loopback port that was free a moment ago and has no listener.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Each test's environment: the build's libraries, no LAN configuration but
// what the test gives.
void IsolateConfiguration(const LiveRig& rig) {
    UseBuildLibraries();
    ::setenv("XDG_CONFIG_HOME", rig.Directory().c_str(), 1);
    ::unsetenv("KVX7720_LAN_RESOURCES");
}

// The simulator outlives the frame, whose destruction closes the session.
struct SimulatorFirst {
    explicit SimulatorFirst(Transport transport) : rig(transport) {}
    LiveRig rig;
};

class StartupFrame {
protected:
    ~StartupFrame() {
        delete frame.data();
        app.reset();
    }

    // Start-up as main() does it, with `commandLine` after the program name
    // and the driver's time-out for the session.
    void Start(const std::string& commandLine, int32_t driverTimeoutMs = kDriverTimeoutMs) {
        app = std::make_unique<SfpApp>(op, CommandLine(commandLine));
        app->driverTimeoutMs = driverTimeoutMs;
        frame = new CMainFrame(*app);
        frame->Initialise();
    }

    CMainDlg* Main() const {
        CPanel* shown = frame ? frame->Panels().currentPanel : nullptr;
        return shown ? qobject_cast<CMainDlg*>(shown->dialog.data()) : nullptr;
    }

    QAction* CompanionItem() const {
        frame->UpdateMenuItems();
        for (QAction* action : frame->findChild<QMenu*>("panelsMenu")->actions())
            if (action->text() == QStringLiteral("&kvx7721"))
                return action;
        return nullptr;
    }

    void ExpectLive(CMainDlg& dlg, const std::string& resource) {
        EXPECT_EQ(app->instrument->live, 1);
        EXPECT_EQ(app->activeColour, kActiveColorLive);
        EXPECT_EQ(dlg.lamp->lampColor, QColor(0, 255, 0));
        EXPECT_EQ(dlg.resourceText->Text().toStdString(), resource);
        EXPECT_EQ(dlg.slotNumber->Text(), QStringLiteral("U")) << "a LAN resource has no slot";
    }

    RecordingOperator op;
    std::unique_ptr<SfpApp> app;
    QPointer<CMainFrame> frame;
};

struct NamedResource {
    Transport transport;
    const char* shown; // the resource read-out; null: the descriptor itself
};

void PrintTo(const NamedResource& named, std::ostream* os) {
    PrintTo(named.transport, os);
}

class StartupNamed : public SimulatorFirst,
                     public StartupFrame,
                     public ::testing::TestWithParam<NamedResource> {
protected:
    StartupNamed() : SimulatorFirst(GetParam().transport) {}
};

TEST_P(StartupNamed, ComesUpLiveWithTheMainPanelReadFromTheInstrument) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    {
        // Settings other than the power-on ones, so that the panel shows
        // what it read.
        auto setup = rig.Open(op);
        ASSERT_TRUE(setup) << rig.Error();
        setup->SetFunction(Code(2), 1);
        setup->SetFrequencyCw(2500.0, 1);
        setup->SetVoltageUnit(Code(1), 1);
        setup->SetVoltage(1.25, 1);
        setup->SetOutputState(Code(1), 1);
        setup->SetOutputFilter(Code(2), 1);
    }

    Start("-a " + rig.Resource());

    EXPECT_EQ(op.messages, std::vector<std::string>{});
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ExpectLive(*dlg, GetParam().shown ? GetParam().shown : rig.Resource());
    EXPECT_EQ(dlg->function->currentIndex(), 2);
    EXPECT_EQ(dlg->frequencyMode->currentIndex(), 0);
    EXPECT_EQ(dlg->voltageUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(dlg->amplitude, 1.25);
    EXPECT_DOUBLE_EQ(app->settings.fixedFrequency, 2500.0);
    EXPECT_EQ(dlg->outputToggle->GetState(), 1);
    EXPECT_EQ(dlg->filter->currentIndex(), 2);
    EXPECT_FALSE(dlg->polarityToggle->isHidden()) << "a square wave has a polarity";
    EXPECT_TRUE(frame->isVisible());
    QAction* companion = CompanionItem();
    ASSERT_NE(companion, nullptr);
    EXPECT_TRUE(companion->isEnabled());
}

// The command line's descriptor is upper-cased; a VXI-11 device name is
// shown without its "::INSTR".
INSTANTIATE_TEST_SUITE_P(Live, StartupNamed,
                         ::testing::Values(NamedResource{Transport::Socket, nullptr},
                                           NamedResource{Transport::Vxi11,
                                                         "TCPIP0::127.0.0.1::INST0"}),
                         [](const auto& info) { return TransportName(info.param.transport); });

class Startup : public SimulatorFirst, public StartupFrame, public ::testing::Test {
protected:
    Startup() : SimulatorFirst(Transport::Socket) {}
};

// Errors an earlier user left in the generator are not taken for the
// companion probe's failure: the module is kept, and the old entries are
// shown once, together, before anything else is asked.
TEST_F(Startup, ErrorsLeftBeforeTheSessionAreShownOnceAndTheCompanionIsKept) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start({"--error", "-100,Command error", "--error", "-221,Settings conflict",
                           "--error", "-350,Queue overflow"}))
        << rig.Error();

    Start("-a " + rig.Resource());

    EXPECT_EQ(op.messages,
              std::vector<std::string>{"The instrument reported these errors before this session:\n"
                                       "-100,\"Command error\"\n-221,\"Settings conflict\"\n"
                                       "-350,\"Queue overflow\""});
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ExpectLive(*dlg, rig.Resource());
    EXPECT_EQ(app->settings.companionPresent, 1);
    QAction* companion = CompanionItem();
    ASSERT_NE(companion, nullptr);
    EXPECT_TRUE(companion->isEnabled());
    EXPECT_EQ(rig.State()["errors"], "");
}

// A square wave cannot run at 10 MHz: the generator takes the function,
// lowers the frequency and reports a settings conflict. The panel says so
// once and then shows the frequency and the range the generator now holds.
TEST_F(Startup, FunctionSquareAfterTenMegahertzShowsTheFrequencyTheGeneratorHolds) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    {
        auto setup = rig.Open(op);
        ASSERT_TRUE(setup) << rig.Error();
        setup->SetFrequency(10e6, 1);
    }
    Start("-a " + rig.Resource());
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->fixedFrequency->Text(), QStringLiteral("10 M"));

    // The operator steps the Function box from Sine to Square.
    frame->activateWindow();
    dlg->function->setFocus();
    QTest::keyClick(dlg->function, Qt::Key_Down);

    EXPECT_EQ(dlg->function->currentText(), QStringLiteral("Square"));
    EXPECT_EQ(rig.State()["function"], "SQU");
    const double held = std::stod(rig.Query("SOUR:FREQ?"));
    EXPECT_LT(held, 10e6);
    EXPECT_DOUBLE_EQ(app->settings.fixedFrequency, held);
    EXPECT_EQ(dlg->fixedFrequency->Text(), CRealDlg::Format(held));
    EXPECT_LE(dlg->fixedFrequency->realMaximum, held) << "the range is the square wave's";
    // The generator says why, once.
    EXPECT_EQ(op.messages, std::vector<std::string>{"Instrument reports error: Settings conflict"});
}

// With the simulator stopped, a change says "Time Out !" once, and the panel
// goes back to what the generator still holds: nothing was changed there.
TEST_F(Startup, AChangeTheStoppedGeneratorCannotTakeIsSaidOnceAndUndone) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    Start("-a " + rig.Resource(), 400);
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->function->currentText(), QStringLiteral("Sine"));

    rig.Sim().Pause();
    frame->activateWindow();
    dlg->function->setFocus();
    QTest::keyClick(dlg->function, Qt::Key_Down);
    rig.Sim().Resume();

    EXPECT_EQ(op.messages, std::vector<std::string>{"Time Out !"});
    EXPECT_EQ(dlg->function->currentText(), QStringLiteral("Sine"));
    EXPECT_EQ(app->settings.functionCode, FunctionCode::Sine);
    EXPECT_EQ(rig.State()["function"], "SIN");
}

// A raw socket that the VISA configuration names is found by the search and
// recognised by its identity, asked with the line feed a socket needs.
TEST_F(Startup, FindsTheConfiguredSocketResourceByItsIdentity) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    ::setenv("KVX7720_LAN_RESOURCES", rig.Resource().c_str(), 1);

    Start("");

    EXPECT_EQ(op.messages, std::vector<std::string>{});
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ExpectLive(*dlg, rig.Resource());
    const std::vector<std::string> log = rig.SimLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "*IDN?"), log.end());
}

// A resource that does not answer is named in the message, with what the
// VISA library says of the failure.
TEST_F(Startup, AResourceThatCannotBeOpenedIsNamedWithTheReason) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    const std::string closed = "TCPIP0::127.0.0.1::" + std::to_string(ClosedPort()) + "::SOCKET";

    Start("-a " + closed);

    ASSERT_EQ(op.messages.size(), 1u);
    const std::string& message = op.messages[0];
    const std::string head = "Unable to initialize kvx7720 (" + closed + ": ";
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    EXPECT_TRUE(message.ends_with(").  Livemode disabled.")) << message;
    EXPECT_GT(message.size(), head.size() + std::string(").  Livemode disabled.").size())
        << "a reason is given";
    EXPECT_EQ(app->instrument->live, 0);
}

class StartupDiscovery : public SimulatorFirst, public StartupFrame, public ::testing::Test {
protected:
    StartupDiscovery() : SimulatorFirst(Transport::Vxi11) {}
};

TEST_F(StartupDiscovery, FindsTheConfiguredVxi11InstrumentByItsIdentity) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    ::setenv("KVX7720_LAN_RESOURCES", rig.Resource().c_str(), 1);

    Start("");

    EXPECT_EQ(op.messages, std::vector<std::string>{});
    EXPECT_TRUE(std::none_of(op.events.begin(), op.events.end(), [](const std::string& e) {
        return e.starts_with("select");
    })) << "one candidate needs no choice";
    EXPECT_EQ(op.waitDepth, 0);
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ExpectLive(*dlg, "TCPIP0::127.0.0.1::INST0");
    EXPECT_EQ(dlg->function->currentIndex(), 1);
    // The panel's reads reached this simulator.
    std::vector<std::string> log = rig.SimLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "SOUR:FUNC?;*ESR?"), log.end());
}

TEST_F(Startup, WithoutTheCompanionItsMenuItemIsDisabledAndNothingIsShown) {
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start({"--no-companion"})) << rig.Error();

    // The probe waits out the driver's time-out: the companion's queries go
    // unanswered. A short one keeps the test quick; the simulator answers
    // everything else at once.
    Start("-a " + rig.Resource(), 1500);

    EXPECT_EQ(op.messages, std::vector<std::string>{});
    CMainDlg* dlg = Main();
    ASSERT_NE(dlg, nullptr);
    ExpectLive(*dlg, rig.Resource());
    QAction* companion = CompanionItem();
    ASSERT_NE(companion, nullptr);
    EXPECT_FALSE(companion->isEnabled());
    EXPECT_EQ(app->settings.companionPresent, 0);
    EXPECT_EQ(rig.State()["errors"], "") << "the failed probe's error was read away";
}

// Runs `argv` with its output collected, for at most `timeout`.
struct Finished {
    bool exited = false;
    int status = -1;
    std::string output;
};

Finished RunProgram(std::vector<std::string> argv, std::chrono::milliseconds timeout) {
    Finished result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (pid < 0)
        return result;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exited = WIFEXITED(status);
    result.status = WEXITSTATUS(status);
    return result;
}

// The whole program with switches after "-a <descriptor>", and what the
// simulator hears before the companion probe.
struct ProgramRun {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::string> first; // before the companion probe
    const char* function;           // the function the simulator ends with
};

void PrintTo(const ProgramRun& run, std::ostream* os) {
    *os << run.name;
}

class StartupProgram : public ::testing::TestWithParam<ProgramRun> {};

TEST_P(StartupProgram, AsksForTheCompanionAndThenReadsTheMainPanelInOrder) {
    LiveRig rig(Transport::Socket);
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    {
        BlockingWaiter waiter;
        auto setup = rig.Open(waiter);
        ASSERT_TRUE(setup) << rig.Error();
        setup->SetFunction(Code(2), 1);
    }
    const size_t before = rig.SimLog().size();
    // The preloaded first-paint probe answers start-up message boxes and
    // makes the program leave once its window has painted. A sanitizer build
    // accepts the probe ahead of its runtime in the load order.
    ::setenv("LD_PRELOAD", (BuildDir() + "/lib/libkvx7720-firstpaint.so").c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
             1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> argv = {BuildDir() + "/bin/kvx7720-sfp", "-a", rig.Resource()};
    argv.insert(argv.end(), GetParam().switches.begin(), GetParam().switches.end());

    const Finished run = RunProgram(argv, std::chrono::seconds(60));

    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("first-paint"), std::string::npos) << run.output;
    // Each checked query carries the event-status read in the same message.
    std::vector<std::string> asked;
    const std::vector<std::string> log = rig.SimLog();
    for (size_t i = before; i < log.size(); ++i) {
        std::string line = log[i];
        const std::string esr = ";*ESR?";
        if (line.size() > esr.size() && line.ends_with(esr))
            line.resize(line.size() - esr.size());
        asked.push_back(line);
    }
    std::vector<std::string> expected = GetParam().first;
    for (const char* query : {
             // what an earlier session left: the event status, then the
             // error queue (empty)
             "*ESR?",
             "SYST:ERR?",
             // the companion probe
             "OUTP2:STAT:ACT?",
             // the Main panel's full read
             "SOUR:FUNC?",
             "SOUR:FREQ:MODE?",
             "SOUR:VOLT:UNIT?",
             "VOLT?",
             "VOLT:OFFSET?",
             "SOUR:FREQ?",
             "FREQ? MIN",
             "FREQ? MAX",
             "VOLT? MAX",
             "VOLT? MIN",
             "VOLT:OFFS? MAX",
             "VOLT:OFFS? MIN",
             "SOUR:RAMP:POL?",
             "OUTP:STAT?",
             "OUTP:IMP?",
             "OUTP:LOAD?",
             "VOLT?",
             "OUTP:FILT:LPAS:STAT?",
         })
        expected.push_back(query);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(rig.State()["function"], GetParam().function);
}

INSTANTIATE_TEST_SUITE_P(Live, StartupProgram,
                         ::testing::Values(ProgramRun{"AsFound", {}, {}, "SQU"},
                                           // -r resets the generator while the session opens.
                                           ProgramRun{"Reset", {"-r"}, {"*RST;*CLS;*OPC?"}, "SIN"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Closing the window while a cancelled call is still on the worker (the
// instrument stopped with SIGSTOP, Sync cancelled in its waiting box) ends
// the process: no box for closing the session, and no event loop left
// running without a window. The session's close waits at most for the
// cancelled call's driver time-out.
TEST(ProgramExit, ClosingAfterACancelledCallEndsTheProcess) {
    LiveRig rig(Transport::Socket);
    IsolateConfiguration(rig);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    ::setenv("LD_PRELOAD", (BuildDir() + "/lib/libkvx7720-closeprobe.so").c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
             1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KVX_TEST_STOP_PID", std::to_string(rig.SimPid()).c_str(), 1);

    const auto started = std::chrono::steady_clock::now();
    const Finished run = RunProgram({BuildDir() + "/bin/kvx7720-sfp", "-a", rig.Resource()},
                                    std::chrono::milliseconds(kDriverTimeoutMs + 20000));
    const auto took = std::chrono::steady_clock::now() - started;
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("KVX_TEST_STOP_PID");
    ::kill(rig.SimPid(), SIGCONT);

    EXPECT_NE(run.output.find("probe: cancelled"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("probe: closing"), std::string::npos) << run.output;
    ASSERT_TRUE(run.exited) << "still running after "
                            << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                            << " s\n"
                            << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_LT(took, std::chrono::milliseconds(kDriverTimeoutMs + 10000));
}

} // namespace
