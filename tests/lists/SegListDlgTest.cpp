// The Segment List panel against a live instrument over the scripted driver
// fake: real widgets, real typing, real arrow presses and answered dialogs,
// with the assertions on the list in the settings record, on what the panel
// shows and on the SCPI traffic it causes.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SfpApp.h"
#include "controls/ColorStatic.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/EmulatedInstrument.h"
#include "lists/CatalogNames.h"
#include "lists/SegListDlg.h"
#include "lists/WaveDlg.h"
#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"
#include "support/FakeDriver.h"
#include "support/FrameFixture.h"
#include "support/ModalHelper.h"
#include "support/PanelFixture.h"
#include "support/RecordingOperator.h"
#include "support/TestFileDir.h"
#include "support/TestLocale.h"

namespace {

const std::string kCatalog = "SOUR:LIST:SEGM:CAT? ";
const std::string kSelect = "cmdString|SOUR:LIST:SEGM:SEL |";
const std::string kDelete = "cmd|SOUR:LIST:SEGM:DEL:SEL ||";

class SegListDlgTest : public PanelFixture<CSegListDlg, CSegListObj> {
protected:
    SegListDlgTest() { fake.Answer("VOLT?", 2.0); }

    // Builds the panel, with its waveform window, in the shown, active
    // frame, then forgets the traffic of its opening.
    void Open() {
        dialog = new CSegListDlg(frame.centralWidget(), panel, &waveform);
        Opened();
    }

    // A list of `points` with `current` stored, as an earlier visit left it.
    void Store(std::vector<double> points, int current, std::string name = "") {
        InstrumentSettings& s = app.settings;
        for (std::size_t i = 0; i < points.size(); ++i)
            s.segmentList.values[i] = points[i];
        s.segmentList.length = static_cast<int16_t>(points.size());
        s.segmentList.current = static_cast<int16_t>(current);
        s.segmentName = std::move(name);
    }

    static QPoint ArrowPoint(CSpinArrows* spin, bool up) {
        return {spin->width() / 2, up ? 1 : spin->height() - 2};
    }
    int Asked(const std::string& query) const {
        int n = 0;
        for (const DriverCall& c : fake.calls)
            n += c.command == query ? 1 : 0;
        return n;
    }

    CWaveDlg waveform;
};

TEST_F(SegListDlgTest, FirstOpeningMakesAFourPointListAndWaitsForAName) {
    dialog = new CSegListDlg(frame.centralWidget(), panel, &waveform);
    EXPECT_EQ(fake.Traffic(), Strings{"cmdInt16_Q|OUTP:STAT?||"});
    EXPECT_EQ(app.settings.segmentList.length, 4);
    EXPECT_EQ(app.settings.segmentList.current, 4);
    EXPECT_EQ(dialog->maxPoints->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->currentPoint->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("0.00"));
    EXPECT_EQ(dialog->pointValue->realMinimum, 0.0);
    EXPECT_EQ(dialog->pointValue->realMaximum, 100.0);
    EXPECT_FALSE(dialog->sendSegmentButton->isEnabled());
    EXPECT_FALSE(dialog->removeSegmentButton->isEnabled());
    EXPECT_TRUE(dialog->getFileButton->isEnabled());
    EXPECT_TRUE(dialog->saveFileButton->isEnabled());
    EXPECT_EQ(dialog->titleStrip->Text(), QStringLiteral("Segment List Panel"));
    EXPECT_EQ(dialog->showSegmentsButton->text(), QStringLiteral("Show  Segments"));
    // The frame's client area holds the panel, and the controls stand at
    // their places.
    EXPECT_EQ(frame.centralWidget()->size(), dialog->size());
    EXPECT_EQ(dialog->size(), QSize(dialog->dlu.X(180), dialog->dlu.Y(180)));
    EXPECT_EQ(dialog->segName->geometry(), dialog->Dlu(55, 39, 40, 13));
    EXPECT_EQ(dialog->maxPointsSpin->geometry(), dialog->Dlu(85, 84, 9, 12));
    EXPECT_EQ(dialog->currentPointSpin->geometry(), dialog->Dlu(85, 102, 9, 12));
    EXPECT_EQ(dialog->pointValue->geometry(), dialog->Dlu(108, 102, 48, 12));
    EXPECT_EQ(dialog->saveFileButton->geometry(), dialog->Dlu(107, 136, 50, 12));
    EXPECT_EQ(dialog->abortButton->geometry(), dialog->Dlu(121, 156, 50, 14));
}

TEST_F(SegListDlgTest, ReopeningShowsTheLastPointAndTheStoredNameWithItsButtonsOff) {
    Store({0, 1, 2, 3, 4, 5, 6, 7, 8, 9.5}, 2, "TWENTYCHARACTERSLONG");
    app.settings.segmentList.values[1] = 1.0;
    Open();
    EXPECT_EQ(app.settings.segmentList.current, 10);
    EXPECT_EQ(dialog->currentPoint->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("9.5 "));
    EXPECT_EQ(dialog->segName->text(), QStringLiteral("TWENTYCHARACTERSLONG"));
    // Shown again, the long name counts as its first 8 characters.
    EXPECT_EQ(app.settings.segmentName, "TWENTYCH");
    EXPECT_FALSE(dialog->sendSegmentButton->isEnabled());
    EXPECT_FALSE(dialog->removeSegmentButton->isEnabled());
    // Sync shows the name again, and the name enables its buttons.
    panel.dialog = dialog;
    panel.Refresh();
    EXPECT_EQ(dialog->segName->text(), QStringLiteral("TWENTYCH"));
    EXPECT_TRUE(dialog->sendSegmentButton->isEnabled());
    EXPECT_TRUE(dialog->removeSegmentButton->isEnabled());
    // Also when the name shown stays the same.
    dialog->sendSegmentButton->setEnabled(false);
    panel.Refresh();
    EXPECT_TRUE(dialog->sendSegmentButton->isEnabled());
    EXPECT_EQ(fake.Traffic(), (Strings{"cmdInt16_Q|OUTP:STAT?||", "cmdInt16_Q|OUTP:STAT?||"}));
}

// ---- The field and spin rules --------------------------------------------

struct RuleCase {
    const char* name;
    int length; // stored before opening; the panel opens on the last point
    std::vector<Input> inputs;
    int expectedLength, expectedCurrent;
    const char* maxText;
    const char* currentText;
    const char* pointText;
    double rangeMinimum, rangeMaximum;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class SegListRules : public SegListDlgTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SegListRules, FieldsAndSpinsChangeTheListAsTheirRulesSay) {
    const RuleCase& c = GetParam();
    std::vector<double> points;
    for (int i = 1; i <= c.length; ++i)
        points.push_back(i / 10.0); // point n is n / 10 V
    Store(points, 1);
    Open();
    Play(c.inputs, dialog->maxPoints, dialog->currentPoint, dialog->maxPointsSpin,
         dialog->currentPointSpin);
    EXPECT_EQ(app.settings.segmentList.length, c.expectedLength);
    EXPECT_EQ(app.settings.segmentList.current, c.expectedCurrent);
    EXPECT_EQ(dialog->maxPoints->text(), QString::fromLatin1(c.maxText));
    EXPECT_EQ(dialog->currentPoint->text(), QString::fromLatin1(c.currentText));
    EXPECT_EQ(dialog->pointValue->Text(), QString::fromLatin1(c.pointText));
    EXPECT_EQ(dialog->pointValue->realMinimum, c.rangeMinimum);
    EXPECT_EQ(dialog->pointValue->realMaximum, c.rangeMaximum);
    // Editing never talks to the instrument.
    EXPECT_EQ(Commands(), Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegListRules,
    ::testing::Values(
        RuleCase{"MaxUpAt100ChangesNothing",
                 100,
                 {{Step::MaxUp}},
                 100,
                 100,
                 "100",
                 "100",
                 "10 ",
                 0,
                 100},
        RuleCase{"MaxDownAt4ChangesNothing", 4, {{Step::MaxDown}}, 4, 4, "4", "4", "400 m", 0, 100},
        RuleCase{"MaxUpAddsAPoint", 6, {{Step::MaxUp}}, 7, 6, "7", "6", "600 m", 0, 100},
        RuleCase{"Typing3AndLeavingRestoresTheLength",
                 10,
                 {{Step::TypeMax, "3"}, {Step::LeaveField}},
                 10,
                 10,
                 "10",
                 "10",
                 "1 ",
                 0,
                 100},
        RuleCase{"Typing101AndLeavingRestoresTheLength",
                 10,
                 {{Step::TypeMax, "101"}, {Step::LeaveField}},
                 10,
                 10,
                 "10",
                 "10",
                 "1 ",
                 0,
                 100},
        RuleCase{"TypingIsNotApplyingUntilLeft",
                 10,
                 {{Step::TypeMax, "7"}},
                 10,
                 10,
                 "7",
                 "10",
                 "1 ",
                 0,
                 100},
        // 7 counts, the current point 10 is then beyond it and stays until
        // the raised length brings it down to 8.
        RuleCase{"ATypedLengthCountsBeforeTheArrow",
                 10,
                 {{Step::TypeMax, "7"}, {Step::MaxUp}},
                 8,
                 8,
                 "8",
                 "8",
                 "800 m",
                 0,
                 100},
        // The current point follows the length down; the point value keeps
        // its text.
        RuleCase{"LoweringTheLengthBelowTheCurrentPointMovesIt",
                 10,
                 {{Step::MaxDown}},
                 9,
                 9,
                 "9",
                 "9",
                 "1 ",
                 0,
                 100},
        RuleCase{"TypingAPointBeyondTheListChangesNothing",
                 5,
                 {{Step::TypeCurrent, "7"}},
                 5,
                 5,
                 "5",
                 "7",
                 "500 m",
                 0,
                 100},
        RuleCase{"TypingAPointSelectsItAtOnce",
                 10,
                 {{Step::TypeCurrent, "7"}},
                 10,
                 7,
                 "10",
                 "7",
                 "700 m",
                 0,
                 100},
        RuleCase{"LeavingAPointBeyondTheListShowsTheStoredOne",
                 5,
                 {{Step::TypeCurrent, "9"}, {Step::LeaveField}},
                 5,
                 5,
                 "5",
                 "5",
                 "500 m",
                 0,
                 100},
        RuleCase{"ABadlyTypedPointCountsBeforeTheArrow",
                 5,
                 {{Step::TypeCurrent, "x"}, {Step::CurrentDown}},
                 5,
                 4,
                 "5",
                 "4",
                 "400 m",
                 -2,
                 2},
        // Each arrow of the Current Point reads the amplitude for the range.
        RuleCase{"CurrentDownStepsBackAndReadsTheRange",
                 6,
                 {{Step::CurrentDown}},
                 6,
                 5,
                 "6",
                 "5",
                 "500 m",
                 -2,
                 2},
        RuleCase{"CurrentUpAtTheLastPointOnlyReadsTheRange",
                 6,
                 {{Step::CurrentUp}},
                 6,
                 6,
                 "6",
                 "6",
                 "600 m",
                 -2,
                 2},
        RuleCase{
            "CurrentDownStopsAtTheFirstPoint",
            4,
            {{Step::CurrentDown}, {Step::CurrentDown}, {Step::CurrentDown}, {Step::CurrentDown}},
            4,
            1,
            "4",
            "1",
            "100 m",
            -2,
            2}),
    [](const auto& info) { return std::string(info.param.name); });

// The point value opens on 0..100, so a last point of -1 V shows as 0; the
// press of an arrow reads the amplitude for the range and the end of the
// press shows the point again, now within it.
TEST_F(SegListDlgTest, TheEndOfAnArrowPressShowsThePointInTheNewRange) {
    Store({0, 1, 0, -1}, 4);
    Open();
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("0.00"));
    CSpinArrows* spin = dialog->currentPointSpin;
    QTest::mousePress(spin, Qt::LeftButton, {}, ArrowPoint(spin, true));
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("0.00"));
    EXPECT_EQ(dialog->pointValue->realMinimum, -2.0);
    EXPECT_EQ(Asked("VOLT?"), 1);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, ArrowPoint(spin, true));
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("-1 "));
    EXPECT_EQ(Asked("VOLT?"), 2);

    // A click on the point value now accepts -2 to 2 only.
    AnswerNextModalWithText(QStringLiteral("-5"));
    QTest::mouseClick(dialog->pointValue, Qt::LeftButton);
    EXPECT_EQ(app.settings.segmentList.values[3], -2.0);
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("-2 "));
    AnswerNextModalWithText(QStringLiteral("1.5"));
    QTest::mouseClick(dialog->pointValue, Qt::LeftButton);
    EXPECT_EQ(app.settings.segmentList.values[3], 1.5);
    // The other points, and the instrument, are untouched.
    EXPECT_EQ(app.settings.segmentList.values[2], 0.0);
    EXPECT_EQ(Commands(), Strings());
}

// A failed amplitude read used to make the range 0..0, so that the next
// value typed was stored as 0; the range now stays as it was.
TEST_F(SegListDlgTest, AFailedAmplitudeReadIsReportedAndKeepsTheRange) {
    Store({0.5, 1, 1.5, 3}, 4);
    Open();
    Arrow(dialog->currentPointSpin, false); // range -2..2
    fake.FailCommand("VOLT?", kStatusTimeout);
    AnswerNextModalWithText(QStringLiteral("1.25"));
    QTest::mouseClick(dialog->pointValue, Qt::LeftButton);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
    EXPECT_EQ(dialog->pointValue->realMinimum, -2.0);
    EXPECT_EQ(dialog->pointValue->realMaximum, 2.0);
    EXPECT_EQ(app.settings.segmentList.values[2], 1.25);

    // An arrow whose read fails keeps the range too, from the opening's on.
    delete dialog;
    op.messages.clear();
    Open();
    Arrow(dialog->currentPointSpin, false);
    EXPECT_EQ(op.messages, (Strings{"Time Out !", "Time Out !"})); // press and release
    EXPECT_EQ(dialog->pointValue->realMinimum, 0.0);
    EXPECT_EQ(dialog->pointValue->realMaximum, 100.0);
    EXPECT_EQ(app.settings.segmentList.current, 3);
}

// Closing the panel leaves the field being typed in, as moving on does.
TEST_F(SegListDlgTest, ClosingThePanelAppliesTheFieldBeingTyped) {
    Store({1, 2, 3, 4, 5, 6}, 6);
    Open();
    Type(dialog->maxPoints, QStringLiteral("5"));
    delete dialog;
    EXPECT_EQ(app.settings.segmentList.length, 5);
    Open();
    Type(dialog->maxPoints, QStringLiteral("200"));
    delete dialog;
    EXPECT_EQ(app.settings.segmentList.length, 5);
}

// A negative amplitude (in dBm) used to give an inverted range, which turned
// every value typed into the range's end.
TEST_F(SegListDlgTest, ANegativeAmplitudeGivesARangeOfItsSize) {
    fake.Answer("VOLT?", -3.0);
    Open();
    AnswerNextModalWithText(QStringLiteral("1.5"));
    QTest::mouseClick(dialog->pointValue, Qt::LeftButton);
    EXPECT_EQ(dialog->pointValue->realMinimum, -3.0);
    EXPECT_EQ(dialog->pointValue->realMaximum, 3.0);
    EXPECT_EQ(app.settings.segmentList.values[3], 1.5);
}

// ---- The name --------------------------------------------------------------

TEST_F(SegListDlgTest, TheNameIsKeptToTwelveWhileTypedAndCutToEightWhenLeft) {
    Open();
    Type(dialog->segName, QStringLiteral("TENCHARSAB"));
    EXPECT_EQ(app.settings.segmentName, "TENCHARSAB");
    EXPECT_TRUE(dialog->sendSegmentButton->isEnabled());
    EXPECT_TRUE(dialog->removeSegmentButton->isEnabled());
    Leave();
    EXPECT_EQ(app.settings.segmentName, "TENCHARS");
    EXPECT_EQ(dialog->segName->text(), QStringLiteral("TENCHARSAB"));

    Type(dialog->segName, QStringLiteral("THIRTEENCHARS"));
    EXPECT_EQ(app.settings.segmentName, "THIRTEEN");
    Type(dialog->segName, QString());
    EXPECT_EQ(app.settings.segmentName, "");
    EXPECT_FALSE(dialog->sendSegmentButton->isEnabled());
    EXPECT_FALSE(dialog->removeSegmentButton->isEnabled());
    Leave();
    EXPECT_FALSE(dialog->sendSegmentButton->isEnabled());
    EXPECT_EQ(Commands(), Strings());
}

// ---- Send, Remove, Show ----------------------------------------------------

// Under a locale whose decimal point is a comma, a point printed with it
// would read as two points.
TEST_F(SegListDlgTest, SendSegmentSendsTheWholeNameTheLengthAndFixedPointTexts) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    Store({1, 2.5, -3, 0.000125}, 4);
    Open();
    Type(dialog->segName, QStringLiteral("RAMPWAVEFORM1"));
    QTest::mouseClick(dialog->sendSegmentButton, Qt::LeftButton);
    EXPECT_EQ(Commands(), (Strings{kSelect + "RAMPWAVEFORM1|1", "cmdInt|SOUR:LIST:SEGM:DEF |4|1",
                                   "cmdString|SOUR:LIST:SEGM:VOLT "
                                   "|1.000000,2.500000,-3.000000,0.000125 |1"}));
    EXPECT_EQ(app.settings.segmentName, "RAMPWAVEFORM1");
    EXPECT_EQ(op.messages, Strings());
}

// A semicolon would end the command inside the name and run what follows.
TEST_F(SegListDlgTest, ANameThatWouldSplitTheCommandIsNotSent) {
    Open();
    for (const char* name : {"A;*RST", "SEG\tONE"}) {
        dialog->segName->setText(QString::fromLatin1(name)); // a tab cannot be typed
        op.messages.clear();
        QTest::mouseClick(dialog->sendSegmentButton, Qt::LeftButton);
        EXPECT_EQ(Commands(), Strings()) << name;
        ASSERT_EQ(op.messages.size(), 1u) << name;
        EXPECT_NE(op.messages[0].find("nothing was sent"), std::string::npos);
    }
}

struct CatalogCase {
    const char* name;
    std::string reply;
    const char* typed;
    bool removed;
    const char* locale = nullptr;
};

void PrintTo(const CatalogCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ManyNames(int n) {
    std::string reply;
    for (int i = 0; i < n; ++i)
        reply += (i ? "," : "") + std::string("SEGMENTNO") + std::to_string(100 + i);
    return reply;
}

class SegListCatalogs : public SegListDlgTest, public ::testing::WithParamInterface<CatalogCase> {};

TEST_P(SegListCatalogs, RemoveDeletesOnlyANameTheCatalogHoldsAndShowListsThemAll) {
    const CatalogCase& c = GetParam();
    std::unique_ptr<TestLocale> locale;
    if (c.locale) {
        locale = std::make_unique<TestLocale>(c.locale);
        ASSERT_TRUE(locale->Active()) << locale->Why();
    }
    fake.Answer(kCatalog, c.reply);
    Open();
    Type(dialog->segName, QString::fromLatin1(c.typed));

    QTest::mouseClick(dialog->showSegmentsButton, Qt::LeftButton);
    const std::vector<std::string> names = SplitCatalog(c.reply);
    if (names.empty())
        EXPECT_TRUE(op.catalogs.empty());
    else
        EXPECT_EQ(op.catalogs, std::vector<std::vector<std::string>>{names});

    fake.ClearCalls();
    QTest::mouseClick(dialog->removeSegmentButton, Qt::LeftButton);
    std::string upper = c.typed;
    for (char& ch : upper)
        ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    const Strings removal = {kSelect + upper + "|1", kDelete};
    EXPECT_EQ(Commands(), c.removed ? removal : Strings());
    EXPECT_EQ(dialog->segName->text().isEmpty(), c.removed);
    EXPECT_EQ(app.settings.segmentName.empty(), c.removed);
    EXPECT_EQ(op.messages, Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegListCatalogs,
    ::testing::Values(CatalogCase{"Empty", "", "SINE", false},
                      CatalogCase{"OneName", "SINE", "sine", true},
                      CatalogCase{"NameAbsent", "SINE,RAMP", "SQUARE", false},
                      CatalogCase{"NameAmongEmptyPieces", ",RAMP,,SINE,", "Sine", true},
                      // A Turkish locale's case rules keep i an i.
                      CatalogCase{"TurkishLocale", "SINE", "sine", true, "tr_TR.UTF-8"},
                      // More than the old chooser's 50 slots, each longer than
                      // its 11 characters.
                      CatalogCase{"SixtyLongNames", ManyNames(60), "segmentno159", true}),
    [](const auto& info) { return std::string(info.param.name); });

// These actions used to end silently at a failing call, so that the
// operator believed the segment was in the instrument.
struct FailureCase {
    const char* name;
    std::function<QPushButton*(CSegListDlg*)> button;
    std::string failing;
    Strings commands;
    bool chooser = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SegListFailures : public SegListDlgTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SegListFailures, TheFirstFailingCallEndsTheActionAndIsReported) {
    const FailureCase& c = GetParam();
    Store({0, 1, 0, -1}, 4);
    fake.Answer(kCatalog, "SINE,ZIG");
    Open();
    Type(dialog->segName, QStringLiteral("ZIG"));
    fake.FailCommand(c.failing, kStatusTimeout);
    QTest::mouseClick(c.button(dialog), Qt::LeftButton);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
    EXPECT_EQ(op.catalogs.empty(), !c.chooser);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SegListFailures,
    ::testing::Values(
        FailureCase{"SendSelect",
                    [](CSegListDlg* d) { return d->sendSegmentButton; },
                    "SOUR:LIST:SEGM:SEL ",
                    {kSelect + "ZIG|1"}},
        FailureCase{"SendLength",
                    [](CSegListDlg* d) { return d->sendSegmentButton; },
                    "SOUR:LIST:SEGM:DEF ",
                    {kSelect + "ZIG|1", "cmdInt|SOUR:LIST:SEGM:DEF |4|1"}},
        FailureCase{"SendVoltages",
                    [](CSegListDlg* d) { return d->sendSegmentButton; },
                    "SOUR:LIST:SEGM:VOLT ",
                    {kSelect + "ZIG|1", "cmdInt|SOUR:LIST:SEGM:DEF |4|1",
                     "cmdString|SOUR:LIST:SEGM:VOLT |0.000000,1.000000,0.000000,-1.000000 |1"}},
        FailureCase{
            "RemoveCatalog", [](CSegListDlg* d) { return d->removeSegmentButton; }, kCatalog, {}},
        FailureCase{"RemoveSelect",
                    [](CSegListDlg* d) { return d->removeSegmentButton; },
                    "SOUR:LIST:SEGM:SEL ",
                    {kSelect + "ZIG|1"}},
        FailureCase{
            "ShowCatalog", [](CSegListDlg* d) { return d->showSegmentsButton; }, kCatalog, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files -----------------------------------------------------------------

class SegListFiles : public SegListDlgTest, protected TestFileDir {
protected:
    SegListFiles() : TestFileDir("seglist") {}
};

TEST_F(SegListFiles, SaveAndGetFileRoundTripThePointsWithADecimalPoint) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    Store({1, 2.5, -3, 4, 0.125}, 2);
    Open();
    const std::string path = PathOf("zig.seg");
    op.saveAnswers.push_back(path);
    QTest::mouseClick(dialog->saveFileButton, Qt::LeftButton);
    EXPECT_EQ(Contents(path), "1,2.5,-3,4,0.125");

    // Loading replaces the list, whatever its length, and goes to its end.
    Write(path, "0.5,-1.5,2");
    op.openAnswers.push_back(path);
    QTest::mouseClick(dialog->getFileButton, Qt::LeftButton);
    EXPECT_EQ(app.settings.segmentList.length, 3);
    EXPECT_EQ(app.settings.segmentList.current, 3);
    EXPECT_EQ(app.settings.segmentList.values[1], -1.5);
    EXPECT_EQ(dialog->maxPoints->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->currentPoint->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("2 "));
    EXPECT_EQ(op.messages, Strings());
    EXPECT_EQ(Commands(), Strings());
}

TEST_F(SegListFiles, CancelledOrFailedFilesLeaveTheListAsItWasAndFailuresAreSaid) {
    Store({1, 2, 3, 4}, 4, "KEEP");
    Open();
    const InstrumentSettings before = app.settings;
    // Cancelled dialogs.
    QTest::mouseClick(dialog->getFileButton, Qt::LeftButton);
    QTest::mouseClick(dialog->saveFileButton, Qt::LeftButton);
    EXPECT_EQ(op.events, (Strings{"open", "save"}));
    EXPECT_EQ(op.messages, Strings());
    // A file that is not there, and a folder that cannot be written as one.
    op.openAnswers.push_back(PathOf("missing.seg"));
    QTest::mouseClick(dialog->getFileButton, Qt::LeftButton);
    op.saveAnswers.push_back(dir.string());
    QTest::mouseClick(dialog->saveFileButton, Qt::LeftButton);
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_NE(op.messages[0].find("missing.seg"), std::string::npos) << op.messages[0];
    EXPECT_NE(op.messages[1].find(dir.string()), std::string::npos) << op.messages[1];
    EXPECT_TRUE(app.settings == before);
    EXPECT_EQ(dialog->maxPoints->text(), QStringLiteral("4"));

    // A file of more points than a list holds loads its first 100, and says so.
    std::string many;
    for (int i = 1; i <= 120; ++i)
        many += (i > 1 ? "," : "") + std::to_string(i);
    Write(PathOf("many.seg"), many);
    op.openAnswers.push_back(PathOf("many.seg"));
    QTest::mouseClick(dialog->getFileButton, Qt::LeftButton);
    EXPECT_EQ(app.settings.segmentList.length, 100);
    EXPECT_EQ(app.settings.segmentList.values[99], 100.0);
    ASSERT_EQ(op.messages.size(), 3u);
    EXPECT_NE(op.messages[2].find("100"), std::string::npos) << op.messages[2];
}

// ---- The rest of the panel ---------------------------------------------------

TEST_F(SegListDlgTest, ShowWaveformPlotsTheListAsItIsAndEnterDoesNothing) {
    Store({0, 1, 0, -1}, 4, "ZIG");
    Open();
    QTest::mouseClick(dialog->showWaveformButton, Qt::LeftButton);
    EXPECT_TRUE(waveform.isVisible());
    EXPECT_EQ(waveform.findChild<QLabel*>("yMaximum")->text(), QStringLiteral("1"));
    EXPECT_EQ(waveform.findChild<QLabel*>("xMaximum")->text(), QStringLiteral("4"));

    // Enter on the name or on a button sends nothing and closes nothing.
    Type(dialog->segName, QStringLiteral("ZIG"));
    QTest::keyClick(dialog->segName, Qt::Key_Return);
    dialog->sendSegmentButton->setFocus();
    QTest::keyClick(dialog->sendSegmentButton, Qt::Key_Enter);
    EXPECT_EQ(Commands(), Strings());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SegListDlgTest, InTheEmulationRemoveFindsNothingAndShowOpensNoChooser) {
    app.instrument = std::make_unique<CEmulatedInstrument>();
    Open();
    Type(dialog->segName, QStringLiteral("SINE"));
    QTest::mouseClick(dialog->sendSegmentButton, Qt::LeftButton);
    QTest::mouseClick(dialog->showSegmentsButton, Qt::LeftButton);
    QTest::mouseClick(dialog->removeSegmentButton, Qt::LeftButton);
    EXPECT_TRUE(op.catalogs.empty());
    EXPECT_EQ(dialog->segName->text(), QStringLiteral("SINE"));
    EXPECT_EQ(op.messages, Strings());
}

// The frame keeps one hidden waveform window from start-up on, and the
// panel from the Panels menu plots in it; it stays up across panel changes.
class SegListFrame : public FrameFixture {};

TEST_F(SegListFrame, TheFramesWaveformWindowIsHiddenUntilShownAndOutlivesThePanel) {
    Start();
    CWaveDlg* wave = frame->findChild<CWaveDlg*>("waveformWindow");
    ASSERT_NE(wave, nullptr);
    EXPECT_FALSE(wave->isVisible());
    EXPECT_EQ(wave->parent(), frame.data());
    frame->ShowPanel(kSegmentListPanelTitle);
    auto* shown = qobject_cast<CSegListDlg*>(Current()->dialog.data());
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(shown->showWaveformButton, Qt::LeftButton);
    EXPECT_TRUE(wave->isVisible());
    frame->ShowPanel(kMainPanelTitle);
    EXPECT_TRUE(wave->isVisible());
    EXPECT_EQ(frame->findChild<CWaveDlg*>("waveformWindow"), wave);
}

} // namespace
