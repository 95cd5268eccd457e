// The Frequency panel against a live instrument over the scripted driver
// fake: real widgets, real clicks and number dialogs, with the assertions on
// the SCPI traffic. The function and the frequency mode come from the
// settings record, as the Main panel leaves them there.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/SfpApp.h"
#include <QPushButton>

#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "panels/FreqDlg.h"
#include "panels/FreqLimits.h"
#include "panels/PanelObjects.h"
#include "support/CaseNames.h"
#include "support/CodeNumbers.h"
#include "support/FakeDriver.h"
#include "support/GeneratorOnFake.h"
#include "support/PanelFixture.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"

namespace {

// The queries of UpdateSourceAndLimits after the source: limits, then values.
const Strings kSweepLimitQueries = {
    "SOUR:FREQ:STOP? MAX", "SOUR:FREQ:STOP? MIN", "SOUR:FREQ:STAR? MAX", "SOUR:FREQ:STAR? MIN",
    "SOUR:FREQ:CENT? MAX", "SOUR:FREQ:CENT? MIN", "SOUR:FREQ:SPAN? MAX", "SOUR:FREQ:SPAN? MIN",
    "SOUR:FREQ:STOP?",     "SOUR:FREQ:STAR?",     "SOUR:FREQ:CENT?",     "SOUR:FREQ:SPAN?"};
// UpdateLimits with a function other than DC.
const Strings kLimitQueries = {"FREQ? MIN", "FREQ? MAX", "SOUR:SWE:TIME? MIN",
                               "SOUR:SWE:TIME? MAX"};
// Start, stop, center, span: the order in which a refresh in sweep mode first reads the four
// values. The read-back list below holds the same four queries in another order, and the two can't
// be swapped, because the tests compare the recorded queries as a whole sequence.
const Strings kSweepValues = {"SOUR:FREQ:STAR?", "SOUR:FREQ:STOP?", "SOUR:FREQ:CENT?",
                              "SOUR:FREQ:SPAN?"};
// The read-back of the coupled pair: center, span, start, stop.
const Strings kPairReadBack = {"SOUR:FREQ:CENT?", "SOUR:FREQ:SPAN?", "SOUR:FREQ:STAR?",
                               "SOUR:FREQ:STOP?"};

// Appends the lists one after the other and keeps repeats. That matters because some expected
// sequences hold the same block twice: the list mode case has kLimitQueries two times in a row,
// and a refresh that asked once would have to fail it.
Strings Join(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Scripts a complete, consistent instrument before any panel exists, so that a test states only
// what differs from it. A test overrides a reply by answering the same query again, or changes the
// settings record, and must do so before it opens the dialog if the opening is to see it.
class FreqDlgTest : public PanelFixture<CFreqDlg, CFreqObj> {
protected:
    FreqDlgTest() {
        // Sine and sweep are the starting point for every test here. A sine shows no range toggle
        // and isn't asked for its range, so a test about the range has to choose another function
        // first.
        app.settings.functionCode = FunctionCode::Sine;
        app.settings.frequencyMode = FrequencyMode::Sweep;
        // A 1 to 2 kHz linear sweep of 1 s on INT 1, stopped.
        for (const auto& [query, reply] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"SOUR:ROSC:SOUR?", "INT"},
                 {"SOUR:SWE:SPAC?", "LIN"},
                 {"FREQ:FSK:SOUR? ", "TTLT2"},
                 {"SOUR:FREQ:FSK? ", "+1.00000000E+003,+3.00000000E+003"}})
            fake.Answer(query, reply);
        // The numbers agree with each other: 1000 to 2000 Hz gives a center of 1500 and a span of
        // 1000, and all four lie within their limits, so opening has nothing to clamp. The two
        // kinds of maximum differ on purpose of the checks, 10.7 MHz for the sweep queries and 15
        // MHz for FREQ? MAX, so an assertion can tell which one was used. The condition of 0 means
        // stopped, hence no ABOR and INIT:IMM around a command unless a test sets kRunning.
        for (const auto& [query, value] :
             std::initializer_list<std::pair<const char*, double>>{{"SOUR:FREQ:STAR?", 1000.0},
                                                                   {"SOUR:FREQ:STOP?", 2000.0},
                                                                   {"SOUR:FREQ:CENT?", 1500.0},
                                                                   {"SOUR:FREQ:SPAN?", 1000.0},
                                                                   {"SOUR:FREQ:RANG? ", 1.0},
                                                                   {"OUTP:STAT?", 0.0},
                                                                   {"SOUR:ROSC:FREQ:EXT?", 1e6},
                                                                   {"SOUR:FREQ:STOP? MAX", 10.7e6},
                                                                   {"SOUR:FREQ:STOP? MIN", 0.0},
                                                                   {"SOUR:FREQ:STAR? MAX", 10.7e6},
                                                                   {"SOUR:FREQ:STAR? MIN", 0.0},
                                                                   {"SOUR:FREQ:CENT? MAX", 10.7e6},
                                                                   {"SOUR:FREQ:CENT? MIN", 0.0},
                                                                   {"SOUR:FREQ:SPAN? MAX", 10.7e6},
                                                                   {"SOUR:FREQ:SPAN? MIN", 0.0},
                                                                   {"FREQ? MIN", 1e-6},
                                                                   {"FREQ? MAX", 15e6},
                                                                   {"SOUR:SWE:TIME? MIN", 0.001},
                                                                   {"SOUR:SWE:TIME? MAX", 1000.0},
                                                                   {"SOUR:SWE:TIME?", 1.0},
                                                                   {kCondition.c_str(), 0.0}})
            fake.Answer(query, value);
    }
};

// ---- Opening: what is asked, in order, by mode -----------------------------

struct RefreshCase {
    // Printed by PrintTo as the label of the case, so it has to be unique within the table.
    const char* name;
    FrequencyMode mode;
    FunctionCode function;
    // It replaces the fixture's "INT", because a later answer to the same query takes the place of
    // the earlier one.
    const char* source; // the reply to SOUR:ROSC:SOUR?
    // The complete sequence from the first query to the last. Adding, dropping or moving a single
    // query in the panel's refresh means changing this list.
    Strings queries;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RefreshCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the scripted fixture with a case parameter. The fixture's constructor runs first, and the
// test body then puts the case's values over its defaults.
class FreqDlgRefresh : public FreqDlgTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(FreqDlgRefresh, OpeningAsksWhatTheModeShowsInOrderAndSendsNothing) {
    const RefreshCase& c = GetParam();
    app.settings.frequencyMode = c.mode;
    app.settings.functionCode = c.function;
    fake.Answer("SOUR:ROSC:SOUR?", c.source);
    // Built directly and not through Open(), since the traffic of the opening itself is what is
    // checked here. The tests that call Open() expect to see just the traffic that follows it.
    dialog = new CFreqDlg(frame.centralWidget(), panel);
    EXPECT_EQ(Queries(), c.queries);
    EXPECT_EQ(Commands(), Strings()) << "every frequency lies within its limits";
    EXPECT_EQ(op.messages, Strings());
}

// Four modes, each with another function and source. The block of sweep limits is asked for in all
// four, even where no sweep is shown, because the clamping of the sweep frequencies doesn't depend
// on the mode. The range query leads in the three cases whose function isn't a sine, DC included.
INSTANTIATE_TEST_SUITE_P(
    Modes, FreqDlgRefresh,
    ::testing::Values(
        // A sine has no range; a sweep reads its frequencies, the external
        // reference, time and spacing, and the pair once more at the end.
        RefreshCase{"sweep", FrequencyMode::Sweep, FunctionCode::Sine, "INT",
                    Join({kSweepValues,
                          {"OUTP:STAT?", "SOUR:ROSC:SOUR?", "SOUR:ROSC:FREQ:EXT?"},
                          kSweepLimitQueries,
                          kLimitQueries,
                          {"SOUR:SWE:TIME?", "SOUR:SWE:SPAC?"},
                          kPairReadBack,
                          kLimitQueries})},
        RefreshCase{"fsk", FrequencyMode::Fsk, FunctionCode::Square, "EXT",
                    Join({{"SOUR:FREQ:RANG? ", "OUTP:STAT?", "SOUR:ROSC:SOUR?"},
                          kSweepLimitQueries,
                          {"FREQ:FSK:SOUR? "},
                          kLimitQueries,
                          {"SOUR:FREQ:FSK? "},
                          kLimitQueries})},
        RefreshCase{"list", FrequencyMode::List, FunctionCode::Ramp, "CLK10",
                    Join({{"SOUR:FREQ:RANG? ", "OUTP:STAT?", "SOUR:ROSC:SOUR?"},
                          kSweepLimitQueries,
                          kLimitQueries,
                          kLimitQueries})},
        // DC has no frequency limits to ask for.
        RefreshCase{
            "contin., DC", FrequencyMode::Cw, FunctionCode::Dc, "INT2",
            Join({{"SOUR:FREQ:RANG? ", "OUTP:STAT?", "SOUR:ROSC:SOUR?"}, kSweepLimitQueries})}),
    ByPrintedCase());

TEST_F(FreqDlgTest, OpeningShowsWhatTheInstrumentHoldsAndEveryItemCarriesItsCode) {
    // With center and span as the pair, the buttons checked below are the ones the layout shows in
    // sweep mode.
    app.settings.sweepPairMode = SweepPairMode::CenterSpan;
    dialog = new CFreqDlg(frame.centralWidget(), panel);
    EXPECT_EQ(dialog->titleBox->Text(), QStringLiteral("Frequency Panel"));
    EXPECT_EQ(dialog->editMode->currentText(), QStringLiteral("Center / Span"));
    EXPECT_EQ(dialog->source->currentText(), QStringLiteral("INT 1"));
    // The values are shown with a unit prefix: the reply 1500 becomes "1.5 k", and the span of
    // 1000 becomes "1 k".
    EXPECT_EQ(dialog->centerButton->Text(), QStringLiteral("1.5 k"));
    EXPECT_EQ(dialog->spanButton->Text(), QStringLiteral("1 k"));
    EXPECT_EQ(dialog->spacingToggle->Caption(), QStringLiteral("Linear"));
    EXPECT_EQ(dialog->sweepTimeButton->realMaximum, 1000.0);
    // The start button takes its range from FREQ? MAX, 15 MHz, and not from the sweep's own start
    // maximum of 10.7 MHz, which serves the clamping.
    EXPECT_EQ(dialog->startButton->realMaximum, 15e6);
    // Size and positions are compared through the dialog's own unit conversion, so the expected
    // numbers are layout units and not pixels.
    EXPECT_EQ(dialog->size(), QSize(dialog->dlu.X(180), dialog->dlu.Y(180)));
    EXPECT_EQ(dialog->startButton->geometry(), dialog->Dlu(79, 39, 40, 13));
    EXPECT_EQ(dialog->externalButton->geometry(), dialog->Dlu(79, 128, 41, 13));
    // In these three lists the code stored with an item equals its position. Inserting or
    // reordering an item therefore shifts the codes of those after it, and this loop is what
    // notices a code left behind.
    for (QComboBox* combo : {dialog->editMode, dialog->source, dialog->fskSource})
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_EQ(combo->itemData(i).toInt(), i) << combo->itemText(i).toStdString();
    // Trigger numbers and positions are not the same: trigger 7 sits at position 8, the last of
    // nine.
    EXPECT_EQ(dialog->fskSource->count(), 9);
    EXPECT_EQ(dialog->fskSource->itemText(8), QStringLiteral("TTL Trigger 7"));
}

// The single reply "+1.00000000E+003,+3.00000000E+003" is split at the comma into 1000 and 3000.
// Both go into the settings record together with the flag that marks them as known, which a later
// entry relies on when it sends the pair.
TEST_F(FreqDlgTest, FskFrequenciesReadBecomeTheSettingsRecordsOwn) {
    app.settings.frequencyMode = FrequencyMode::Fsk;
    Open();
    EXPECT_EQ(app.settings.fskFrequency1, 1000.0);
    EXPECT_EQ(app.settings.fskFrequency2, 3000.0);
    EXPECT_TRUE(app.settings.fskFrequenciesKnown);
    EXPECT_EQ(dialog->fsk2Button->Text(), QStringLiteral("3 k"));
    EXPECT_EQ(dialog->fskSource->currentText(), QStringLiteral("TTL Trigger 2"));
}

// The FSK frequencies go out as a pair: entering one never sends an other
// one that this session neither read nor set.
TEST_F(FreqDlgTest, AnFskFrequencySendsTheOtherOnlyOnceItIsKnown) {
    app.settings.frequencyMode = FrequencyMode::Fsk;
    // The failure is scripted before Open(), so that the read during the opening already fails and
    // the pair stays unknown. The status makes the panel look for the instrument's error text,
    // which the queue entry supplies.
    fake.FailCommand("SOUR:FREQ:FSK? ", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-100, "Command error"});
    Open();
    // The rest of the test has no meaning if the pair is known already, so it ends here in that
    // case.
    ASSERT_FALSE(app.settings.fskFrequenciesKnown);
    // Still unreadable: said once, nothing sent, no entry dialog (one that
    // opened would be cancelled, and the helper gives up soon after).
    fake.errorQueue.push_back({-100, "Command error"});
    // The modal helper shows up as a timer among the children of qApp. Counting those timers
    // before and after tells when it has given up, without access to the helper itself.
    const auto helpers = [] { return qApp->findChildren<QTimer*>().size(); };
    const auto before = helpers();
    bool asked = false;
    AnswerNextModal(
        [&asked](QWidget* modal) {
            asked = true;
            modal->close();
        },
        50);
    QTest::mouseClick(dialog->fsk1Button, Qt::LeftButton);
    // The wait has to come before the test goes on. A helper still alive would close the entry
    // dialog that Enter() opens further down, and it holds a reference to the local variable
    // asked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return helpers() == before; }, 5000));
    EXPECT_FALSE(asked);
    EXPECT_EQ(Commands(), Strings());
    // One message for the click. The failed read of the opening isn't in the list, because Open()
    // leaves the records empty for what follows.
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Command error"});
    EXPECT_FALSE(app.settings.fskFrequenciesKnown);
    // Readable again: asked for before the entry, then sent with it.
    fake.FailCommand("SOUR:FREQ:FSK? ", 0);
    // Drops the calls recorded so far, so that the queries and commands checked below come from
    // this second entry alone.
    fake.ClearCalls();
    Enter(dialog->fsk1Button, "1.5k");
    // The entry "1.5k" becomes 1500, and 3000 is the second value of the scripted reply. It can
    // only have come from a read made after the failure was lifted, as the opening's read failed.
    EXPECT_EQ(Commands(), Strings{"cmdString|SOUR:FREQ:FSK |1500,3000|1"});
    const Strings queries = Queries();
    EXPECT_NE(std::find(queries.begin(), queries.end(), "SOUR:FREQ:FSK? "), queries.end());
    EXPECT_TRUE(app.settings.fskFrequenciesKnown);
}

// ---- The layout ------------------------------------------------------------

struct LayoutCase {
    FrequencyMode mode;
    // Matters in sweep mode. The FSK case of the table sets center and span here and still expects
    // neither of them to be shown.
    SweepPairMode pairMode;
    FunctionCode function;
    const char* source;
    // Names from the controls table of the test, divided by single blanks and in the order of that
    // table. An empty string means that none of them is shown.
    const char* shown; // the mode-dependent controls shown, in a fixed order
};

// These cases have no name of their own, so the four inputs together make the label. Two rows with
// the same four inputs would get the same label.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << Number(c.mode) << "/" << Number(c.pairMode) << "/" << Number(c.function) << "/"
        << c.source;
}

class FreqDlgLayout : public FreqDlgTest, public ::testing::WithParamInterface<LayoutCase> {};

// Turns the visible controls into one string and compares it with the row, so a control that is
// wrongly shown fails the test just as one that is missing does. Labels are checked in both
// directions: shown with their control and hidden with it.
TEST_P(FreqDlgLayout, ModeEditModeFunctionAndSourceDecideWhatIsShown) {
    const LayoutCase& c = GetParam();
    app.settings.frequencyMode = c.mode;
    app.settings.sweepPairMode = c.pairMode;
    app.settings.functionCode = c.function;
    fake.Answer("SOUR:ROSC:SOUR?", c.source);
    Open();
    CFreqDlg& d = *dialog;
    // Each control with its label (null: none of its own).
    const struct {
        // The name used in the expected strings. The order of the entries fixes the order of the
        // names there, so moving an entry here means rewriting the rows of the table.
        const char* name;
        QWidget* control;
        QWidget* label;
    } controls[] = {
        {"editMode", d.editMode, d.editModeLabel},
        {"start", d.startButton, d.startLabel},
        {"stop", d.stopButton, d.stopLabel},
        {"center", d.centerButton, d.centerLabel},
        {"centerHz", d.centerHz, nullptr},
        {"span", d.spanButton, d.spanLabel},
        {"spanHz", d.spanHz, nullptr},
        {"fsk1", d.fsk1Button, d.fsk1Label},
        {"fsk2", d.fsk2Button, d.fsk2Label},
        {"fskSource", d.fskSource, d.fskSourceLabel},
        {"hz1", d.firstRowHz, nullptr},
        {"hz2", d.secondRowHz, nullptr},
        {"spacing", d.spacingToggle, nullptr},
        {"sweepTime", d.sweepTimeButton, d.sweepTimeLabel},
        {"external", d.externalButton, d.externalLabel},
        {"range", d.rangeToggle, d.rangeLabel},
    };
    std::string shown;
    for (const auto& w : controls) {
        // isHidden() tells whether the control itself was hidden, whatever the state of its
        // parents. isVisible() would also be false when the window around it isn't on screen.
        if (w.control->isHidden())
            continue;
        if (w.label) {
            EXPECT_FALSE(w.label->isHidden()) << w.name << "'s label";
        }
        shown += (shown.empty() ? "" : " ") + std::string(w.name);
    }
    // The opposite direction: a label must not stay behind when its control is hidden, which the
    // loop above passes over with its continue.
    for (const auto& w : controls)
        if (w.label && w.control->isHidden()) {
            EXPECT_TRUE(w.label->isHidden()) << w.name << "'s label";
        }
    EXPECT_EQ(shown, c.shown);
    // The source and the bottom row are there in every mode.
    EXPECT_FALSE(d.source->isHidden());
}

using FM = FrequencyMode;
using PM = SweepPairMode;
using FC = FunctionCode;

// Three independent rules meet in these rows. The mode and pair choose the frequency buttons, with
// hz1 beside start and hz2 beside stop, and both of them for the FSK pair. The sources EXT, ECLT0
// and ECLT1 add the external frequency, while INT, INT2 and CLK10 do not. The functions other than
// sine add the range in the rows that use them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreqDlgLayout,
    ::testing::Values(
        LayoutCase{FM::Cw, PM::StartStop, FC::Sine, "INT", ""},
        LayoutCase{FM::Fixed, PM::StartStop, FC::Square, "EXT", "external range"},
        LayoutCase{FM::Sweep, PM::StartStop, FC::Sine, "INT",
                   "editMode start stop hz1 hz2 spacing sweepTime"},
        LayoutCase{FM::Sweep, PM::StartCenter, FC::Sine, "INT",
                   "editMode start center centerHz hz1 spacing sweepTime"},
        LayoutCase{FM::Sweep, PM::StartSpan, FC::Sine, "INT",
                   "editMode start span spanHz hz1 spacing sweepTime"},
        LayoutCase{FM::Sweep, PM::CenterSpan, FC::Ramp, "ECLT0",
                   "editMode center centerHz span spanHz spacing sweepTime external range"},
        LayoutCase{FM::Sweep, PM::CenterStop, FC::Sine, "INT",
                   "editMode stop center centerHz hz2 spacing sweepTime"},
        LayoutCase{FM::Sweep, PM::StopSpan, FC::User, "CLK10",
                   "editMode stop span spanHz hz2 spacing sweepTime range"},
        LayoutCase{FM::List, PM::StartStop, FC::Triangle, "ECLT1", "sweepTime external range"},
        LayoutCase{FM::Fsk, PM::CenterSpan, FC::Sine, "INT2", "fsk1 fsk2 fskSource hz1 hz2"}),
    ByPrintedCase());

TEST_F(FreqDlgTest, ChangingTheEditModeSendsNothingAndShowsTheOtherPair) {
    Open();
    Choose(dialog->editMode, "Center / Stop");
    EXPECT_EQ(Commands(), Strings());
    // A change of the pair is a matter of display, so it sends nothing, but the four values are
    // read again so that the buttons now shown hold current numbers.
    EXPECT_EQ(Queries(), kPairReadBack);
    EXPECT_EQ(app.settings.sweepPairMode, SweepPairMode::CenterStop);
    EXPECT_TRUE(dialog->startButton->isHidden());
    EXPECT_FALSE(dialog->centerButton->isHidden());
    EXPECT_FALSE(dialog->stopButton->isHidden());
}

// ---- The actions -----------------------------------------------------------

struct ActionCase {
    const char* name;
    // May be null when the fixture's defaults will do. It gets the fake and the settings record as
    // arguments, since the lambdas in the table are not members of the fixture.
    std::function<void(FreqDlgTest&, FakeDriver&, SfpApp&)> setup; // before opening
    std::function<void(CFreqDlg&)> act;
    // The commands expected after the opening, in order. The test also expects that no message was
    // shown to the operator.
    Strings sent;
};

void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

// The two static members are public forwards to the fixture's Choose and Enter. The lambdas in the
// table have no fixture object at hand, so they reach the helpers through the class name.
class FreqDlgAction : public FreqDlgTest, public ::testing::WithParamInterface<ActionCase> {
public:
    static void ChooseItem(QComboBox* combo, const char* text) { Choose(combo, text); }
    static void EnterValue(CValueButton* button, const char* text) { Enter(button, text); }
};

TEST_P(FreqDlgAction, SendsItsCallsInOrder) {
    const ActionCase& c = GetParam();
    // An empty std::function throws when called, so a null setup has to be skipped.
    if (c.setup)
        c.setup(*this, fake, app);
    // The opening lies between setup and action: what setup scripted is read by the panel now, and
    // the action then works on that state.
    Open();
    c.act(*dialog);
    EXPECT_EQ(Commands(), c.sent);
    EXPECT_EQ(op.messages, Strings());
}

// Makes the condition query report a running signal. The panel is then expected to put ABOR before
// and INIT:IMM after the changes that need a stopped signal.
void Running(FreqDlgTest&, FakeDriver& f, SfpApp&) {
    f.Answer(kCondition, kRunning);
}
// An external reference of 1 MHz in use, with the sweep's ends given.
std::function<void(FreqDlgTest&, FakeDriver&, SfpApp&)>
External(FunctionCode function, double rangeCode, double start, double stop) {
    // The captures have to be copies: the lambda is stored in the table and called long after
    // External() has returned and its parameters are gone.
    return [=](FreqDlgTest&, FakeDriver& f, SfpApp& a) {
        a.settings.functionCode = function;
        f.Answer("SOUR:ROSC:SOUR?", "EXT");
        // Code 1 is "High" and 0 is "Low". It decides for square and ramp whether the limit comes
        // from a formula or from the instrument's own maximum; for a sine it has no effect.
        f.Answer("SOUR:FREQ:RANG? ", rangeCode);
        f.Answer("SOUR:FREQ:STAR?", start);
        f.Answer("SOUR:FREQ:STOP?", stop);
        f.Answer("FREQ? MAX", 2e6); // the instrument's own, from 1 MHz
    };
}

const auto kEnterExternal4MHz = [](CFreqDlg& d) {
    FreqDlgAction::EnterValue(d.externalButton, "4M");
};

// An expected string has its fields divided by bars, beginning with the kind of call, the command
// and the value: "cmdReal|SOUR:FREQ:STAR|500|1" sends 500, and "cmd|ABOR||" carries no value. A
// blank at the end of a command, as in "SOUR:FREQ:FSK |", is part of the text compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreqDlgAction,
    ::testing::Values(
        // A sweep frequency goes out with the signal stopped around it.
        ActionCase{"start while running",
                   Running,
                   [](CFreqDlg& d) { FreqDlgAction::EnterValue(d.startButton, "500"); },
                   {"cmd|ABOR||", "cmdReal|SOUR:FREQ:STAR|500|1", "cmd|INIT:IMM||"}},
        ActionCase{"span",
                   [](FreqDlgTest&, FakeDriver&, SfpApp& a) {
                       // The span button is shown for this pair and not for start and stop, so the
                       // pair has to be set before the panel opens.
                       a.settings.sweepPairMode = SweepPairMode::CenterSpan;
                   },
                   [](CFreqDlg& d) { FreqDlgAction::EnterValue(d.spanButton, "200"); },
                   {"cmdReal|SOUR:FREQ:SPAN|200|1"}},
        // A timed sweep runs on the timer.
        ActionCase{"sweep time",
                   nullptr,
                   [](CFreqDlg& d) { FreqDlgAction::EnterValue(d.sweepTimeButton, "2"); },
                   {"cmdReal|SOUR:SWE:TIME|2|1", "cmdString|TRIG:SWE:SOUR |TIM|1"}},
        ActionCase{"range while running",
                   [](FreqDlgTest& t, FakeDriver& f, SfpApp& a) {
                       // Two conditions are needed together: a running signal for the stop and
                       // restart, and a function other than sine, because a sine shows no range
                       // toggle. The scripted range code is 1, so one click sends 0.
                       Running(t, f, a);
                       a.settings.functionCode = FunctionCode::Square;
                   },
                   [](CFreqDlg& d) { QTest::mouseClick(d.rangeToggle, Qt::LeftButton); },
                   {"cmd|ABOR||", "cmdInt|SOUR:FREQ:RANG |0|1", "cmd|INIT:IMM||"}},
        ActionCase{"spacing",
                   nullptr,
                   [](CFreqDlg& d) { QTest::mouseClick(d.spacingToggle, Qt::LeftButton); },
                   {"cmdString|SOUR:SWE:SPAC|LOG|1"}},
        // The external frequency goes out before the source.
        ActionCase{"source external",
                   nullptr,
                   [](CFreqDlg& d) { FreqDlgAction::ChooseItem(d.source, "EXTERNAL"); },
                   {"cmdReal|SOUR:ROSC:FREQ:EXT|42949672|1", "cmdString|SOUR:ROSC:SOUR|EXT|1"}},
        ActionCase{"source ECL trigger 1 while running",
                   Running,
                   [](CFreqDlg& d) { FreqDlgAction::ChooseItem(d.source, "ECL TRIG 1"); },
                   {"cmd|ABOR||", "cmdReal|SOUR:ROSC:FREQ:EXT|42949672|1",
                    "cmdString|SOUR:ROSC:SOUR|ECLT1|1", "cmd|INIT:IMM||"}},
        ActionCase{"source CLK 10",
                   nullptr,
                   [](CFreqDlg& d) { FreqDlgAction::ChooseItem(d.source, "CLK 10"); },
                   {"cmdString|SOUR:ROSC:SOUR|CLK10|1"}},
        ActionCase{"FSK key source",
                   [](FreqDlgTest&, FakeDriver&, SfpApp& a) {
                       // Set before the opening because the layout shows the key source in FSK
                       // mode and not in the fixture's sweep mode.
                       a.settings.frequencyMode = FrequencyMode::Fsk;
                   },
                   [](CFreqDlg& d) { FreqDlgAction::ChooseItem(d.fskSource, "TTL Trigger 3"); },
                   {"cmdString|SOUR:FREQ:FSK:SOUR |TTLT3|1"}},
        // The other FSK frequency goes along as read.
        ActionCase{"FSK frequency #1",
                   [](FreqDlgTest&, FakeDriver&, SfpApp& a) {
                       a.settings.frequencyMode = FrequencyMode::Fsk;
                   },
                   [](CFreqDlg& d) { FreqDlgAction::EnterValue(d.fsk1Button, "1.5k"); },
                   {"cmdString|SOUR:FREQ:FSK |1500,3000|1"}},
        // Sine from 4 MHz reaches 1 MHz: a stop above it comes down, and a
        // start above it too goes to 1 Hz first.
        ActionCase{"external, start and stop above the limit",
                   External(FunctionCode::Sine, 1, 3e6, 5e6),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:FREQ:STAR|1|1", "cmdReal|SOUR:FREQ:STOP|1000000|1",
                    "cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        ActionCase{"external, stop above the limit",
                   External(FunctionCode::User, 1, 1e3, 5e6),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:FREQ:STOP|1000000|1", "cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        ActionCase{"external, within the limit",
                   External(FunctionCode::Sine, 1, 1e3, 5e5),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        // Square in "High" reaches a sixteenth of the reference: 250 kHz.
        ActionCase{"external, square high",
                   External(FunctionCode::Square, 1, 1e3, 5e5),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:FREQ:STOP|250000|1", "cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        // In "Low" the instrument's 2 MHz maximum from 1 MHz becomes 8 MHz
        // from 4 MHz, never 0.
        ActionCase{"external, ramp low",
                   External(FunctionCode::Ramp, 0, 1e3, 9e6),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:FREQ:STOP|8000000|1", "cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        ActionCase{"external, ramp low within",
                   External(FunctionCode::Ramp, 0, 1e3, 5e6),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}},
        // This panel's INIT:IMMediate sends no FSK frequencies, even known ones.
        ActionCase{"INIT:IMMediate in FSK",
                   [](FreqDlgTest&, FakeDriver&, SfpApp& a) {
                       a.settings.frequencyMode = FrequencyMode::Fsk;
                   },
                   [](CFreqDlg& d) { QTest::mouseClick(d.initiateButton, Qt::LeftButton); },
                   {"cmd|INIT:IMM||"}},
        ActionCase{"INIT:IMMediate in sweep",
                   [](FreqDlgTest&, FakeDriver&, SfpApp& a) { a.settings.fixedFrequency = 1000; },
                   [](CFreqDlg& d) { QTest::mouseClick(d.initiateButton, Qt::LeftButton); },
                   {"cmdReal|SOUR:FREQ1:CW |1000|1", "cmd|INIT:IMM||"}},
        ActionCase{"output",
                   nullptr,
                   [](CFreqDlg& d) { QTest::mouseClick(d.outputToggle, Qt::LeftButton); },
                   {"cmdInt|OUTP:STAT |1|1"}},
        ActionCase{"abort",
                   nullptr,
                   [](CFreqDlg& d) { QTest::mouseClick(d.abortButton, Qt::LeftButton); },
                   {"cmd|ABOR||"}},
        // DC has no limit: no adjustment.
        ActionCase{"external, DC",
                   External(FunctionCode::Dc, 0, 3e6, 5e6),
                   kEnterExternal4MHz,
                   {"cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"}}),
    ByPrintedCase());

// The range of an FSK frequency is set when its button is clicked, so each case opens the panel,
// clicks, cancels the entry and then reads the limits left on the button.
TEST_F(FreqDlgTest, TheFskRangeFollowsTheReferenceAndTheFunction) {
    const struct {
        const char* name;
        FunctionCode function;
        double rangeCode;
        const char* source;
        // Sine and ARB reach a quarter of the reference, square in "High" a sixteenth: 10 MHz / 16
        // = 625 kHz for CLK 10. For the triangle in "Low" the expected 15 MHz is the scripted
        // reply to FREQ? MAX, unscaled because the reference stays the same.
        double maximum; // of Frequency #1's range
    } cases[] = {
        {"sine, INT 1", FunctionCode::Sine, 1, "INT", 10e6},
        {"ARB, INT 2", FunctionCode::User, 1, "INT2", 42949672.96 * 0.25},
        {"square high, CLK 10", FunctionCode::Square, 1, "CLK10", 625e3},
        {"triangle high, INT 1", FunctionCode::Triangle, 1, "INT", 50e3},
        // "Low": the instrument's own maximum, never 0.
        {"triangle low, INT 1", FunctionCode::Triangle, 0, "INT", 15e6},
        // An external source before any entry: the frequency it was given.
        {"sine, external", FunctionCode::Sine, 1, "EXT", 42949672.0 * 0.25},
    };
    for (const auto& c : cases) {
        app.settings.frequencyMode = FrequencyMode::Fsk;
        app.settings.functionCode = c.function;
        fake.Answer("SOUR:FREQ:RANG? ", c.rangeCode);
        fake.Answer("SOUR:ROSC:SOUR?", c.source);
        Open();
        // Has to be arranged before the click: the entry dialog is modal, so the click doesn't
        // return until something has closed it.
        AnswerNextModalWithText(QString(), false);
        QTest::mouseClick(dialog->fsk1Button, Qt::LeftButton);
        EXPECT_EQ(dialog->fsk1Button->realMinimum, 0.0) << c.name;
        // Compared with a tolerance of a few units in the last place, since some of the maxima are
        // products with a fraction, such as 42949672.96 * 0.25.
        EXPECT_DOUBLE_EQ(dialog->fsk1Button->realMaximum, c.maximum) << c.name;
        EXPECT_EQ(Commands(), Strings()) << c.name << ": cancelled";
        // The next case needs a panel that opens with its own function and source, so this one has
        // to go first.
        delete dialog;
    }
}

// ---- Limits and failures ---------------------------------------------------

TEST_F(FreqDlgTest, EveryRefreshClampsTheSweepIntoItsLimitsInAnyMode) {
    // Only one of these modes shows the sweep frequencies, yet the same two corrections are
    // expected in all three.
    for (FrequencyMode mode : {FrequencyMode::Cw, FrequencyMode::Sweep, FrequencyMode::Fsk}) {
        app.settings.frequencyMode = mode;
        fake.Answer(kCondition, kRunning);
        // Two of the four values are out of range: a stop of 20 MHz against a maximum of 10.7 MHz,
        // and the scripted span of 1000 Hz against a minimum raised to 2000. Start and center are
        // within their limits and must not be sent.
        fake.Answer("SOUR:FREQ:STOP?", 20e6);
        fake.Answer("SOUR:FREQ:SPAN? MIN", 2000.0);
        Open();
        // Stop above its maximum, span below its minimum; each sent with
        // the signal stopped and restarted.
        fake.Answer(kCondition, kRunning);
        // The scripted replies don't follow the commands sent, so stop still reads 20 MHz and span
        // 1000 Hz, and this refresh has to correct both again after the opening.
        dialog->RefreshAll();
        const Strings sent = Commands();
        // Each correction has its own stop and restart; they are not gathered into one pair around
        // both.
        const Strings clamps = {
            "cmd|ABOR||", "cmdReal|SOUR:FREQ:STOP|10700000|1", "cmd|INIT:IMM||",
            "cmd|ABOR||", "cmdReal|SOUR:FREQ:SPAN|2000|1",     "cmd|INIT:IMM||"};
        EXPECT_EQ(sent, clamps) << Number(mode);
        delete dialog;
    }
}

TEST_F(FreqDlgTest, AFailedLimitOrValueQuerySkipsItsComparisonOnly) {
    // All three lie above the common maximum of 10.7 MHz, so without the failures below each would
    // be corrected. That only start is sent then shows that the other two were really skipped.
    fake.Answer("SOUR:FREQ:STOP?", 20e6);
    fake.Answer("SOUR:FREQ:STAR?", 15e6);
    fake.Answer("SOUR:FREQ:SPAN?", 12e6);
    Open();
    // Stop's limits and span's value cannot be read; start's can.
    fake.FailCommand("SOUR:FREQ:STOP? MAX", kStatusInstrumentReportsError);
    fake.FailCommand("SOUR:FREQ:SPAN?", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-100, "Command error"});
    // Stop is read as 20 MHz but has no maximum to compare with, and span has a maximum but no
    // value. Both failing queries fall into the one refresh, and the operator gets a single
    // message for them.
    dialog->RefreshAll();
    EXPECT_EQ(Commands(), Strings{"cmdReal|SOUR:FREQ:STAR|10700000|1"});
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Command error"}) << "said once";
}

TEST_F(FreqDlgTest, ARefreshStepWhoseQueryFailedKeepsWhatItShowed) {
    Open();
    ASSERT_EQ(dialog->startButton->Text(), QStringLiteral("1 k"));
    // New replies are scripted even for the queries that will fail. If the panel used a reply in
    // spite of its failed status, start would become 1.2 k and the spacing would no longer read
    // "Linear".
    fake.Answer("SOUR:FREQ:STAR?", 1200.0);
    fake.Answer("SOUR:FREQ:STOP?", 1800.0);
    fake.Answer("SOUR:SWE:SPAC?", "LOG");
    fake.FailCommand("SOUR:FREQ:STAR?", kStatusInstrumentReportsError);
    fake.FailCommand("SOUR:SWE:SPAC?", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-100, "Command error"});
    dialog->RefreshAll();
    EXPECT_EQ(dialog->startButton->Text(), QStringLiteral("1 k"));
    // The stored number has to stay with the text on the button, not just the text alone.
    EXPECT_EQ(dialog->start, 1000.0);
    EXPECT_EQ(dialog->spacingToggle->Caption(), QStringLiteral("Linear"));
    // Stop was read without trouble, so it does follow the instrument: a failed step doesn't end
    // the refresh for the steps after it.
    EXPECT_EQ(dialog->stopButton->Text(), QStringLiteral("1.8 k"));
    EXPECT_EQ(op.messages.size(), 1u);
}

TEST_F(FreqDlgTest, ARefusedChangeIsSaidOnceAndTheDisplayFollowsTheInstrument) {
    const struct {
        const char* name;
        // The command that is made to fail, without its question mark, so that it is the setting
        // that gets refused and not the reading.
        const char* failing;
        std::function<void(CFreqDlg&)> act;
        Strings sent;
        // Looks at the display after the refusal. It must show what the instrument reports and not
        // the value that was tried.
        std::function<void(CFreqDlg&)> check;
    } cases[] = {
        // The refused spacing is read back, then the sweep's ends.
        {"spacing",
         "SOUR:SWE:SPAC",
         [](CFreqDlg& d) { QTest::mouseClick(d.spacingToggle, Qt::LeftButton); },
         {"cmdString|SOUR:SWE:SPAC|LOG|1"},
         [](CFreqDlg& d) { EXPECT_EQ(d.spacingToggle->Caption(), QStringLiteral("Linear")); }},
        // A failing stop adjustment still sends the external frequency.
        {"external stop",
         "SOUR:FREQ:STOP",
         [](CFreqDlg& d) { FreqDlgAction::EnterValue(d.externalButton, "4M"); },
         {"cmdReal|SOUR:FREQ:STOP|1000000|1", "cmdReal|SOUR:ROSC:FREQ:EXT|4000000|1"},
         [](CFreqDlg& d) { EXPECT_EQ(d.stopButton->Text(), QStringLiteral("5 M")); }},
    };
    for (const auto& c : cases) {
        fake.Answer("SOUR:ROSC:SOUR?", "EXT");
        // 5 MHz is within the sweep's maximum of 10.7 MHz, so the opening corrects nothing. It
        // lies above the 1 MHz that a sine reaches from a reference of 4 MHz, so entering "4M"
        // calls for a lower stop.
        fake.Answer("SOUR:FREQ:STOP?", 5e6);
        Open();
        // Scripted after the opening, so that the refusal and its message belong to the action
        // alone.
        fake.FailCommand(c.failing, kStatusInstrumentReportsError);
        fake.errorQueue.push_back({-221, "Settings conflict"});
        c.act(*dialog);
        EXPECT_EQ(Commands(), c.sent) << c.name;
        EXPECT_EQ(op.messages, Strings{"Instrument reports error: Settings conflict"}) << c.name;
        c.check(*dialog);
        // The fake lives on through the loop while the panel is replaced, so the failure has to be
        // taken back or it would still be in force for the next case.
        fake.FailCommand(c.failing, 0);
        delete dialog;
    }
}

// ---- The limit maths -------------------------------------------------------

TEST(FreqLimits, TheLowRangeLimitScalesTheInstrumentsMaximumToTheNewReference) {
    // The arguments are the instrument's maximum, the new reference and the one in use: 2 MHz * 4
    // MHz / 1 MHz = 8 MHz. The next line goes the other way, 2 MHz * 1 MHz / 4 MHz = 500 kHz. A
    // reference in use of 0 stands for unknown and must not become a divisor.
    EXPECT_EQ(ScaledInstrumentMax(2e6, 4e6, 1e6), 8e6);
    EXPECT_EQ(ScaledInstrumentMax(2e6, 1e6, 4e6), 5e5);
    // An unknown reference in use leaves the maximum as the instrument gave it.
    EXPECT_EQ(ScaledInstrumentMax(2e6, 4e6, 0.0), 2e6);
    // For these three functions the range code decides: 0 takes the instrument's maximum, 1 the
    // formula. A sine uses the formula even with code 0, and DC has no limit even with code 1.
    for (FunctionCode f : {FunctionCode::Square, FunctionCode::Triangle, FunctionCode::Ramp}) {
        EXPECT_EQ(OutputLimitKindFor(f, 0), OutputLimitKind::InstrumentMax);
        EXPECT_EQ(OutputLimitKindFor(f, 1), OutputLimitKind::Formula);
    }
    EXPECT_EQ(OutputLimitKindFor(FunctionCode::Sine, 0), OutputLimitKind::Formula);
    EXPECT_EQ(OutputLimitKindFor(FunctionCode::Dc, 1), OutputLimitKind::None);
}

// The arguments are the value, its minimum and its maximum, where a limit that couldn't be read is
// nullopt. The result holds the values to send: empty when nothing is to be corrected, 10 for 11
// in the range 0 to 10, and 0 for -1. With the crossed limit unknown the result is empty, even
// though the other limit is known.
TEST(FreqLimits, ClampingSendsTheNearerLimitAndSkipsUnknownOnes) {
    EXPECT_EQ(ClampSteps(5, 0.0, 10.0), std::vector<double>());
    EXPECT_EQ(ClampSteps(11, 0.0, 10.0), std::vector<double>{10});
    EXPECT_EQ(ClampSteps(-1, 0.0, 10.0), std::vector<double>{0});
    EXPECT_EQ(ClampSteps(11, 0.0, std::nullopt), std::vector<double>());
    EXPECT_EQ(ClampSteps(-1, std::nullopt, 10.0), std::vector<double>());
}

} // namespace
