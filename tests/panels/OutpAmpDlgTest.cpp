// The kvx7721 panel on the real widgets over the scripted driver fake.
#include <QComboBox>
#include <QGroupBox>
#include <algorithm>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "panels/OutpAmpDlg.h"
#include "panels/PanelObjects.h"
#include "support/CaseNames.h"
#include "support/ModalHelper.h"
#include "support/PanelFixture.h"

namespace {

// Opens the KVX7721 panel over a fake scripted with module settings, works its lists, entry
// buttons and toggles, and compares the ordered SCPI traffic and the displayed values. Impedances,
// input attenuations and the offset share one path: stop a running signal, send the setting, read
// it back (input 1's impedance excepted) and restart. Output 2's attenuation and state go out
// without a stop or restart. Two parameterised suites pick their control through a pointer to a
// dialog member, so one test body serves several widgets.
class OutpAmpDlgTest : public PanelFixture<COutpAmpDlg, COutpAmpObj> {
protected:
    // The impedances are given in ohms, so 1e6 is shown as "1 MegOhm" and 0 as "0 Ohm".
    // "OUTP2:ATT? " ends in a space while the input attenuation queries do not; the texts have to
    // match what the panel asks.
    OutpAmpDlgTest() {
        for (const auto& [query, value] : std::initializer_list<std::pair<const char*, double>>{
                 {"INP1:IMP?", 1e6},
                 {"INP2:IMP?", 75},
                 {"OUTP2:IMP?", 0},
                 {"OUTP3:IMP?", 75},
                 {"OUTP4:IMP?", 50},
                 {"INP1:ATT?", 45}, // beyond what the panel lets one enter
                 {"INP2:ATT?", 3},
                 {"OUTP2:ATT? ", 20},
                 {"SOUR2:VOLT:LEV:IMM:OFFS?", -5},
                 {"OUTP2:STAT:ACT?", 1}})
            fake.Answer(query, value);
    }
};

using Combo = QComboBox* COutpAmpDlg::*;
using Button = CValueButton* COutpAmpDlg::*;

TEST_F(OutpAmpDlgTest, OpeningReadsTheModuleInOrderAndShowsWhatItReports) {
    dialog = new COutpAmpDlg(frame.centralWidget(), panel);
    EXPECT_EQ(Queries(), (Strings{"INP1:IMP?", "INP2:IMP?", "OUTP2:IMP?", "OUTP3:IMP?",
                                  "OUTP4:IMP?", "INP1:ATT?", "INP2:ATT?", "OUTP2:ATT? ",
                                  "SOUR2:VOLT:LEV:IMM:OFFS?", "OUTP2:STAT:ACT?", "OUTP:STAT?"}));
    EXPECT_EQ(Commands(), Strings());
    const struct {
        Combo combo;
        const char* shown;
    } combos[] = {{&COutpAmpDlg::input1Impedance, "1 MegOhm"},
                  {&COutpAmpDlg::input2Impedance, "75 Ohms"},
                  {&COutpAmpDlg::output2Impedance, "0 Ohm"},
                  {&COutpAmpDlg::output3Impedance, "75 Ohms"},
                  {&COutpAmpDlg::output4Impedance, "50 Ohms"}};
    for (const auto& c : combos)
        EXPECT_EQ((dialog->*c.combo)->currentText().toStdString(), c.shown);
    // An entry above 31 is cut to 31, as the entry cases below show, but a value the module
    // reports is displayed as it came.
    EXPECT_EQ(dialog->input1Attenuation->Text(), QStringLiteral("45")) << "shown unclamped";
    EXPECT_EQ(dialog->input2Attenuation->Text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->output2Attenuation->Caption(), QStringLiteral("20 dB."));
    EXPECT_EQ(dialog->offsetButton->Text(), QStringLiteral("-5 "));
    // Output 2 and the main output have separate toggles fed by separate queries: OUTP2:STAT:ACT?
    // answers 1 here, while OUTP:STAT? is left at the fixture's off state, so the two captions
    // differ.
    EXPECT_EQ(dialog->output2State->Caption(), QStringLiteral("Output ON"));
    EXPECT_EQ(dialog->outputToggle->Caption(), QStringLiteral("Output OFF"));
    EXPECT_EQ(dialog->titleBar->Text(), QStringLiteral("KVX7721 Control Panel"));
    EXPECT_EQ(dialog->inputsBox->title(), QStringLiteral("Configure Inputs:"));
    // Output 2's list is sorted, and each item's code is its place.
    QStringList sorted;
    for (int i = 0; i < dialog->output2Impedance->count(); ++i) {
        sorted << dialog->output2Impedance->itemText(i);
        EXPECT_EQ(dialog->output2Impedance->itemData(i).toInt(), i);
    }
    EXPECT_EQ(sorted, (QStringList{"0 Ohm", "50 Ohms", "75 Ohms"}));
}

// The table is built before any dialog exists, so a case names its list by pointer to member, and
// the test applies it to the open dialog. The traffic holds commands and queries in one sequence,
// which also fixes the read-back before the restart.
struct ImpedanceCase {
    const char* name;
    Combo combo;
    const char* item;
    bool running;
    Strings traffic;
};

KVX_PRINT_CASE_BY_NAME(ImpedanceCase)

class OutpAmpImpedance : public OutpAmpDlgTest,
                         public ::testing::WithParamInterface<ImpedanceCase> {};

TEST_P(OutpAmpImpedance, AChoiceStopsTheSignalSendsTheCodeReadsBackAndRestarts) {
    const ImpedanceCase& c = GetParam();
    fake.Answer(kCondition, c.running ? kRunning : 0.0);
    Open();
    Choose(dialog->*c.combo, c.item);
    EXPECT_EQ(Traffic(), c.traffic);
    EXPECT_EQ(op.messages, Strings());
}

// Each running case wraps the setting in ABOR and INIT:IMM, and the stopped ones have neither. The
// command carries the impedance itself, not the item's place: "75 Ohms" is place 2 in output 2's
// list and goes out as 75, and "1 MegOhm" goes out as 1E6.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutpAmpImpedance,
    ::testing::Values(
        // Input 1 alone is not read back.
        ImpedanceCase{"input1",
                      &COutpAmpDlg::input1Impedance,
                      "50 Ohms",
                      true,
                      {"cmd|ABOR||", "cmdString|INP1:IMP|50|1", "cmd|INIT:IMM||"}},
        ImpedanceCase{"input2",
                      &COutpAmpDlg::input2Impedance,
                      "1 MegOhm",
                      false,
                      {"cmdString|INP2:IMP|1E6|1", "INP2:IMP?"}},
        // Output 2 sends the place in its sorted list.
        ImpedanceCase{"output2",
                      &COutpAmpDlg::output2Impedance,
                      "75 Ohms",
                      true,
                      {"cmd|ABOR||", "cmdString|OUTP2:IMP|75|1", "OUTP2:IMP?", "cmd|INIT:IMM||"}},
        ImpedanceCase{"output2 50",
                      &COutpAmpDlg::output2Impedance,
                      "50 Ohms",
                      false,
                      {"cmdString|OUTP2:IMP|50|1", "OUTP2:IMP?"}},
        ImpedanceCase{"output3",
                      &COutpAmpDlg::output3Impedance,
                      "50 Ohms",
                      false,
                      {"cmdString|OUTP3:IMP|50|1", "OUTP3:IMP?"}},
        ImpedanceCase{"output4",
                      &COutpAmpDlg::output4Impedance,
                      "75 Ohms",
                      true,
                      {"cmd|ABOR||", "cmdString|OUTP4:IMP|75|1", "OUTP4:IMP?", "cmd|INIT:IMM||"}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameterised test name, so
        // "output2 50" becomes "output2_50". The names must also differ from one another.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// There is no running flag as in ImpedanceCase, because the test body starts each case with the
// signal running.
struct EntryCase {
    const char* name;
    Button button;
    const char* typed;
    Strings traffic; // with the signal running
};

KVX_PRINT_CASE_BY_NAME(EntryCase)

class OutpAmpEntry : public OutpAmpDlgTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(OutpAmpEntry, AnEnteredValueIsClampedSentReadBackAndTheSignalRestarted) {
    const EntryCase& c = GetParam();
    fake.Answer(kCondition, kRunning);
    Open();
    AnswerNextModalWithText(QString::fromLatin1(c.typed));
    Click(dialog->*c.button);
    EXPECT_EQ(Traffic(), c.traffic);
}

// Each typed value lies outside its range and is sent as the nearest limit: 40 becomes 31, -3
// becomes 0 and -10 becomes -9.999696. The attenuations go out as integers and the offset as a
// real number.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutpAmpEntry,
    ::testing::Values(
        EntryCase{"input1_above",
                  &COutpAmpDlg::input1Attenuation,
                  "40",
                  {"cmd|ABOR||", "cmdInt|INP1:ATT |31|1", "INP1:ATT?", "cmd|INIT:IMM||"}},
        EntryCase{"input2_below",
                  &COutpAmpDlg::input2Attenuation,
                  "-3",
                  {"cmd|ABOR||", "cmdInt|INP2:ATT |0|1", "INP2:ATT?", "cmd|INIT:IMM||"}},
        // The offset's lower end is -9.999696, not -10.
        EntryCase{"offset_below",
                  &COutpAmpDlg::offsetButton,
                  "-10",
                  {"cmd|ABOR||", "cmdReal|SOUR2:VOLT:LEV:IMM:OFFS|-9.999696|1",
                   "SOUR2:VOLT:LEV:IMM:OFFS?", "cmd|INIT:IMM||"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Output 2's attenuation and state change while the signal runs.
TEST_F(OutpAmpDlgTest, Output2AttenuationAndStateLeaveTheSignalAlone) {
    fake.Answer(kCondition, kRunning);
    // Replaces the fixture's 20, so the toggle opens at 0 and the click asks for 20. The reply is
    // changed to 20 after Open() so that the read-back agrees with the new setting.
    fake.Answer("OUTP2:ATT? ", 0);
    Open();
    fake.Answer("OUTP2:ATT? ", 20);
    Click(dialog->output2Attenuation);
    // A change of output 2's attenuation also rereads its impedance, and no ABOR is sent although
    // the signal runs.
    EXPECT_EQ(Traffic(), (Strings{"cmdInt|OUTP2:ATT |20|1", "OUTP2:ATT? ", "OUTP2:IMP?"}));
    EXPECT_EQ(dialog->output2Attenuation->Caption(), QStringLiteral("20 dB."));
    fake.ClearCalls();
    Click(dialog->output2State);
    EXPECT_EQ(Traffic(), Strings{"cmdInt|OUTP2:STAT |0|1"}) << "nothing is read back";
    // Without the focus (the program's own click) nothing is sent.
    fake.ClearCalls();
    dialog->initiateButton->setFocus();
    dialog->output2State->click();
    dialog->output2Attenuation->click();
    EXPECT_EQ(Commands(), Strings());
}

TEST_F(OutpAmpDlgTest, AFailureIsReportedOnceAndTheReadBackAndRestartStillRun) {
    fake.Answer(kCondition, kRunning);
    Open();
    // The module refuses the input impedance and keeps its own.
    fake.FailCommand("INP2:IMP", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-222, "Data out of range"});
    Choose(dialog->input2Impedance, "50 Ohms");
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Data out of range"});
    EXPECT_EQ(Traffic(),
              (Strings{"cmd|ABOR||", "cmdString|INP2:IMP|50|1", "INP2:IMP?", "cmd|INIT:IMM||"}));
    // The list was moved to "50 Ohms" by the choice; the read-back, still answered with the
    // fixture's 75, moves it back.
    EXPECT_EQ(dialog->input2Impedance->currentText(), QStringLiteral("75 Ohms"));

    // The running check fails: a restart left pending by an earlier action
    // is not acted on blindly.
    op.messages.clear();
    fake.ClearCalls();
    app.settings.restartPending = 1;
    fake.Answer(kCondition, 0.0);
    // The running check is the first driver call of the next choice, so failing call 1 hits it
    // alone. The setting is then not sent and restartPending, though 1, causes no INIT:IMM, but
    // the read-back still runs and returns the list to 75 ohms.
    fake.FailCall(1, kStatusInstrumentReportsError); // the running check, once
    fake.errorQueue.push_back({-300, "Device-specific error"});
    Choose(dialog->output3Impedance, "50 Ohms");
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Device-specific error"});
    EXPECT_EQ(Traffic(), Strings{"OUTP3:IMP?"}) << "nothing sent, nothing started";
    EXPECT_EQ(dialog->output3Impedance->currentText(), QStringLiteral("75 Ohms"));

    // A refresh step whose query fails leaves its control as it was.
    op.messages.clear();
    fake.FailCommand("INP2:ATT?", kStatusInstrumentReportsError);
    fake.errorQueue.push_back({-350, "Queue overflow"});
    // This reply would appear on the button if the panel used the result of a failed query; the 3
    // read at opening has to stay.
    fake.Answer("INP2:ATT?", 9);
    fake.Answer("INP1:ATT?", 7);
    dialog->RefreshAll();
    EXPECT_EQ(op.messages, Strings{"Instrument reports error: Queue overflow"});
    EXPECT_EQ(dialog->input2Attenuation->Text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->input1Attenuation->Text(), QStringLiteral("7"));
}

} // namespace

// Every item of every drop-down fits the drop-down's text field ("1 MegOhm"
// is the longest).
TEST_F(OutpAmpDlgTest, EveryItemFitsItsDropDown) {
    Open();
    for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        // The style decides how much width the frame and the arrow take, so the texts are measured
        // against the edit field it reports and not against the whole widget.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field.width())
                << combo->itemText(i).toStdString();
    }
}
