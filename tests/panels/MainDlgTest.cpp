// The Main panel against a live instrument over the scripted driver fake:
// real widgets, real clicks and real number dialogs, with the assertions on
// the SCPI traffic the panel causes.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

#include "app/SfpApp.h"
#include "controls/BitmapStatic.h"
#include "controls/ColorStatic.h"
#include "controls/LedIndicator.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/EmulatedInstrument.h"
#include "panels/MainDlg.h"
#include "panels/PanelObjects.h"
#include "support/CaseNames.h"
#include "support/CodeNumbers.h"
#include "support/FakeDriver.h"
#include "support/GeneratorOnFake.h"
#include "support/PanelFixture.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"

namespace {

// Drives the Main panel through its widgets and checks the driver calls that result. The fixture
// scripts a complete set of replies, so a test replaces just the ones it cares about, opens the
// panel, acts on a widget and compares the recorded commands, queries, operator messages and
// settings. Replies changed before opening shape what the panel first shows, and replies changed
// afterwards shape what an action reads back. Open() leaves the call list empty, so later
// expectations hold only the traffic of the action. Tests that look at the opening traffic itself
// construct the dialog directly. Parameterised suites derive from this fixture and add a table of
// cases.
class MainDlgTest : public PanelFixture<CMainDlg, CMainObj> {
protected:
    // The replies are scripted in the constructor, ahead of any test body, so a test can answer
    // the same query again with its own value before the panel opens.
    MainDlgTest() {
        app.activeColour = kActiveColorLive;
        app.vxiSlot = 3;
        app.resourceName = "VXI0::3::INSTR";
        // A generator set to a 1 kHz, 1 V sine, stopped.
        for (const auto& [query, reply] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"SOUR:FUNC?", "SIN"},
                 {"SOUR:FREQ:MODE? ", "CW"},
                 {"SOUR:VOLT:UNIT?", "V"},
                 {"SOUR:RAMP:POL?", "NORM"},
                 {"OUTP:IMP?", "+5.00000000E+001"},
                 {"OUTP:LOAD?", "+9.90000000E+037"}})
            fake.Answer(query, reply);
        // The query texts must be spelled as the panel sends them, down to the trailing space in
        // "SOUR:FREQ? ". The condition reply of 0 stands for an idle generator; tests that need a
        // running signal replace it with kRunning.
        for (const auto& [query, value] :
             std::initializer_list<std::pair<const char*, double>>{{"VOLT?", 1.0},
                                                                   {"VOLT:OFFSET?", 0.0},
                                                                   {"SOUR:FREQ? ", 1000.0},
                                                                   {"FREQ? MIN", 1e-6},
                                                                   {"FREQ? MAX", 15e6},
                                                                   {"VOLT? MAX", 5.12},
                                                                   {"VOLT? MIN", 0.0},
                                                                   {"VOLT:OFFS? MAX", 5.0},
                                                                   {"VOLT:OFFS? MIN", -5.0},
                                                                   {"OUTP:STAT?", 0.0},
                                                                   {"OUTP:FILT:LPAS:STAT?", 0.0},
                                                                   {kCondition.c_str(), 0.0}})
            fake.Answer(query, value);
    }
};

// The list is compared element by element, so a query that is added, dropped or moved in the
// opening read fails the test. "VOLT?" stands in it twice on purpose: once near the start and
// again after the impedance and the load have been read.
const Strings kRefreshQueries = {
    "SOUR:FUNC?",     "SOUR:FREQ:MODE? ",    "SOUR:VOLT:UNIT?", "VOLT?",
    "VOLT:OFFSET?",   "SOUR:FREQ? ",         "FREQ? MIN",       "FREQ? MAX",
    "VOLT? MAX",      "VOLT? MIN",           "VOLT:OFFS? MAX",  "VOLT:OFFS? MIN",
    "SOUR:RAMP:POL?", "OUTP:STAT?",          "OUTP:IMP?",       "OUTP:LOAD?",
    "VOLT?",          "OUTP:FILT:LPAS:STAT?"};

TEST_F(MainDlgTest, OpeningReadsEverythingInOrderAndSendsNothing) {
    // The dialog is constructed here without Open(), because Open() would leave the call list
    // empty and the opening queries could not be compared.
    dialog = new CMainDlg(frame.centralWidget(), panel);
    EXPECT_EQ(Queries(), kRefreshQueries);
    EXPECT_EQ(Commands(), Strings());
    EXPECT_EQ(dialog->function->currentText(), QStringLiteral("Sine"));
    EXPECT_EQ(dialog->voltageUnit->currentText(), QStringLiteral("Volts"));
    // The number carries its unit prefix after a space: 1000 shows as "1 k". Without a prefix the
    // space stays, so 1.0 shows as "1 ", and a zero offset shows as "0.00".
    EXPECT_EQ(dialog->fixedFrequency->Text(), QStringLiteral("1 k"));
    EXPECT_EQ(dialog->amplitudeButton->Text(), QStringLiteral("1 "));
    EXPECT_EQ(dialog->offsetButton->Text(), QStringLiteral("0.00"));
    // The scripted load of 9.9E+37 is the reply for an infinite load, which the panel shows as an
    // unticked box.
    EXPECT_FALSE(dialog->applyLoadBox->isChecked());
    EXPECT_EQ(dialog->slotNumber->Text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->resourceText->Text(), QStringLiteral("VXI0::3::INSTR"));
    EXPECT_EQ(dialog->lamp->lampColor, QColor(0, 255, 0));
    // The frame's client area holds the panel exactly.
    EXPECT_EQ(frame.centralWidget()->size(), dialog->size());
    // The panel is 180 by 180 dialog units, converted to pixels by the dialog's own dlu, so the
    // expected size follows the font and is not a fixed pixel count.
    EXPECT_EQ(dialog->size(), QSize(dialog->dlu.X(180), dialog->dlu.Y(180)));
    // Every combo item carries its code, found again by its text.
    for (QComboBox* combo :
         {dialog->function, dialog->frequencyMode, dialog->voltageUnit, dialog->filter})
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_EQ(combo->itemData(i).toInt(), i) << combo->itemText(i).toStdString();
}

TEST_F(MainDlgTest, InTheEmulationTheSlotIsUnknownAndTheLampDark) {
    // The instrument has to be replaced before the panel opens, since the slot is filled in on
    // opening. The fixture's vxiSlot of 3 stays set, which shows that the "U" comes from the
    // emulation and not from a missing slot number.
    app.instrument = std::make_unique<CEmulatedInstrument>();
    app.activeColour = kActiveColorEmulated;
    Open();
    EXPECT_EQ(dialog->slotNumber->Text(), QStringLiteral("U"));
    EXPECT_EQ(dialog->lamp->lampColor, QColor(64, 64, 64));
}

// The logos are pictures built into the program; a resource lost in the
// link would leave the header empty without any other sign. Each shows whole
// in its place, and a long resource name keeps both of its ends in view.
TEST_F(MainDlgTest, TheHeaderAndTheStripShowTheirContentsWhole) {
    app.resourceName = "TCPIP0::127.0.0.1::49152::SOCKET";
    dialog = new CMainDlg(frame.centralWidget(), panel);
    EXPECT_EQ(dialog->productLogo->picture.size(), QSize(103, 24));
    EXPECT_EQ(dialog->busLogo->picture.size(), QSize(77, 41));
    for (CBitmapStatic* logo : {dialog->productLogo, dialog->busLogo}) {
        const QSize shown = logo->Shown().size();
        EXPECT_LE(shown.width(), logo->width());
        EXPECT_LE(shown.height(), logo->height());
    }
    // ShownText() is what fits in the widget. A text cut at its end would lose the "ET" of
    // "SOCKET", so checking both ends proves that the shortening happens in the middle.
    const QString shown = dialog->resourceText->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("TC"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ET"))) << shown.toStdString();
    // No opened descriptor is set in this test, and the tip gives the full resource name; the next
    // test sets one, and the tip then follows the descriptor.
    EXPECT_EQ(dialog->resourceText->toolTip(), QStringLiteral("TCPIP0::127.0.0.1::49152::SOCKET"));
}

// The read-out is upper case without "::INSTR"; its tip is the descriptor as
// it was opened.
TEST_F(MainDlgTest, TheResourceTipIsTheDescriptorAsOpened) {
    app.resourceName = "TCPIP0::LAB-GEN::INST0";
    app.openedDescriptor = "tcpip0::lab-gen::inst0::INSTR";
    Open();
    EXPECT_EQ(dialog->resourceText->Text(), QStringLiteral("TCPIP0::LAB-GEN::INST0"));
    EXPECT_EQ(dialog->resourceText->toolTip(), QStringLiteral("tcpip0::lab-gen::inst0::INSTR"));
}

// One row of the visibility table: the function and mode replies the generator gives on opening,
// then whether each group of widgets must be shown. A group is a control with its label, and for
// the fixed frequency also its unit.
struct VisibilityCase {
    const char* function;
    const char* mode;
    bool frequencyMode, offset, fixedFrequency, polarity;
};

// GoogleTest finds PrintTo by the argument's namespace, so it has to stay in the same namespace as
// the struct. The suite also takes its case names from the printed text, so two rows must not
// print alike.
void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.function << " " << c.mode;
}

class MainDlgVisibility : public MainDlgTest,
                          public ::testing::WithParamInterface<VisibilityCase> {};

// The rows separate three rules. DC hides all four groups; the fixed frequency shows in CW and FIX
// but not in SWE, FSK or LIST; the polarity shows for SQU, TRI and RAMP but not for SIN or USER.
TEST_P(MainDlgVisibility, FunctionAndModeDecideWhatIsShown) {
    const VisibilityCase& c = GetParam();
    fake.Answer("SOUR:FUNC?", c.function);
    fake.Answer("SOUR:FREQ:MODE? ", c.mode);
    Open();
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // whenever a parent window is not on the screen, which says nothing about the panel's choice.
    auto shown = [](QWidget* w) { return !w->isHidden(); };
    EXPECT_EQ(shown(dialog->frequencyMode), c.frequencyMode);
    EXPECT_EQ(shown(dialog->frequencyModeLabel), c.frequencyMode);
    EXPECT_EQ(shown(dialog->offsetButton), c.offset);
    EXPECT_EQ(shown(dialog->offsetLabel), c.offset);
    EXPECT_EQ(shown(dialog->fixedFrequency), c.fixedFrequency);
    EXPECT_EQ(shown(dialog->fixedFrequencyLabel), c.fixedFrequency);
    EXPECT_EQ(shown(dialog->fixedFrequencyUnit), c.fixedFrequency);
    EXPECT_EQ(shown(dialog->polarityToggle), c.polarity);
    EXPECT_EQ(shown(dialog->polarityLabel), c.polarity);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainDlgVisibility,
                         ::testing::Values(VisibilityCase{"DC", "CW", false, false, false, false},
                                           VisibilityCase{"SIN", "FIX", true, true, true, false},
                                           VisibilityCase{"SQU", "CW", true, true, true, true},
                                           VisibilityCase{"TRI", "SWE", true, true, false, true},
                                           VisibilityCase{"RAMP", "FSK", true, true, false, true},
                                           VisibilityCase{"USER", "LIST", true, true, false,
                                                          false}),
                         ByPrintedCase());

// The panel opens on a running 10 MHz sine and then meets a ramp limit of 100 kHz. It must abort,
// change the function, bring the frequency down to 100000 and leave the signal stopped: no INIT is
// expected, while restartPending stays 1.
TEST_F(MainDlgTest, FunctionChangeAbortsClampsTheFixedFrequencyAndDoesNotRestart) {
    fake.Answer("SOUR:FREQ? ", 10e6);
    fake.Answer(kCondition, kRunning);
    Open();
    // The ramp's maximum lies below the fixed frequency.
    fake.Answer("FREQ? MAX", 100e3);
    // The function reply changes together with the choice, so that a re-read after the command
    // agrees with the combo box and does not put it back to Sine.
    fake.Answer("SOUR:FUNC?", "RAMP");
    Choose(dialog->function, "Ramp");
    // Each record reads function|command|value|flag, with the last two empty for a plain command.
    // The clamped frequency is expected twice; the wheel case further down, where 1 kHz needs no
    // clamping, expects it once.
    EXPECT_EQ(Commands(), (Strings{"cmd|ABOR||", "cmdString|SOUR:FUNC |RAMP|1",
                                   "cmdReal|SOUR:FREQ |100000|1", "cmdReal|SOUR:FREQ |100000|1"}));
    EXPECT_EQ(app.settings.fixedFrequency, 100e3);
    // The stored code is the item's index in the function combo box, the same relation the opening
    // test checks for every combo item; Ramp has index 4.
    EXPECT_EQ(Number(app.settings.functionCode), 4);
    EXPECT_EQ(app.settings.restartPending, 1);
    EXPECT_EQ(dialog->fixedFrequency->Text(), QStringLiteral("100 k"));
    EXPECT_FALSE(dialog->polarityToggle->isHidden());
}

struct ModeCase {
    const char* item;
    const char* keyword;
    bool endless; // the arm counts go first
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.item;
}

class MainDlgMode : public MainDlgTest, public ::testing::WithParamInterface<ModeCase> {};

// Sweep, List and FSK must have both arm counts set to infinite before the mode command goes out,
// so the order in the expected list matters. Fixed sends the mode command alone.
TEST_P(MainDlgMode, SweepListAndFskArmEndlesslyBeforeTheMode) {
    const ModeCase& c = GetParam();
    Open();
    fake.Answer("SOUR:FREQ:MODE? ", c.keyword);
    Choose(dialog->frequencyMode, c.item);
    Strings expected;
    if (c.endless)
        expected = {"cmd|ARM:STAR:LAY1:COUN INF||", "cmd|ARM:SWE:COUN INF||"};
    expected.push_back(std::string("cmdString|SOUR:FREQ:MODE |") + c.keyword + "|1");
    EXPECT_EQ(Commands(), expected);
    // One flag serves both checks: the modes that need the arm counts are also the ones that hide
    // the fixed frequency.
    EXPECT_EQ(dialog->fixedFrequency->isHidden(), c.endless);
    EXPECT_EQ(dialog->frequencyMode->currentText(), QString::fromLatin1(c.item));
}

INSTANTIATE_TEST_SUITE_P(Cases, MainDlgMode,
                         ::testing::Values(ModeCase{"Sweep", "SWE", true},
                                           ModeCase{"List", "LIST", true},
                                           ModeCase{"FSK", "FSK", true},
                                           ModeCase{"Fixed", "FIX", false}),
                         ByPrintedCase());

// A scripted offset maximum, whether the panel then has to ask for the minimum, and the range text
// the number dialog must show.
struct OffsetCase {
    double maximum;
    bool asksMinimum;
    const char* rangeLine;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << "maximum " << c.maximum;
}

class MainDlgOffset : public MainDlgTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(MainDlgOffset, SmallOffsetRangesAreSymmetric) {
    const OffsetCase& c = GetParam();
    fake.Answer("VOLT:OFFS? MAX", c.maximum);
    fake.Answer("VOLT:OFFS? MIN", -0.3);
    Open();
    QString rangeLine;
    // The answer has to be set up before the click, because the click returns only after the
    // dialog has closed. The range text is copied inside the handler, while the dialog's labels
    // still exist.
    AnswerNextModal([&rangeLine](QWidget* modal) {
        for (QLabel* l : modal->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Range")))
                rangeLine = l->text();
        QTest::keyClick(modal->findChild<QLineEdit*>(), Qt::Key_Escape);
    });
    QTest::mouseClick(dialog->offsetButton, Qt::LeftButton);
    EXPECT_EQ(rangeLine, QString::fromLatin1(c.rangeLine));
    const Strings queries = Queries();
    // Where the minimum is needed, one click reads it twice. The count covers the click alone,
    // since the reads made on opening are no longer in the list.
    EXPECT_EQ(std::count(queries.begin(), queries.end(), "VOLT:OFFS? MIN"), c.asksMinimum ? 2 : 0);
    EXPECT_EQ(Commands(), Strings()) << "cancelled: nothing sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, MainDlgOffset,
                         ::testing::Values(OffsetCase{0.1, false, "Range (-0.1 to 0.1)"},
                                           OffsetCase{0.05, false, "Range (-0.05 to 0.05)"},
                                           OffsetCase{0.5, true, "Range (-0.3 to 0.5)"}),
                         ByPrintedCase());

// The click changes the impedance from 50 to 75 ohms. A load of 50 equals the old impedance and
// must follow it to 75; a load of 75 already fits and an infinite one has nothing to match, so
// neither is sent.
TEST_F(MainDlgTest, OutputImpedanceTakesACompensatedLoadAlong) {
    const struct {
        const char* load;
        Strings sent;
    } cases[] = {
        // Load compensated at 50 ohms: the impedance with the flag 0, then the load.
        {"+5.00000000E+001", {"cmdString|OUTP:IMP |75|0", "cmdString|OUTP:LOAD |75|1"}},
        // Already matching, or infinite: the impedance alone.
        {"+7.50000000E+001", {"cmdString|OUTP:IMP |75|1"}},
        {"+9.90000000E+037", {"cmdString|OUTP:IMP |75|1"}},
    };
    Open();
    for (const auto& c : cases) {
        // The previous round left the toggle at 75 ohms. Putting it back to state 0 makes each
        // click go the same way, and the calls are cleared after this, so the reset cannot show up
        // in the expectations.
        dialog->outputImpedance->SetState(0);
        fake.Answer("OUTP:LOAD?", c.load);
        fake.ClearCalls();
        fake.Answer("VOLT?", 2.5); // what the new impedance makes of the amplitude
        QTest::mouseClick(dialog->outputImpedance, Qt::LeftButton);
        EXPECT_EQ(Commands(), c.sent) << c.load;
        EXPECT_EQ(Number(app.settings.outputImpedance), 1);
        // Afterwards the amplitude and the offset are read back.
        const Strings queries = Queries();
        EXPECT_EQ(Strings(queries.end() - 2, queries.end()), (Strings{"VOLT?", "VOLT:OFFSET?"}))
            << c.load;
        EXPECT_EQ(dialog->amplitudeButton->Text(), QStringLiteral("2.5 ")) << c.load;
    }
}

// The box shows on opening whether the load is finite, and the click reverses it. From infinite
// the box becomes ticked and the load takes the impedance, 75; from 50 it becomes unticked and the
// load goes to INF.
TEST_F(MainDlgTest, ApplyLoadSendsTheImpedanceOrInfinity) {
    const struct {
        const char* loadBefore;
        bool checkedAfter;
        std::string sent;
    } cases[] = {
        {"+9.90000000E+037", true, "cmdString|OUTP:LOAD |75|1"},
        {"+5.00000000E+001", false, "cmdString|OUTP:LOAD |INF|1"},
    };
    fake.Answer("OUTP:IMP?", "+7.50000000E+001");
    for (const auto& c : cases) {
        fake.Answer("OUTP:LOAD?", c.loadBefore);
        // The box takes its state from the load reply on opening, so each round needs a freshly
        // opened panel, and the old one is deleted at the end of the round.
        Open();
        QTest::mouseClick(dialog->applyLoadBox, Qt::LeftButton);
        EXPECT_EQ(dialog->applyLoadBox->isChecked(), c.checkedAfter);
        EXPECT_EQ(Commands(), Strings{c.sent});
        // Afterwards the amplitude and the offset are read back.
        const Strings queries = Queries();
        // Stepping back two from the end is valid only with at least two queries, so the assertion
        // leaves the test before the range is built.
        ASSERT_GE(queries.size(), 2u);
        EXPECT_EQ(Strings(queries.end() - 2, queries.end()), (Strings{"VOLT?", "VOLT:OFFSET?"}));
        delete dialog;
    }
}

// The state in which the start button is pressed, and the commands it must cause. The user
// function is the name of a stored sequence and may be empty, which means none was chosen.
struct InitiateCase {
    const char* mode;
    const char* function;
    const char* userFunction;
    Strings sent;
    // The FSK frequencies in the record were set or read in this session.
    bool fskKnown = false;
};

void PrintTo(const InitiateCase& c, std::ostream* os) {
    *os << c.mode << " " << c.function;
    if (*c.userFunction != '\0')
        *os << " " << c.userFunction;
    // Two FSK rows differ in this flag alone. Without the added word they would print the same
    // text and get the same test name, which GoogleTest does not accept.
    if (c.fskKnown)
        *os << " known";
}

class MainDlgInitiate : public MainDlgTest, public ::testing::WithParamInterface<InitiateCase> {};

// What goes out before INIT depends on the state: FSK sends its frequency pair if it is known,
// LIST sends nothing, and SWE and CW send the fixed frequency of 1000. A USER function adds its
// sequence when the name is not empty.
TEST_P(MainDlgInitiate, ResendsWhatTheModeNeedsThenStarts) {
    const InitiateCase& c = GetParam();
    fake.Answer("SOUR:FREQ:MODE? ", c.mode);
    fake.Answer("SOUR:FUNC?", c.function);
    // The record is filled before the panel opens. The pair 1000 and 2000 is present in every
    // case, so only the flag decides whether it may be sent.
    app.settings.fskFrequency1 = 1000;
    app.settings.fskFrequency2 = 2000;
    app.settings.fskFrequenciesKnown = c.fskKnown;
    app.settings.sequenceName = c.userFunction;
    Open();
    QTest::mouseClick(dialog->initiateButton, Qt::LeftButton);
    EXPECT_EQ(Commands(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainDlgInitiate,
    ::testing::Values(
        InitiateCase{
            "FSK", "SIN", "", {"cmdString|SOUR:FREQ:FSK |1000,2000|1", "cmd|INIT:IMM||"}, true},
        // Frequencies nobody set or read would overwrite the instrument's.
        InitiateCase{"FSK", "SIN", "", {"cmd|INIT:IMM||"}, false},
        InitiateCase{"LIST", "SIN", "", {"cmd|INIT:IMM||"}},
        InitiateCase{"SWE", "SIN", "", {"cmdReal|SOUR:FREQ1:CW |1000|1", "cmd|INIT:IMM||"}},
        InitiateCase{"CW", "USER", "", {"cmdReal|SOUR:FREQ1:CW |1000|1", "cmd|INIT:IMM||"}},
        InitiateCase{"CW",
                     "USER",
                     "SEQ1",
                     {"cmdReal|SOUR:FREQ1:CW |1000|1", "cmdString|SOUR:FUNC:USER |SEQ1|1",
                      "cmd|INIT:IMM||"}}),
    ByPrintedCase());

// The three cases share one panel and run in order. The idle case follows the running one, which
// left restartPending at 1, so its expected 0 also proves that the flag is set anew by each action
// and not merely left alone.
TEST_F(MainDlgTest, PolarityStopsARunningSignalAndStartsItAgain) {
    const struct {
        const char* name;
        double condition;
        bool polarityFails;
        Strings sent;
        int16_t restartPending;
    } cases[] = {
        {"running",
         kRunning,
         false,
         {"cmd|ABOR||", "cmdString|SOUR:RAMP:POL|INV|1", "cmd|INIT:IMM||"},
         1},
        {"idle", 0, false, {"cmdString|SOUR:RAMP:POL|INV|1"}, 0},
        // A failing polarity leaves the aborted signal stopped.
        {"failing", kRunning, true, {"cmd|ABOR||", "cmdString|SOUR:RAMP:POL|INV|1"}, 1},
    };
    fake.Answer("SOUR:FUNC?", "RAMP");
    Open();
    for (const auto& c : cases) {
        // Each round starts from the normal polarity, so that the click always asks for INV.
        dialog->polarityToggle->SetState(0);
        fake.Answer(kCondition, c.condition);
        if (c.polarityFails)
            fake.FailCommand("SOUR:RAMP:POL", kStatusTimeout);
        fake.ClearCalls();
        op.messages.clear();
        QTest::mouseClick(dialog->polarityToggle, Qt::LeftButton);
        EXPECT_EQ(Commands(), c.sent) << c.name;
        EXPECT_EQ(app.settings.restartPending, c.restartPending) << c.name;
        EXPECT_EQ(op.messages, c.polarityFails ? Strings{"Time Out !"} : Strings()) << c.name;
        // A refused polarity is read back: the toggle shows what the
        // generator kept (NORM), not the refused state.
        EXPECT_EQ(dialog->polarityToggle->GetState(), c.polarityFails ? 0 : 1) << c.name;
    }
}

TEST_F(MainDlgTest, OutputAndPolarityActOnlyWithTheFocus) {
    fake.Answer("SOUR:FUNC?", "RAMP");
    Open();
    // A click that does not come with the focus (the program's own click)
    // changes the toggle but sends nothing.
    dialog->initiateButton->setFocus();
    // click() fires the button without moving the focus, which stays on the start button. That is
    // the difference from a mouse click, which gives the focus to the button it lands on.
    dialog->outputToggle->click();
    dialog->polarityToggle->click();
    EXPECT_EQ(Commands(), Strings());
    // The operator's click takes the focus and sends.
    dialog->outputToggle->SetState(0);
    // The program's click had already switched the toggle on. With its state put back to 0, this
    // click switches it on again and the value sent is 1.
    QTest::mouseClick(dialog->outputToggle, Qt::LeftButton);
    EXPECT_EQ(Commands(), Strings{"cmdInt|OUTP:STAT |1|1"});
}

// Both the main Return key and the keypad's Enter are tried on buttons that would start, stop or
// open a dialog. The whole call list must stay empty, queries included, and no number dialog may
// be open afterwards.
TEST_F(MainDlgTest, EnterDoesNothing) {
    Open();
    for (QWidget* w : std::initializer_list<QWidget*>{dialog->initiateButton, dialog->abortButton,
                                                      dialog->amplitudeButton, dialog}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
    }
    EXPECT_EQ(fake.calls.size(), 0u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A failing command is reported once and the read-backs run; after a
// time-out the instrument is not answering: the rest of the action, its
// read-backs too, fails at once and nothing more goes to the instrument.
TEST_F(MainDlgTest, AFailureMidActionIsReportedAndTheReadBacksRunUnlessItTimedOut) {
    // A failure that is not a time-out. The value does not fit a positive int32_t, hence the cast,
    // and the report shows it again in hexadecimal.
    constexpr int32_t kOtherError = static_cast<int32_t>(0xBFFF0078u);
    const struct {
        const char* name;
        const char* failing;
        // The action receives the dialog as an argument, because the table is built before the
        // panel is opened.
        std::function<void(CMainDlg&)> act;
        Strings sent;
        Strings readBacks; // the queries after the failure, in order
    } cases[] = {
        {"amplitude",
         "VOLT",
         [](CMainDlg& d) {
             AnswerNextModalWithText(QStringLiteral("2"));
             QTest::mouseClick(d.amplitudeButton, Qt::LeftButton);
         },
         {"cmdReal|VOLT|2|1"},
         {"FREQ? MIN", "FREQ? MAX", "VOLT? MAX", "VOLT? MIN", "VOLT:OFFS? MAX", "VOLT:OFFS? MIN",
          "VOLT?"}},
        {"mode",
         "ARM:STAR:LAY1:COUN INF",
         [](CMainDlg& d) { Choose(d.frequencyMode, "Sweep"); },
         {"cmd|ARM:STAR:LAY1:COUN INF||"},
         {"SOUR:FREQ:MODE? ", "SOUR:FREQ? ", "FREQ? MIN", "FREQ? MAX", "VOLT? MAX", "VOLT? MIN",
          "VOLT:OFFS? MAX", "VOLT:OFFS? MIN"}},
    };
    Open();
    for (const int32_t status : {kOtherError, kStatusTimeout}) {
        const bool timedOut = status == kStatusTimeout;
        // In the time-out round the mode case follows an amplitude change that has just timed out,
        // and it must still send its arm command. A time-out therefore silences the instrument for
        // the rest of that action, not for the next one.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (timedOut ? " timed out" : " failed"));
            fake.FailCommand(c.failing, status);
            fake.ClearCalls();
            op.messages.clear();
            c.act(*dialog);
            EXPECT_EQ(Commands(), c.sent) << "the rest of the block is skipped";
            EXPECT_EQ(op.messages, Strings{timedOut ? "Time Out !" : "message for BFFF0078"});
            Strings after;
            // Collects the queries made after the failing command. The flag is raised at the end
            // of each pass, so the failing call itself is left out, and reads of the condition
            // register are skipped because they are not read-backs.
            bool failed = false;
            for (const DriverCall& call : fake.calls) {
                if (failed && call.function.find("_Q") != std::string::npos &&
                    call.command != kCondition)
                    after.push_back(call.command);
                failed = failed || call.command == c.failing;
            }
            EXPECT_EQ(after, timedOut ? Strings{} : c.readBacks);
        }
    }
}

// ---- The rules every action follows ----------------------------------------

// What the operator meets when an action fails or when nothing should happen:
// the boxes shown, what the panel then shows, and what went to the generator.
struct RuleCase {
    const char* name;
    // The fault, scripted after the panel opened (it shows a 1 kHz, 1 V sine).
    std::function<void(FakeDriver&, SfpApp&)> fault;
    // What the operator does. It runs after the fault is in place and the call list is empty.
    std::function<void(CMainDlg&)> act;
    // The boxes shown, in order and in full; an empty list means that none may appear. The next
    // three members are the texts the panel must show once the action is over.
    Strings reports;
    const char* function;
    const char* fixedFrequency;
    const char* amplitude;
    Strings sent;
};

KVX_PRINT_CASE_BY_NAME(RuleCase)

void Wheel(QWidget* target, int notches) {
    // One wheel notch is an angle delta of 120. The sign is reversed so that a positive count
    // turns the wheel towards the user, which moves a combo box to a later item.
    QWheelEvent turn(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                     QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    // sendEvent() delivers straight to the widget and returns after it has been handled, so the
    // focus plays no part in the delivery and the event can live on the stack.
    QApplication::sendEvent(target, &turn);
}

class MainDlgRules : public MainDlgTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(MainDlgRules, FailuresAreSaidOnceAndThePanelShowsWhatTheGeneratorHolds) {
    const RuleCase& c = GetParam();
    Open();
    // The fault comes after opening, so the panel first shows a good state. The calls are cleared
    // next, which keeps the opening traffic out of the expected commands.
    c.fault(fake, app);
    fake.ClearCalls();
    c.act(*dialog);
    EXPECT_EQ(op.messages, c.reports);
    EXPECT_EQ(dialog->function->currentText().toStdString(), c.function);
    EXPECT_EQ(dialog->fixedFrequency->Text().toStdString(), c.fixedFrequency);
    EXPECT_EQ(dialog->amplitudeButton->Text().toStdString(), c.amplitude);
    EXPECT_EQ(Commands(), c.sent);
    // The settings record follows the display.
    EXPECT_EQ(Number(app.settings.functionCode), dialog->function->currentIndex());
}

// The case table is built where no fixture object exists, so Choose is called through the class
// name and the panel comes in as an argument.
const auto kChooseSquare = [](CMainDlg& d) { MainDlgTest::Choose(d.function, "Square"); };

INSTANTIATE_TEST_SUITE_P(
    Cases, MainDlgRules,
    ::testing::Values(
        // The abort check before the change fails outside any guarded block:
        // said once; the combo goes back to the function the generator kept.
        RuleCase{"unguarded",
                 [](FakeDriver& f, SfpApp&) { f.FailCommand(kCondition, kStatusTimeout); },
                 kChooseSquare,
                 {"Time Out !"},
                 "Sine",
                 "1 k",
                 "1 ",
                 {}},
        // The offset range is asked before the dialog opens, outside any
        // guarded block: said once, and no dialog opens on a stale range
        // (an opened one would be confirmed here, and send the offset).
        RuleCase{"unguarded before the dialog",
                 [](FakeDriver& f, SfpApp&) { f.FailCommand("VOLT:OFFS? MAX", kStatusTimeout); },
                 [](CMainDlg& d) {
                     // If a dialog did open, accepting it would send an offset, and the empty list
                     // of expected commands would catch it.
                     AnswerNextModal([](QWidget* m) { qobject_cast<QDialog*>(m)->accept(); }, 500);
                     QTest::mouseClick(d.offsetButton, Qt::LeftButton);
                 },
                 {"Time Out !"},
                 "Sine",
                 "1 k",
                 "1 ",
                 {}},
        // The generator takes Square but reports a conflict, having clamped
        // the frequency: the re-read shows the clamped frequency.
        RuleCase{"guarded, re-read",
                 [](FakeDriver& f, SfpApp&) {
                     // The command "SOUR:FUNC " and the query "SOUR:FUNC?" are separate entries in
                     // the script, so the change can fail while its re-read succeeds.
                     f.FailCommand("SOUR:FUNC ", kStatusInstrumentReportsError);
                     // The entry from the error queue supplies the number and the text of the
                     // report, which also names the command that caused it.
                     f.errorQueue.push_back({-221, "Settings conflict"});
                     f.Answer("SOUR:FUNC?", "SQU");
                     f.Answer("SOUR:FREQ? ", 100e3);
                     f.Answer("FREQ? MAX", 100e3);
                 },
                 kChooseSquare,
                 {"Instrument reports error: -221 Settings conflict, after SOUR:FUNC SQU"},
                 "Square",
                 "100 k",
                 "1 ",
                 {"cmdString|SOUR:FUNC |SQU|1"}},
        // Nothing answers: the change and its re-read both fail. One report,
        // and the panel shows what it showed before.
        RuleCase{"re-read fails",
                 [](FakeDriver& f, SfpApp&) {
                     f.FailCommand("SOUR:FUNC ", kStatusTimeout);
                     f.FailCommand("SOUR:FUNC?", kStatusTimeout);
                     f.FailCommand("VOLT", kStatusTimeout);
                     f.FailCommand("VOLT?", kStatusTimeout);
                 },
                 kChooseSquare,
                 {"Time Out !"},
                 "Sine",
                 "1 k",
                 "1 ",
                 {"cmdString|SOUR:FUNC |SQU|1"}},
        RuleCase{"amplitude re-read fails",
                 [](FakeDriver& f, SfpApp&) {
                     // "FREQ? MIN" is the first read-back after an amplitude change. With both
                     // failing, one box is still expected, and the button goes back to the old
                     // amplitude and does not keep the 2 that was typed.
                     f.FailCommand("VOLT", kStatusTimeout);
                     f.FailCommand("FREQ? MIN", kStatusTimeout);
                 },
                 [](CMainDlg& d) {
                     AnswerNextModalWithText(QStringLiteral("2"));
                     QTest::mouseClick(d.amplitudeButton, Qt::LeftButton);
                 },
                 {"Time Out !"},
                 "Sine",
                 "1 k",
                 "1 ",
                 {"cmdReal|VOLT|2|1"}},
        // OK on the offered text sends the exact value, not its six digits.
        RuleCase{"untouched OK",
                 [](FakeDriver& f, SfpApp& a) {
                     // The dialog offers this value as 1.23457 M. Reading that text back would
                     // give 1234570, so the expected 1234567.891 proves that an untouched entry
                     // sends the stored number.
                     f.Answer("SOUR:FREQ? ", 1234567.891);
                     a.settings.fixedFrequency = 1234567.891;
                 },
                 [](CMainDlg& d) {
                     // The setting was changed after the panel opened, so the display has to be
                     // refreshed by hand before the click.
                     d.UpdateFixedFrequency();
                     AnswerNextModal([](QWidget* modal) {
                         QTest::keyClick(modal->findChild<QLineEdit*>(), Qt::Key_Return);
                     });
                     QTest::mouseClick(d.fixedFrequency, Qt::LeftButton);
                 },
                 {},
                 "Sine",
                 "1.23457 M",
                 "1 ",
                 {"cmdReal|SOUR:FREQ |1234567.891|1"}},
        // A wheel turned over a combo box without the focus changes nothing;
        // with the focus it chooses as the keyboard does.
        RuleCase{"wheel without focus",
                 [](FakeDriver&, SfpApp&) {},
                 [](CMainDlg& d) {
                     d.initiateButton->setFocus();
                     Wheel(d.function, 2);
                 },
                 {},
                 "Sine",
                 "1 k",
                 "1 ",
                 {}},
        RuleCase{"wheel with focus",
                 [](FakeDriver& f, SfpApp&) { f.Answer("SOUR:FUNC?", "SQU"); },
                 [](CMainDlg& d) {
                     d.function->setFocus();
                     // One notch moves from Sine to the next item, Square, and must cause the same
                     // commands as choosing it from the list.
                     Wheel(d.function, 1);
                 },
                 {},
                 "Square",
                 "1 k",
                 "1 ",
                 {"cmdString|SOUR:FUNC |SQU|1", "cmdReal|SOUR:FREQ |1000|1"}},
        // Re-choosing the item shown is no change: a running signal is not
        // aborted and nothing is sent.
        RuleCase{"same item again",
                 [](FakeDriver& f, SfpApp&) { f.Answer(kCondition, kRunning); },
                 [](CMainDlg& d) { MainDlgTest::Choose(d.function, "Sine"); },
                 {},
                 "Sine",
                 "1 k",
                 "1 ",
                 {}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a case name, so every other
        // character becomes an underscore: "guarded, re-read" turns into "guarded__re_read".
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace

// The steps depend on each other. Ramp has to be chosen before the polarity is clicked, because
// the sine hides that toggle, and the cancelled entry expects the text left by the abort before
// it.
TEST_F(MainDlgTest, EachActionSaysWhatItDidOnTheStatusLine) {
    // Played in order on one panel; the last two fail.
    const struct {
        const char* name;
        // The actions reach the dialog through the fixture when they run, so the table can be
        // written before the panel is opened.
        std::function<void()> act;
        const char* said;
        bool reported;
    } cases[] = {
        {"value entered",
         [this] {
             fake.Answer("VOLT:OFFSET?", 0.5);
             Enter(dialog->offsetButton, "0.5");
         },
         "Offset set to 500 mV", false},
        {"combo chosen",
         [this] {
             fake.Answer("SOUR:FUNC?", "RAMP");
             Choose(dialog->function, "Ramp");
         },
         "Ramp chosen", false},
        {"toggle", [this] { Click(dialog->polarityToggle); }, "Negative chosen", false},
        {"INIT", [this] { Click(dialog->initiateButton); }, "Signal started", false},
        {"Abort", [this] { Click(dialog->abortButton); }, "Signal stopped", false},
        // Cancel changes nothing and leaves the line as it was.
        {"cancelled entry",
         [this] {
             // The false makes the helper type the text and then cancel the dialog.
             AnswerNextModalWithText(QStringLiteral("2"), false);
             Click(dialog->offsetButton);
         },
         "Signal stopped", false},
        {"refused value",
         [this] {
             fake.FailCommand("VOLT:OFFSET", kStatusTimeout);
             Enter(dialog->offsetButton, "0.25");
         },
         "Offset failed", true},
        {"refused start",
         [this] {
             fake.FailCommand("INIT:IMM", kStatusTimeout);
             Click(dialog->initiateButton);
         },
         "INIT:IMMediate failed", true},
    };
    Open();
    for (const auto& c : cases) {
        // The messages add up over the steps, so they are cleared to tie each report box to its
        // own action.
        op.messages.clear();
        c.act();
        EXPECT_EQ(app.status.said, c.said) << c.name;
        // A failure keeps its report box.
        EXPECT_EQ(op.messages.empty(), !c.reported) << c.name;
    }
}
