// ConnectLive over the scripted VISA and driver fakes: which resource is
// opened (or that the emulation is used), what the operator is shown, and
// what is recorded about the opened resource.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "instrument/ConnectLive.h"
#include "support/FakeLiveLibraries.h"
#include "support/RecordingOperator.h"
#include "support/TestLocale.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Sets only the descriptor and the interface type and leaves the rest at the fake's defaults. The
// scenarios below depend on those defaults: an unchanged GPIB, VXI, GPIB-VXI, TCPIP or USB
// resource is accepted as the instrument, so a row has to state only what differs.
FakeResource Resource(const std::string& descriptor, ViUInt16 type) {
    FakeResource r;
    r.descriptor = descriptor;
    r.interfaceType = type;
    return r;
}

FakeResource Gpib(const std::string& d) {
    return Resource(d, VI_INTF_GPIB);
}
FakeResource Vxi(const std::string& d) {
    return Resource(d, VI_INTF_VXI);
}

// Takes the resource by value, so the change is made to a copy and the result can stand as a
// single expression inside a table row.
template <class F> FakeResource With(FakeResource r, F change) {
    change(r);
    return r;
}

// A connection attempt over the fakes, with the operator recorded.
struct Connection {
    // Connecting is a separate call, so that a test can script the libraries and the operator's
    // answers between construction and Connect().
    explicit Connection(const std::string& commandLine = "")
        : app(op, CommandLine(commandLine), &libraries) {}

    void Connect() { app.ConnectInstrument(); }
    // The pointer is tested first, so a connection that installed no instrument counts as not live
    // instead of being dereferenced.
    bool Live() const { return app.instrument && app.instrument->live == 1; }
    std::vector<std::string> Inits() const { return libraries.driver.Traffic("init"); }
    // Counts the operator events that start with "select:"; rfind with position 0 can match only
    // at the start of the string, which makes it a prefix test.
    int Dialogs() const {
        return static_cast<int>(std::count_if(op.events.begin(), op.events.end(),
                                              [](auto& e) { return e.rfind("select:", 0) == 0; }));
    }

    // The order of these three members matters. The app is built from the operator and the
    // libraries, so it must be declared after them; being last, it is also destroyed first, while
    // both still exist.
    FakeLiveLibraries libraries;
    RecordingOperator op;
    SfpApp app;
};

// One row of the table below. The default on the last field lets rows without a dialog leave it
// out, so new fields belong before it only if every row is to supply them.
struct Scenario {
    const char* name;
    std::vector<FakeResource> resources;
    std::string commandLine;
    // Zero-based positions in the offered list, with -1 for a cancelled dialog: {1} picks the
    // second candidate.
    std::deque<int> answers;
    // The descriptor the driver session is opened on; empty for emulation.
    std::string opened;
    // The exact messages in order. An empty list demands silence, as when the operator cancels and
    // the emulation is used without a further word.
    std::vector<std::string> messages;
    // Candidates offered in the Select Instrument dialog; 0: no dialog.
    std::size_t offered = 0;
};

// With the hint for the test's own home directory, set up before each test.
std::string NotFound() {
    // Built on each call because the hint depends on the home directory; a constant at namespace
    // scope would be computed before the test's own directory is in place.
    return "Unable to Find kvx7720.  Livemode disabled.\n" + GoLiveHint();
}
// Used when the search itself yields nothing or fails. When resources are found but none is
// accepted, the text of NotFound() is expected instead.
std::string NoResources() {
    return "Unable to Find Resources.  Livemode disabled.\n" + GoLiveHint();
}

TEST(ConnectLiveTest, ChoosesTheResourceOrTheEmulation) {
    // The prefix cut to 14 characters. The bare prefix and longer replies are accepted while this
    // one is refused, so the reply has to contain the whole prefix and may go on after it.
    const std::string shortIdentity = std::string(kIdentityPrefix).substr(0, 14);
    // The rows fix the selection rules. A single accepted resource is opened without asking, and a
    // single VXI wins over several GPIB resources. Two of the preferred kind bring up the dialog.
    // With -n the identity check and the VXI preference are dropped and even one resource is
    // offered, but a resource whose open returns a warning is still skipped. With -a the named
    // descriptor is opened directly. A positive status, such as 1 for the maker code, is treated
    // like a failure, not like success.
    const std::vector<Scenario> scenarios = {
        {"GPIB with a longer identity reply",
         {Gpib("GPIB0::9::INSTR")},
         "",
         {},
         "GPIB0::9::INSTR",
         {}},
        {"GPIB with the exact identity",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.identity = kIdentityPrefix; })},
         "",
         {},
         "GPIB0::9::INSTR",
         {}},
        {"GPIB one character short",
         {With(Gpib("GPIB0::9::INSTR"), [&](auto& r) { r.identity = shortIdentity; })},
         "",
         {},
         "",
         {NotFound()}},
        {"GPIB of another maker",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.identity = "OTHER,Q7720,1,1\n"; })},
         "",
         {},
         "",
         {NotFound()}},
        {"identity query not written",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.writeStatus = VI_ERROR_IO; })},
         "",
         {},
         "",
         {NotFound()}},
        {"identity reply not read",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.readStatus = VI_ERROR_TMO; })},
         "",
         {},
         "",
         {NotFound()}},
        {"TCPIP",
         {Resource("TCPIP0::10.0.0.7::inst0::INSTR", VI_INTF_TCPIP)},
         "",
         {},
         "TCPIP0::10.0.0.7::inst0::INSTR",
         {}},
        {"USB",
         {Resource("USB0::0x0FB1::0x7720::S1::INSTR", VI_INTF_USB)},
         "",
         {},
         "USB0::0x0FB1::0x7720::S1::INSTR",
         {}},
        {"USB of another maker",
         {With(Resource("USB0::1::2::3::INSTR", VI_INTF_USB),
               [](auto& r) { r.identity = "ACME,X1\n"; })},
         "",
         {},
         "",
         {NotFound()}},
        {"serial line", {Resource("ASRL1::INSTR", VI_INTF_ASRL)}, "", {}, "", {NotFound()}},
        {"VXI, first model code", {Vxi("VXI0::24::INSTR")}, "", {}, "VXI0::24::INSTR", {}},
        // Opened as the search found it, whatever its case.
        {"VXI found in lower case", {Vxi("vxi0::24::instr")}, "", {}, "vxi0::24::instr", {}},
        {"VXI, second model code",
         {With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.model = kVxiModelCodes[1]; })},
         "",
         {},
         "VXI0::24::INSTR",
         {}},
        {"GPIB-VXI",
         {Resource("GPIB-VXI0::24::INSTR", VI_INTF_GPIB_VXI)},
         "",
         {},
         "GPIB-VXI0::24::INSTR",
         {}},
        {"VXI of another maker",
         {With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.manufacturer = 0x0FFF; })},
         "",
         {},
         "",
         {NotFound()}},
        {"VXI of another model",
         {With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.model = 0x0279; })},
         "",
         {},
         "",
         {NotFound()}},
        {"VXI maker code with a warning",
         {With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.manufacturerStatus = 1; })},
         "",
         {},
         "",
         {NotFound()}},
        {"VXI model code failing",
         {With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.modelStatus = VI_ERROR_NSUP_ATTR; })},
         "",
         {},
         "",
         {NotFound()}},
        {"interface type unreadable",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.interfaceStatus = VI_ERROR_NSUP_ATTR; })},
         "",
         {},
         "",
         {NotFound()}},
        {"open warning skips the resource",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.openStatus = VI_SUCCESS_DEV_NPRESENT; }),
          Gpib("GPIB0::10::INSTR")},
         "",
         {},
         "GPIB0::10::INSTR",
         {}},
        {"open failure skips the resource",
         {With(Vxi("VXI0::1::INSTR"), [](auto& r) { r.openStatus = VI_ERROR_RSRC_BUSY; }),
          Gpib("GPIB0::10::INSTR")},
         "",
         {},
         "GPIB0::10::INSTR",
         {}},
        {"VXI preferred over two GPIB",
         {Gpib("GPIB0::9::INSTR"), Vxi("VXI0::24::INSTR"), Gpib("GPIB1::9::INSTR")},
         "",
         {},
         "VXI0::24::INSTR",
         {}},
        {"two VXI: the operator picks the second",
         {Vxi("VXI0::24::INSTR"), Vxi("VXI0::32::INSTR")},
         "",
         {1},
         "VXI0::32::INSTR",
         {},
         2},
        {"two GPIB: the operator cancels",
         {Gpib("GPIB0::9::INSTR"), Gpib("GPIB1::9::INSTR")},
         "",
         {-1},
         "",
         {},
         2},
        {"rejected resources are not offered",
         {Gpib("GPIB0::9::INSTR"), Resource("ASRL1::INSTR", VI_INTF_ASRL), Gpib("GPIB1::9::INSTR")},
         "",
         {0},
         "GPIB0::9::INSTR",
         {},
         2},
        {"n: one resource still asks",
         {Gpib("GPIB0::9::INSTR")},
         "-n",
         {0},
         "GPIB0::9::INSTR",
         {},
         1},
        {"n: no identity check",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.identity = "OTHER\n"; }),
          Resource("ASRL1::INSTR", VI_INTF_ASRL)},
         "/N",
         {1},
         "ASRL1::INSTR",
         {},
         2},
        {"n: one VXI among others still asks",
         {Vxi("VXI0::24::INSTR"), Gpib("GPIB0::9::INSTR")},
         "x -nx",
         {0},
         "VXI0::24::INSTR",
         {},
         2},
        {"n: an open warning still skips",
         {With(Gpib("GPIB0::9::INSTR"), [](auto& r) { r.openStatus = 1; })},
         "-n",
         {0},
         "",
         {NotFound()}},
        {"a: opened without a search",
         {Vxi("VXI0::24::INSTR")},
         "-A vxi0::24::instr",
         {},
         "VXI0::24::INSTR",
         {}},
        {"no resources at all", {}, "", {}, "", {NoResources()}},
    };
    // Each scenario gets its own connection, so no sessions, answers or messages carry over from
    // the row before.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Connection c(s.commandLine);
        // The resources and answers have to be in place before Connect(), which runs the search,
        // the dialog and the opening in one go.
        c.libraries.visa.resources = s.resources;
        c.op.selectAnswers = s.answers;
        c.Connect();

        EXPECT_THAT(c.op.messages, ElementsAreArray(s.messages));
        // Any nonzero number of candidates means exactly one dialog, so asking the operator twice
        // fails here as well.
        EXPECT_EQ(c.Dialogs(), s.offered ? 1 : 0);
        if (s.offered) {
            EXPECT_EQ(c.op.lastCandidates.size(), s.offered);
        }
        // For the emulation it is not enough that the result is not live: the driver's init must
        // not have been called at all, which also covers a cancelled dialog.
        if (s.opened.empty()) {
            EXPECT_THAT(c.Inits(), IsEmpty());
            EXPECT_FALSE(c.Live());
            EXPECT_EQ(c.app.activeColour, kActiveColorEmulated);
        } else {
            // The single element proves that init ran once. The two figures after the descriptor
            // are its further arguments as recorded; the first becomes 1 when the program is
            // started with -r.
            EXPECT_THAT(c.Inits(), ElementsAre("init|" + s.opened + "|0|0"));
            EXPECT_EQ(c.app.openedDescriptor, s.opened);
            EXPECT_TRUE(c.Live());
            EXPECT_EQ(c.app.activeColour, kActiveColorLive);
        }
        // Each wait that was begun has been ended again, also on the paths that stop early because
        // of a failure or a cancelled dialog.
        EXPECT_EQ(c.op.waitDepth, 0);
        // Check sessions and the find list are all closed again.
        EXPECT_THAT(c.libraries.visa.openSessions, IsEmpty());
        EXPECT_FALSE(c.libraries.visa.findListOpen);
    }
}

TEST(ConnectLiveTest, TheSearchAsksForInstrumentsAndChecksEachOnItsOwnSession) {
    Connection c;
    // The fake numbers the sessions in the order they are opened, so the GPIB resource is checked
    // on 100 and the VXI resource on 101. The calls expected below rest on this order.
    c.libraries.visa.resources = {Gpib("GPIB0::9::INSTR"), Vxi("VXI0::24::INSTR")};
    c.Connect();
    const auto& calls = c.libraries.visa.calls;
    // The first two calls are pinned by position because the search needs the resource manager's
    // session; the later ones are only required to occur.
    EXPECT_EQ(calls[0], "viOpenDefaultRM");
    EXPECT_EQ(calls[1], "viFindRsrc ?*INSTR");
    EXPECT_THAT(calls, testing::Contains("viWrite 100 *IDN?"));
    EXPECT_THAT(calls, testing::Contains("viRead 100 100"));
    // The VXI resource is judged by attributes read on its own session.
    EXPECT_THAT(calls, testing::Contains("viGetAttribute 101 3FFF00D9"));
    EXPECT_THAT(calls, testing::Contains("viGetAttribute 101 3FFF00DF"));
    // No message is written to the VXI resource during the check; its codes alone decide.
    EXPECT_THAT(calls, testing::Not(testing::Contains("viWrite 101 *IDN?")));
}

TEST(ConnectLiveTest, TheCandidatesAreOfferedInSearchOrder) {
    Connection c;
    // Twenty-five resources, GPIB0::0 to GPIB0::24, enough to have both one-digit and two-digit
    // addresses in the list.
    for (int i = 0; i < 25; ++i)
        c.libraries.visa.resources.push_back(Gpib("GPIB0::" + std::to_string(i) + "::INSTR"));
    // Answers are zero-based, so 24 chooses the last of the 25.
    c.op.selectAnswers = {24};
    c.Connect();
    // Stops the test on a wrong size, since front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(c.op.lastCandidates.size(), 25u);
    EXPECT_EQ(c.op.lastCandidates.front(), "GPIB0::0::INSTR");
    // This tells search order from alphabetical order: sorted as text, GPIB0::9::INSTR would come
    // last, because '9' sorts after '2'.
    EXPECT_EQ(c.op.lastCandidates.back(), "GPIB0::24::INSTR");
    EXPECT_THAT(c.Inits(), ElementsAre("init|GPIB0::24::INSTR|0|0"));
}

// A list that ends before the count it promised is not read past its end:
// the last descriptor is not checked again.
TEST(ConnectLiveTest, TheSearchStopsWhereTheFindListEnds) {
    Connection c;
    c.libraries.visa.resources = {Gpib("GPIB0::9::INSTR"), Gpib("GPIB1::9::INSTR")};
    // The search announces four resources while the list holds two. Trusting the count would check
    // the descriptor left from the second one again and offer GPIB1::9::INSTR more than once.
    c.libraries.visa.reportedCount = 4;
    c.Connect();
    EXPECT_THAT(c.op.lastCandidates, ElementsAre("GPIB0::9::INSTR", "GPIB1::9::INSTR"));
}

TEST(ConnectLiveTest, TheDriverSessionIsSetUpAndHandedToTheLiveInstrument) {
    // The -r option shows up as the 1 in the first argument of init below; without it the other
    // tests see 0.
    Connection c("-r");
    c.libraries.visa.resources = {Vxi("VXI0::24::INSTR")};
    // A recognisable value, so that the session can be followed from init through the later driver
    // calls and into the live instrument.
    c.libraries.driver.initSession = 0x55;
    c.Connect();
    // Set up, then the event status and the error queue that an earlier
    // session left (empty here).
    EXPECT_THAT(c.libraries.driver.Traffic(),
                ElementsAre("init|VXI0::24::INSTR|1|0", "timeOut||12000|", "errorQueryDetect||1|",
                            "cmdInt16_Q|*ESR?||", "error_query|||"));
    // The init call is left out because the session is its result and does not exist before it
    // returns.
    for (const DriverCall& call : c.libraries.driver.calls)
        if (call.function != "init") {
            EXPECT_EQ(call.vi, 0x55u);
        }
    // Has to hold before the next line, which dereferences the instrument.
    ASSERT_TRUE(c.Live());
    EXPECT_EQ(c.app.instrument->session, 0x55u);
    // The fake reports slot 5 unless a test changes it.
    EXPECT_EQ(c.app.GetVxiSlot(), 5);
    // The recorded name drops the "::INSTR" ending that the opened descriptor keeps.
    EXPECT_EQ(c.app.resourceName, "VXI0::24");
}

TEST(ConnectLiveTest, TheOpenedResourceIsRecorded) {
    struct Case {
        std::string commandLine;
        FakeResource resource;
        // Minus one means that no slot could be read. The field is 32 bits wide so that this value
        // stays apart from a 16-bit slot number of 65535.
        int32_t slot;
        std::string name;
    };
    // The slot 0xFFFF has to come out as 65535: extended with its sign it would become -1 and look
    // like a missing slot. The socket row shows two more rules: the slot is asked for whatever the
    // interface type, and only "::INSTR" is cut from the name, while "::SOCKET" stays.
    const std::vector<Case> cases = {
        {"", With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.slot = 12; }), 12, "VXI0::24"},
        {"", With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.slotStatus = VI_ERROR_NSUP_ATTR; }), -1,
         "VXI0::24"},
        {"", With(Vxi("VXI0::24::INSTR"), [](auto& r) { r.slot = 0xFFFF; }), 65535, "VXI0::24"},
        {"-a tcpip0::127.0.0.1::5025::socket", Resource("TCPIP0::127.0.0.1::5025::SOCKET", 6), 5,
         "TCPIP0::127.0.0.1::5025::SOCKET"},
        // Not found by viOpen: no slot, but the name is still taken.
        {"-a gpib0::3::instr", Gpib("GPIB0::9::INSTR"), -1, "GPIB0::3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.resource.descriptor + " " + k.commandLine);
        Connection c(k.commandLine);
        c.libraries.visa.resources = {k.resource};
        c.Connect();
        EXPECT_EQ(c.app.vxiSlot, k.slot);
        EXPECT_EQ(c.app.resourceName, k.name);
        // The session opened to read the slot is closed again, and a failed open leaves none
        // behind.
        EXPECT_THAT(c.libraries.visa.openSessions, IsEmpty());
    }
}

// The recorded name is upper case by ASCII, whatever the locale: under a
// Turkish locale toupper leaves 'i' alone, and "::instr" would stay on.
TEST(ConnectLiveTest, TheResourceNameIsUpperCasedIndependentlyOfTheLocale) {
    // Turkish is the hard case because of its dotted capital I; German is the comparison, where
    // 'i' becomes 'I' as usual.
    for (const char* locale : {"tr_TR.UTF-8", "de_DE.UTF-8"}) {
        TestLocale switched(locale);
        // Without the locale in force the checks below would pass and prove nothing, so a machine
        // that lacks it fails here with the reason.
        ASSERT_TRUE(switched.Active()) << switched.Why();
        FakeLiveLibraries libraries;
        RecordingOperator op;
        // ConnectLive is called directly here, without the command line, which changes a
        // descriptor to upper case itself: the scenario with -A vxi0::24::instr opens
        // VXI0::24::INSTR.
        AppState app(op);
        ConnectOptions options;
        // Holds an 'i' in the interface, the host name and the ending, so that both the conversion
        // and the removal of "::instr" are put to the test.
        options.descriptor = "tcpip0::lab-rack-iii::inst0::instr";
        ConnectLive(app, options, libraries);
        // Only the recorded name is converted. The driver is still given the descriptor exactly as
        // it was written, as the next check shows.
        EXPECT_EQ(app.resourceName, "TCPIP0::LAB-RACK-III::INST0") << locale;
        EXPECT_THAT(libraries.driver.Traffic("init"),
                    ElementsAre("init|tcpip0::lab-rack-iii::inst0::instr|0|0"))
            << locale;
    }
}

// Each step that can fail, with its message; all end in the emulation.
TEST(ConnectLiveTest, AFailureAtEachStepIsShownAndEndsInTheEmulation) {
    struct Case {
        const char* name;
        // Spoils one part of libraries that would otherwise connect, so the message can be traced
        // to that part alone.
        std::function<void(FakeLiveLibraries&)> breakIt;
        std::string message;
    };
    // A missing required VISA function gives the same message as a missing library, whereas the
    // driver has separate messages for a missing library and for missing functions. A status is
    // shown as the library's text or else as eight hexadecimal digits: the warning 1 has no text
    // here and appears as 0x00000001.
    const std::vector<Case> cases = {
        {"VISA library missing", [](auto& l) { l.visaLoads = false; },
         "Unable to Load fake-visa.so.  Livemode disabled."},
        {"driver library missing", [](auto& l) { l.driverLoads = false; },
         "Unable to load fake-driver.so.  Livemode disabled."},
        {"VISA without viFindNext", [](auto& l) { l.visaBinding.findNext = nullptr; },
         "Unable to Load fake-visa.so.  Livemode disabled."},
        {"VISA without viGetAttribute", [](auto& l) { l.visaBinding.getAttribute = nullptr; },
         "Unable to Load fake-visa.so.  Livemode disabled."},
        {"VISA without viOpenDefaultRM", [](auto& l) { l.visaBinding.openDefaultRM = nullptr; },
         "Unable to Load fake-visa.so.  Livemode disabled."},
        {"default resource manager", [](auto& l) { l.visa.openDefaultRMStatus = VI_ERROR_ALLOC; },
         "Unable to Open Default RM.  Livemode disabled."},
        {"search", [](auto& l) { l.visa.findStatus = VI_ERROR_INV_EXPR; }, NoResources()},
        {"driver without kvx7720_init", [](auto& l) { l.driverBinding.init = nullptr; },
         "Unable to find initialize functions for kvx7720"},
        {"driver without kvx7720_timeOut", [](auto& l) { l.driverBinding.timeOut = nullptr; },
         "Unable to find initialize functions for kvx7720"},
        {"driver without kvx7720_errorQueryDetect",
         [](auto& l) { l.driverBinding.errorQueryDetect = nullptr; },
         "Unable to find initialize functions for kvx7720"},
        // The descriptor and the VISA library's text for the status, or the
        // status in hexadecimal where the library has none.
        {"initialisation error",
         [](auto& l) {
             // A failing status together with a text registered for it, so the message has to
             // quote the text and not the number.
             l.driver.initStatus = VI_ERROR_RSRC_NFOUND;
             l.visa.statusTexts[VI_ERROR_RSRC_NFOUND] = "Resource not found.";
         },
         "Unable to initialize kvx7720 (VXI0::24::INSTR: Resource not found.).  Livemode "
         "disabled."},
        {"initialisation error without viStatusDesc",
         [](auto& l) {
             // The same failure without the function that supplies texts. That function is
             // optional: its absence does not stop the VISA library from being used and only
             // changes how the status is shown.
             l.driver.initStatus = VI_ERROR_RSRC_NFOUND;
             l.visaBinding.statusDesc = nullptr;
         },
         "Unable to initialize kvx7720 (VXI0::24::INSTR: 0xBFFF0011).  Livemode disabled."},
        {"initialisation warning", [](auto& l) { l.driver.initStatus = 1; },
         "Unable to initialize kvx7720 (VXI0::24::INSTR: 0x00000001).  Livemode disabled."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        // A resource that would be accepted and opened, so that nothing but the broken step can
        // lead to the emulation.
        c.libraries.visa.resources = {Vxi("VXI0::24::INSTR")};
        k.breakIt(c.libraries);
        c.Connect();
        // Exactly one message: the first failure ends the attempt, and no later step adds a
        // complaint of its own.
        EXPECT_THAT(c.op.messages, ElementsAre(k.message));
        EXPECT_FALSE(c.Live());
        EXPECT_EQ(c.app.activeColour, kActiveColorEmulated);
        EXPECT_EQ(c.op.waitDepth, 0);
        // When init does not return plain success, a warning included, the set-up of the session
        // is not started.
        EXPECT_THAT(c.libraries.driver.Traffic("timeOut"), IsEmpty());
    }
}

// A session that does not take its time-out or its error detection would
// wait too long or report refused settings as accepted: it is closed, and
// the program says why and runs in the emulation.
TEST(ConnectLiveTest, ASessionThatRefusesItsSetUpIsClosed) {
    for (const char* step : {"timeOut", "errorQueryDetect"}) {
        SCOPED_TRACE(step);
        Connection c;
        c.libraries.visa.resources = {Vxi("VXI0::24::INSTR")};
        c.libraries.visa.statusTexts[VI_ERROR_SYSTEM_ERROR] = "System error.";
        // init is the first driver call, timeOut the second, errorQueryDetect the third.
        c.libraries.driver.FailCall(std::string(step) == "timeOut" ? 2 : 3, VI_ERROR_SYSTEM_ERROR);
        c.Connect();
        // The wording is that of a failed init, with the status of the refused step in the
        // brackets.
        EXPECT_THAT(c.op.messages,
                    ElementsAre("Unable to initialize kvx7720 (VXI0::24::INSTR: System error.).  "
                                "Livemode disabled."));
        EXPECT_FALSE(c.Live());
        EXPECT_EQ(c.app.activeColour, kActiveColorEmulated);
        // One close and no more, since the session was really opened by init before its set-up was
        // refused.
        EXPECT_THAT(c.libraries.driver.Traffic("close"), ElementsAre("close|||"));
    }
}

TEST(ConnectLiveTest, AnInitialisationWarningDoesNotLeaveTheSessionOpen) {
    Connection c;
    c.libraries.visa.resources = {Vxi("VXI0::24::INSTR")};
    // A positive status is a warning, so init may well have produced a session although the
    // program treats the result as a failure. Without a close that session would be left open.
    c.libraries.driver.initStatus = 1;
    c.Connect();
    EXPECT_THAT(c.libraries.driver.Traffic("close"), ElementsAre("close|||"));
}

// Raw sockets that the VISA configuration names are searched for too, and
// their identity query carries the line feed that ends a message there.
TEST(ConnectLiveTest, ConfiguredSocketsAreFoundAndAskedWithALineFeed) {
    const struct {
        const char* name;
        std::vector<FakeResource> resources;
        std::vector<std::string> offered; // empty: no dialog
        // The complete init entry as the driver records it, not the bare descriptor.
        std::string opened;
    } cases[] = {
        {"socket only",
         {Resource("TCPIP0::127.0.0.1::5025::SOCKET", VI_INTF_TCPIP)},
         {},
         "init|TCPIP0::127.0.0.1::5025::SOCKET|0|0"},
        {"instrument and socket",
         {Gpib("GPIB0::9::INSTR"), Resource("TCPIP0::lab::5025::SOCKET", VI_INTF_TCPIP)},
         {"GPIB0::9::INSTR", "TCPIP0::lab::5025::SOCKET"},
         "init|TCPIP0::lab::5025::SOCKET|0|0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.libraries.visa.resources = k.resources;
        // Picks the second candidate, the socket, where there are two. The case with the socket
        // alone shows no dialog and leaves the answer unused.
        c.op.selectAnswers = {1};
        c.Connect();
        // Without a dialog the list of the last candidates stays empty, so this one comparison
        // also proves that nothing was asked.
        EXPECT_EQ(c.op.lastCandidates, k.offered);
        EXPECT_THAT(c.Inits(), ElementsAre(k.opened));
        const auto& calls = c.libraries.visa.calls;
        // Sockets do not match the ?*INSTR pattern and therefore need a search of their own.
        EXPECT_THAT(calls, testing::Contains("viFindRsrc TCPIP?*SOCKET"));
        // The socket: termination character '\n' enabled, then the query.
        const auto write = std::find_if(calls.begin(), calls.end(), [](const std::string& s) {
            // The line feed in the search text keeps the plain query sent to a GPIB instrument
            // from being taken for the socket's.
            return s.rfind("viWrite", 0) == 0 && s.find("*IDN?\n") != std::string::npos;
        });
        // The iterator is dereferenced next, so a missing query has to end the test here.
        ASSERT_NE(write, calls.end());
        // Cuts out the session number. "viWrite " takes 8 characters, so in "viWrite 101 *IDN?\n"
        // the next space is at 11 and the 3 characters from position 8 are "101".
        const std::string session = write->substr(8, write->find(' ', 8) - 8);
        const auto termChar =
            std::find(calls.begin(), write, "viSetAttribute " + session + " 3FFF0018 10");
        const auto termCharOn =
            std::find(calls.begin(), write, "viSetAttribute " + session + " 3FFF0038 1");
        // Both searches end at the query and return that position when nothing is found. Being
        // different from it therefore means that the attribute was set, and set before the query
        // was sent.
        EXPECT_NE(termChar, write);
        EXPECT_NE(termCharOn, write);
        // A GPIB instrument still gets the query without a line feed.
        if (k.resources.size() > 1) {
            // Contains compares whole entries, so a query with a line feed added would not match.
            // Session 100 belongs to the GPIB resource, which is opened first.
            EXPECT_THAT(calls, testing::Contains("viWrite 100 *IDN?"));
        }
    }
}

// Errors an earlier user left in the instrument are shown once, when the
// session opens, and are no longer there to fail the first command.
TEST(ConnectLiveTest, ErrorsQueuedBeforeTheSessionAreShownOnceInOneBox) {
    const struct {
        const char* name;
        // Code and text of each error in the order the instrument hands them out, which is also
        // their order in the message.
        std::deque<std::pair<ViInt32, std::string>> queue;
        std::vector<std::string> messages;
    } cases[] = {
        {"none", {}, {}},
        {"three",
         {{-113, "Undefined header"}, {-221, "Settings conflict"}, {-350, "Queue overflow"}},
         {"The instrument reported these errors before this session:\n"
          "-113,\"Undefined header\"\n-221,\"Settings conflict\"\n-350,\"Queue overflow\""}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.libraries.visa.resources = {Vxi("VXI0::24::INSTR")};
        c.libraries.driver.errorQueue = k.queue;
        c.Connect();
        // Old errors are reported but do not prevent the live session.
        EXPECT_TRUE(c.Live());
        EXPECT_EQ(c.op.messages, k.messages);
        EXPECT_TRUE(c.libraries.driver.errorQueue.empty());
        // The event status is read first, so that its error bits are cleared.
        const auto traffic = c.libraries.driver.Traffic();
        // The event status query must be present: if it were missing, its iterator would be the
        // end and the order check below would fail.
        const auto esr = std::find(traffic.begin(), traffic.end(), "cmdInt16_Q|*ESR?||");
        const auto firstError = std::find(traffic.begin(), traffic.end(), "error_query|||");
        EXPECT_LT(esr, firstError);
        // The queue is read until it answers that there is no error, which takes one read more
        // than there are errors: four for the three queued here and one for an empty queue.
        EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "error_query|||"),
                  static_cast<long>(k.queue.size()) + 1);
    }
}

} // namespace
