// The bottom row shared by the Main, Frequency, Modulation and kvx7721
// panels: its places on each, what INIT:IMMediate sends, and the Output
// toggle that restarts on the kvx7721 panel only.
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "controls/ToggleButton.h"
#include "panels/MainDlg.h"
#include "panels/ModDlg.h"
#include "panels/OutpAmpDlg.h"
#include "panels/PanelObjects.h"
#include "support/PanelFixture.h"

#include "support/CaseNames.h"

namespace {

// The Frequency panel's row, on a dialog that has nothing else.
class FrequencyRowDlg : public CBottomRowDlg {
public:
    // Building the row in the constructor leaves the dialog as ready for clicks as the real
    // panels, so Make can treat it like them. With initiateSendsFsk off, INIT goes out without the
    // FSK frequencies, which the Frequency entry of kKinds expects.
    FrequencyRowDlg(QWidget* frameArea, CPanel& owner) : CBottomRowDlg(frameArea, owner) {
        BuildBottomRow(kFrequencyBottomRow, {.initiateSendsFsk = false});
        show();
    }
};

// One panel and what its row is expected to do. sendsFsk means INIT is preceded by the FSK
// frequencies when they are known; outputRestarts means switching the output with a restart
// pending also sends INIT:IMM.
struct RowKind {
    const char* name;
    std::function<CBottomRowDlg*(QWidget*, CPanel&)> make;
    BottomRowPlaces places;
    bool sendsFsk;
    bool outputRestarts;
};

KVX_PRINT_CASE_BY_NAME(RowKind)

template <class Dlg> CBottomRowDlg* Make(QWidget* area, CPanel& owner) {
    // Every dialog type ends up behind the same signature, returning the shared base, so
    // RowKind::make can hold any of them.
    return new Dlg(area, owner);
}

const RowKind kKinds[] = {
    {"Main", Make<CMainDlg>, kMainBottomRow, true, false},
    {"Frequency", Make<FrequencyRowDlg>, kFrequencyBottomRow, false, false},
    {"Modulation", Make<CModDlg>, kModulationBottomRow, true, false},
    {"kvx7721", Make<COutpAmpDlg>, kCompanionBottomRow, true, true},
};

// WithParamInterface adds only the parameter, since PanelFixture already brings the gtest base
// class.
class BottomRow : public PanelFixture<CBottomRowDlg, CMainObj>,
                  public ::testing::WithParamInterface<RowKind> {
protected:
    // Has to run first in each test, because the dialog is made here from the test's parameter and
    // not in the fixture's set-up. Calls and messages recorded while opening are dropped, so later
    // checks see only what the clicks cause.
    void OpenRow() {
        dialog = GetParam().make(frame.centralWidget(), panel);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        fake.ClearCalls();
        op.messages.clear();
    }
};

TEST_P(BottomRow, StandsAtThePanelsPlaces) {
    OpenRow();
    const BottomRowPlaces& p = GetParam().places;
    const struct {
        QWidget* control;
        BottomRowPlaces::Place place;
        const char* text;
    } controls[] = {{dialog->initiateButton, p.initiate, "INIT:IMMediate"},
                    {dialog->outputToggle, p.output, "Output OFF"},
                    {dialog->abortButton, p.abort, "Abort"}};
    for (const auto& c : controls) {
        const auto& [x, y, w, h] = c.place;
        EXPECT_EQ(c.control->geometry(), dialog->Dlu(x, y, w, h)) << c.text;
        const auto* toggle = qobject_cast<CToggleButton*>(c.control);
        // The toggle is read through Caption(), the plain buttons through text(); the cast gives
        // null for the latter.
        const QString text =
            toggle ? toggle->Caption() : qobject_cast<QAbstractButton*>(c.control)->text();
        EXPECT_EQ(text.toStdString(), c.text);
        // isHidden() looks at the control's own state, whatever its parents do.
        EXPECT_FALSE(c.control->isHidden());
    }
    // Nothing made later covers the row.
    EXPECT_EQ(dialog->childAt(dialog->initiateButton->geometry().center()), dialog->initiateButton);
}

TEST_P(BottomRow, InitiateSendsFskFrequenciesOnlyWhenKnownAndWanted) {
    const struct {
        bool known;
        bool fskSent; // where the panel sends FSK frequencies at all
    } cases[] = {{true, true}, {false, false}};
    OpenRow();
    app.settings.frequencyMode = FrequencyMode::Fsk;
    app.settings.fskFrequency1 = 1500;
    app.settings.fskFrequency2 = 2500;
    for (const auto& c : cases) {
        app.settings.fskFrequenciesKnown = c.known;
        // The generator is stopped (a running one ignores INIT).
        fake.Answer(kCondition, 0.0);
        fake.ClearCalls();
        Click(dialog->initiateButton);
        Strings expected;
        // With known frequencies the Main panel sends the FSK line and then INIT, while the
        // Frequency panel sends INIT alone.
        if (c.fskSent && GetParam().sendsFsk)
            expected.push_back("cmdString|SOUR:FREQ:FSK |1500,2500|1");
        expected.push_back("cmd|INIT:IMM||");
        EXPECT_EQ(Commands(), expected) << c.known;
    }
    // Other modes as on the Main panel: CW from the fixed frequency, then
    // the user function.
    app.settings.frequencyMode = FrequencyMode::Sweep;
    app.settings.fixedFrequency = 1000;
    app.settings.functionCode = FunctionCode::User;
    app.settings.sequenceName = "SEQ1";
    fake.Answer(kCondition, 0.0);
    fake.ClearCalls();
    Click(dialog->initiateButton);
    // The order counts: frequency and function must be set before INIT starts the signal. The
    // Frequency panel sends these too, as its option holds back only the FSK line.
    EXPECT_EQ(Commands(), (Strings{"cmdReal|SOUR:FREQ1:CW |1000|1",
                                   "cmdString|SOUR:FUNC:USER |SEQ1|1", "cmd|INIT:IMM||"}));
}

TEST_P(BottomRow, OutputSendsTheStateAndRestartsOnlyWhereThePanelSays) {
    OpenRow();
    // An earlier action stopped the signal.
    app.settings.restartPending = 1;
    Click(dialog->outputToggle);
    Strings expected{"cmdInt|OUTP:STAT |1|1"};
    // The pending restart is set for all four panels, yet only kvx7721 may follow the new state
    // with INIT.
    if (GetParam().outputRestarts)
        expected.push_back("cmd|INIT:IMM||");
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(app.settings.outputState, OnOff::On);
    EXPECT_EQ(dialog->outputState, OnOff::On);
    fake.ClearCalls();
    Click(dialog->abortButton);
    EXPECT_EQ(Commands(), Strings{"cmd|ABOR||"});
}

TEST_P(BottomRow, ARefusedOutputStateIsReportedAndTheToggleShowsTheInstrument) {
    OpenRow();
    // The trailing space makes this the setting command, distinct from the query OUTP:STAT? that
    // reads the state back after the refusal.
    fake.FailCommand("OUTP:STAT ", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-221, "Settings conflict"});
    Click(dialog->outputToggle);
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Settings conflict"});
    EXPECT_EQ(dialog->outputToggle->Caption(), QStringLiteral("Output OFF"));
    EXPECT_EQ(app.settings.outputState, OnOff::Off);
    // Exactly one query: the caption returns to OFF from the instrument's answer.
    EXPECT_EQ(Queries(), Strings{"OUTP:STAT?"});
}

// Each test runs once per entry of kKinds. The entry's name becomes part of the test name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Panels, BottomRow, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
