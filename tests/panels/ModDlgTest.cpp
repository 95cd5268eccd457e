// The Modulation panel on the real widgets over the scripted driver fake.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "panels/ModDlg.h"
#include "panels/PanelObjects.h"
#include "support/CaseNames.h"
#include "support/CodeNumbers.h"
#include "support/ModalHelper.h"
#include "support/PanelFixture.h"

namespace {

// Works the Modulation panel with real clicks and typed numbers while a scripted fake plays the
// instrument, then checks the SCPI traffic, the widgets and app.settings. Replies to the opening
// queries have to be scripted before the dialog is built. Open() builds the dialog and forgets the
// opening traffic and messages, so tests about the opening itself build it directly. Loops over a
// table of cases delete the dialog at the end of each pass, so the next pass starts from a new
// one.
class ModDlgTest : public PanelFixture<CModDlg, CModObj> {
protected:
    ModDlgTest() {
        // Phase modulation on, from the internal source, 45 degrees.
        fake.Answer("SOUR:PM:STAT?", "1");
        fake.Answer("SOUR:PM:SOUR?", "INT");
        // The panel's deviation query ends in a space, as the expected traffic shows, so the text
        // is written with that space wherever its reply or its failure is scripted.
        fake.Answer("SOUR:PM:DEV? ", 45.0);
        fake.Answer("SOUR:PM:UNIT?", "DEG");
    }

    // The widgets that come and go with the modulation state. The state label and toggle are left
    // out because they stay visible in both states. A dialog must exist when this is called.
    std::vector<QWidget*> ModulationControls() const {
        return {dialog->sourceLabel,     dialog->source,     dialog->deviationLabel,
                dialog->deviationButton, dialog->unitsLabel, dialog->unitsToggle};
    }

    // Opens the number dialog of the Deviation button, notes its range line
    // and enters `text`.
    QString EnterDeviation(const QString& text) {
        QString rangeLine;
        // Set up before the click, because the click opens the modal dialog and rangeLine is
        // returned right after it. The handler fills rangeLine by reference; with no label
        // starting with "Range" it stays empty, and the caller's comparison fails.
        AnswerNextModal([&rangeLine, text](QWidget* modal) {
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Range")))
                    rangeLine = l->text();
            auto* edit = modal->findChild<QLineEdit*>();
            // Typing replaces selected text; without the selection the digits would be added to
            // the value already in the field.
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Click(dialog->deviationButton);
        return rangeLine;
    }
};

TEST_F(ModDlgTest, OpeningReadsTheModulationThenTheOutputStateAndSendsNothing) {
    // The output is on: the Output toggle says so.
    fake.Answer("OUTP:STAT?", 1.0);
    dialog = new CModDlg(frame.centralWidget(), panel);
    EXPECT_EQ(Queries(), (Strings{"SOUR:PM:STAT?", "SOUR:PM:SOUR?", "SOUR:PM:DEV? ",
                                  "SOUR:PM:UNIT?", "OUTP:STAT?"}));
    EXPECT_EQ(Commands(), Strings());
    EXPECT_EQ(dialog->titleBar->Text(), QStringLiteral("Modulation Panel"));
    EXPECT_EQ(dialog->stateToggle->Caption(), QStringLiteral("Enabled"));
    EXPECT_EQ(dialog->source->currentText(), QStringLiteral("Internal"));
    EXPECT_EQ(dialog->deviationButton->Text(), QStringLiteral("45 "));
    EXPECT_EQ(dialog->unitsToggle->Caption(), QStringLiteral("Degrees"));
    EXPECT_EQ(dialog->outputToggle->Caption(), QStringLiteral("Output ON"));
    EXPECT_EQ(Number(app.settings.pmSource), 1);
    EXPECT_EQ(app.settings.outputState, OnOff::On);
    for (int i = 0; i < dialog->source->count(); ++i)
        EXPECT_EQ(dialog->source->itemData(i).toInt(), i);
    EXPECT_EQ(dialog->size(), QSize(dialog->dlu.X(180), dialog->dlu.Y(180)));
}

TEST_F(ModDlgTest, TheSourceDeviationAndUnitControlsExistOnlyWithModulationOn) {
    const struct {
        const char* state;
        bool shown;
        const char* caption;
    } cases[] = {{"0", false, "Disabled"}, {"1", true, "Enabled"}};
    for (const auto& c : cases) {
        fake.Answer("SOUR:PM:STAT?", c.state);
        Open();
        for (QWidget* w : ModulationControls())
            EXPECT_EQ(!w->isHidden(), c.shown) << c.state;
        EXPECT_FALSE(dialog->stateToggle->isHidden());
        EXPECT_FALSE(dialog->stateLabel->isHidden());
        EXPECT_EQ(dialog->stateToggle->Caption(), QString::fromLatin1(c.caption));
        delete dialog;
    }
}

TEST_F(ModDlgTest, TheOperatorsStateShowsOrHidesTheControlsAndADoubleClickEndsWhereItStarted) {
    fake.Answer("SOUR:PM:STAT?", "0");
    Open();
    Click(dialog->stateToggle);
    EXPECT_EQ(Commands(), Strings{"cmdString|SOUR:PM:STAT|ON|1"});
    EXPECT_EQ(Queries(), Strings()) << "nothing is read back";
    // The fake still answers "0" to the state query, so the controls appear because the panel goes
    // by the state it has sent.
    for (QWidget* w : ModulationControls())
        EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(app.settings.pmState, OnOff::On);

    // A double-click: two clicks in a row.
    fake.ClearCalls();
    // Starting from on, the first click sends OFF and the second ON; if either were dropped, the
    // caption would end at "Disabled".
    Click(dialog->stateToggle);
    Click(dialog->stateToggle);
    EXPECT_EQ(Commands(), (Strings{"cmdString|SOUR:PM:STAT|OFF|1", "cmdString|SOUR:PM:STAT|ON|1"}));
    EXPECT_EQ(dialog->stateToggle->Caption(), QStringLiteral("Enabled"));
}

// A value read back is shown within a full turn either way, in the unit held
// before the refresh read the unit.
TEST_F(ModDlgTest, AReadBackDeviationIsShownWithinTheShowingRange) {
    const struct {
        PmUnits unitsBefore;
        double reply;
        const char* shown;
    } cases[] = {
        {PmUnits::Degrees, 270, "270 "},     {PmUnits::Degrees, 400, "360 "},
        {PmUnits::Degrees, -400, "-360 "},   {PmUnits::Radians, 4, "3.14159 "},
        {PmUnits::Radians, -4, "-3.14149 "},
    };
    for (const auto& c : cases) {
        // The deviation is read before the unit, so the unit held here picks the limits although
        // the fake then reports DEG: with Radians held a reply of 4 is cut to 3.14159, and with
        // Degrees held 400 is cut to 360 while 270 passes.
        app.settings.pmUnits = c.unitsBefore;
        fake.Answer("SOUR:PM:DEV? ", c.reply);
        Open();
        EXPECT_EQ(dialog->deviationButton->Text().toStdString(), c.shown) << c.reply;
        delete dialog;
    }
}

struct DeviationEntry {
    const char* unit;
    bool running;
    const char* typed;
    const char* rangeLine;
    Strings sent;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DeviationEntry. The second case prints as "DEG running -90".
void PrintTo(const DeviationEntry& c, std::ostream* os) {
    *os << c.unit << (c.running ? " running " : " ") << c.typed;
}

class ModDlgDeviation : public ModDlgTest, public ::testing::WithParamInterface<DeviationEntry> {};

TEST_P(ModDlgDeviation, AnEnteredDeviationIsClampedIntoTheEntryRangeAndLeavesTheSignalStopped) {
    const DeviationEntry& c = GetParam();
    fake.Answer("SOUR:PM:UNIT?", c.unit);
    fake.Answer(kCondition, c.running ? kRunning : 0.0);
    Open();
    EXPECT_EQ(EnterDeviation(QString::fromLatin1(c.typed)).toStdString(), c.rangeLine);
    EXPECT_EQ(Commands(), c.sent) << "no restart";
    // Only the unit is read back; the button keeps the entered value.
    EXPECT_EQ(Queries(), Strings{"SOUR:PM:UNIT?"});
    // The stopped signal is not started again but noted: ABOR goes out without INIT:IMM, and
    // restartPending is left at 1.
    EXPECT_EQ(app.settings.restartPending, c.running ? 1 : 0);
}

// 270 lies above the degree range and goes out as 180. -90 lies within it and goes out unchanged,
// after an ABOR because the signal runs. -3.1415 is 0.00001 below the radian minimum and is raised
// to -3.14149.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModDlgDeviation,
    ::testing::Values(
        DeviationEntry{"DEG", false, "270", "Range (-180 to 180)", {"cmdReal|SOUR:PM:DEV |180|1"}},
        DeviationEntry{"DEG",
                       true,
                       "-90",
                       "Range (-180 to 180)",
                       {"cmd|ABOR||", "cmdReal|SOUR:PM:DEV |-90|1"}},
        // The radian minimum is -3.14149, not -pi.
        DeviationEntry{"RAD",
                       false,
                       "-3.1415",
                       "Range (-3.14149 to 3.14159)",
                       {"cmdReal|SOUR:PM:DEV |-3.14149|1"}}),
    ByPrintedCase());

TEST_F(ModDlgTest, ChangingTheUnitStopsTheSignalReadsTheDeviationAndRestarts) {
    // Both rows ask for the deviation twice, and in the running row the restart comes between the
    // two queries. ABOR and INIT:IMM appear only if the signal was running before the click.
    const struct {
        bool running;
        Strings traffic;
    } cases[] = {
        {true,
         {"cmd|ABOR||", "cmdString|SOUR:PM:UNIT|RAD|1", "SOUR:PM:DEV? ", "cmd|INIT:IMM||",
          "SOUR:PM:DEV? "}},
        {false, {"cmdString|SOUR:PM:UNIT|RAD|1", "SOUR:PM:DEV? ", "SOUR:PM:DEV? "}},
    };
    for (const auto& c : cases) {
        fake.Answer("SOUR:PM:DEV? ", 45.0);
        fake.Answer(kCondition, c.running ? kRunning : 0.0);
        Open();
        // The instrument reports the deviation in the new unit; it is shown
        // within the radian range.
        fake.Answer("SOUR:PM:DEV? ", 0.785398);
        Click(dialog->unitsToggle);
        EXPECT_EQ(Traffic(), c.traffic) << c.running;
        EXPECT_EQ(dialog->deviationButton->Text(), QStringLiteral("785.398 m"));
        EXPECT_EQ(dialog->deviationButton->realMinimum, -3.14149);
        EXPECT_EQ(app.settings.pmUnits, PmUnits::Radians);
        delete dialog;
    }
}

TEST_F(ModDlgTest, ChoosingASourceSendsItsCodeAndReadsItBack) {
    Open();
    // Scripted after Open() so that the opening still reads INT; the read-back then returns LBUS,
    // as an instrument that took the choice would.
    fake.Answer("SOUR:PM:SOUR?", "LBUS");
    Choose(dialog->source, "VXI Local Bus");
    EXPECT_EQ(Commands(), Strings{"cmdString|SOUR:PM:SOUR|LBUS|1"});
    EXPECT_EQ(Queries(), Strings{"SOUR:PM:SOUR?"});
    EXPECT_EQ(app.settings.pmSource, PmSource::LocalBus);
}

// Programmatic clicks (without the focus) change nothing on the instrument.
TEST_F(ModDlgTest, TogglesActOnlyWithTheFocus) {
    Open();
    // Another button takes the focus first, because click() triggers a toggle without moving the
    // focus to it, and each toggle must ignore such a click.
    dialog->initiateButton->setFocus();
    for (CToggleButton* toggle : {dialog->stateToggle, dialog->unitsToggle, dialog->outputToggle})
        toggle->click();
    EXPECT_EQ(Commands(), Strings());
}

TEST_F(ModDlgTest, FailuresAreReportedOnceAndTheDisplayFollowsTheInstrument) {
    // A refresh step whose query fails shows the value held before.
    app.settings.pmDeviation = 12;
    fake.FailCommand("SOUR:PM:DEV? ", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-221, "Settings conflict"});
    dialog = new CModDlg(frame.centralWidget(), panel);
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Settings conflict"});
    EXPECT_EQ(dialog->deviationButton->Text(), QStringLiteral("12 "));
    EXPECT_EQ(Queries().back(), "OUTP:STAT?") << "the later steps still run";
    delete dialog;

    // A refused state: reported, and the toggle and the controls go back to
    // what the instrument holds.
    fake.FailCommand("SOUR:PM:DEV? ", 0);
    fake.Answer("SOUR:PM:STAT?", "0");
    Open();
    // Without the question mark this names the setting command, not the query, so the instrument
    // can still answer "0" for the state it holds.
    fake.FailCommand("SOUR:PM:STAT", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-221, "Settings conflict"});
    Click(dialog->stateToggle);
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Settings conflict"});
    EXPECT_EQ(dialog->stateToggle->Caption(), QStringLiteral("Disabled"));
    for (QWidget* w : ModulationControls())
        EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(app.settings.pmState, OnOff::Off);
}

} // namespace
