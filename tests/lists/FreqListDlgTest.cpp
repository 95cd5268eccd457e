// The Frequency List panel against a live instrument over the scripted
// driver fake: real widgets, real typing, real arrow presses and answered
// dialogs, with the assertions on the list in the settings record, on what
// the panel shows and on the SCPI traffic it causes.
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "lists/FreqListDlg.h"
#include "lists/ListPanelObjects.h"
#include "support/PanelFixture.h"
#include "support/TestFileDir.h"
#include "support/CaseNames.h"
#include "support/ModalHelper.h"
#include "support/TestLocale.h"

namespace {

const std::string kSend = "cmdString|SOUR:LIST2:FREQ |";

class FreqListDlgTest : public PanelFixture<CFreqListDlg, CFreqListObj>, protected TestFileDir {
protected:
    FreqListDlgTest() : TestFileDir("listpanel") {}

    // A list of `length` points with `current` stored; point n is n kHz,
    // all 100 of them, so that points beyond the length show too.
    void Store(int length, int current) {
        InstrumentSettings& s = app.settings;
        for (int n = 1; n <= kListCapacity; ++n)
            s.frequencyList.values[n - 1] = n * 1000.0;
        s.frequencyList.length = static_cast<int16_t>(length);
        s.frequencyList.current = static_cast<int16_t>(current);
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void State(int length, int current, const char* pointText) {
        EXPECT_EQ(app.settings.frequencyList.length, length);
        EXPECT_EQ(app.settings.frequencyList.current, current);
        EXPECT_EQ(dialog->maxPoints->text(), QString::number(length));
        EXPECT_EQ(dialog->currentPoint->text(), QString::number(current));
        EXPECT_EQ(dialog->pointValue->Text(), QString::fromLatin1(pointText));
    }
};

TEST_F(FreqListDlgTest, FirstOpeningMakesAOnePointListInTheOpeningRange) {
    dialog = new CFreqListDlg(frame.centralWidget(), panel);
    EXPECT_EQ(fake.Traffic(), Strings{"cmdInt16_Q|OUTP:STAT?||"});
    State(1, 1, "0.00");
    EXPECT_EQ(dialog->pointValue->realMinimum, 0.0);
    EXPECT_EQ(dialog->pointValue->realMaximum, 1e6);
    for (QPushButton* b : {dialog->sendButton, dialog->getFileButton, dialog->saveFileButton})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(dialog->titleStrip->Text(), QStringLiteral("Frequency List  Panel"));
    EXPECT_EQ(dialog->sendButton->text(), QStringLiteral("Send Frequency List"));
    EXPECT_EQ(frame.centralWidget()->size(), dialog->size());
    EXPECT_EQ(dialog->maxPoints->geometry(), dialog->Dlu(60, 37, 20, 13));
    EXPECT_EQ(dialog->currentPointSpin->geometry(), dialog->Dlu(84, 53, 9, 12));
    EXPECT_EQ(dialog->pointValue->geometry(), dialog->Dlu(108, 53, 48, 12));
    EXPECT_EQ(dialog->sendButton->geometry(), dialog->Dlu(50, 74, 79, 12));
    EXPECT_EQ(dialog->getFileButton->geometry(), dialog->Dlu(27, 114, 50, 12));
    EXPECT_EQ(dialog->initiateButton->geometry(), dialog->Dlu(8, 157, 56, 14));
    EXPECT_EQ(dialog->outputToggle->geometry(), dialog->Dlu(69, 157, 47, 14));
    EXPECT_EQ(dialog->abortButton->geometry(), dialog->Dlu(122, 157, 50, 14));
}

// 5 MHz shows as the top of the opening range until the first click; the
// stored point keeps its value. A length below the current point grows to it.
TEST_F(FreqListDlgTest, ReopeningKeepsTheCurrentPointAndClampsWhatItShows) {
    Store(3, 5);
    app.settings.frequencyList.values[4] = 5e6;
    Open();
    State(5, 5, "1 M");
    EXPECT_EQ(app.settings.frequencyList.values[4], 5e6);
}

// ---- The field and spin rules --------------------------------------------

struct RuleCase {
    const char* name;
    int length, current;
    std::vector<Input> inputs;
    int expectedLength, expectedCurrent;
    const char* maxText;
    const char* currentText;
    const char* pointText;
};

KVX_PRINT_CASE_BY_NAME(RuleCase)

class FreqListRules : public FreqListDlgTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(FreqListRules, FieldsAndSpinsChangeTheListAsTheirRulesSay) {
    const RuleCase& c = GetParam();
    Store(c.length, c.current);
    Open();
    Play(c.inputs, dialog->maxPoints, dialog->currentPoint, dialog->maxPointsSpin,
         dialog->currentPointSpin);
    EXPECT_EQ(app.settings.frequencyList.length, c.expectedLength);
    EXPECT_EQ(app.settings.frequencyList.current, c.expectedCurrent);
    EXPECT_EQ(dialog->maxPoints->text(), QString::fromLatin1(c.maxText));
    EXPECT_EQ(dialog->currentPoint->text(), QString::fromLatin1(c.currentText));
    EXPECT_EQ(dialog->pointValue->Text(), QString::fromLatin1(c.pointText));
    EXPECT_EQ(Commands(), Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreqListRules,
    ::testing::Values(
        // The spin moves between 1 and 100, typing between 4 and 100.
        RuleCase{"MaxUpFromOne", 1, 1, {{Step::MaxUp}}, 2, 1, "2", "1", "1 k"},
        RuleCase{"MaxDownAtOneChangesNothing", 1, 1, {{Step::MaxDown}}, 1, 1, "1", "1", "1 k"},
        RuleCase{
            "MaxUpAt100ChangesNothing", 100, 100, {{Step::MaxUp}}, 100, 100, "100", "100", "100 k"},
        // The current point follows the length down; the value keeps its text.
        RuleCase{"MaxDownMovesTheCurrentPoint", 2, 2, {{Step::MaxDown}}, 1, 1, "1", "1", "2 k"},
        RuleCase{"Typing3IsRefused",
                 10,
                 10,
                 {{Step::TypeMax, "3"}, {Step::LeaveField}},
                 10,
                 10,
                 "10",
                 "10",
                 "10 k"},
        RuleCase{"ATypedLengthCountsBeforeTheArrow",
                 10,
                 10,
                 {{Step::TypeMax, "7"}, {Step::MaxUp}},
                 8,
                 8,
                 "8",
                 "8",
                 "8 k"},
        RuleCase{"TypingAPointSelectsItAtOnce",
                 10,
                 10,
                 {{Step::TypeCurrent, "7"}},
                 10,
                 7,
                 "10",
                 "7",
                 "7 k"},
        RuleCase{"TypingAPointBeyondTheListChangesNothing",
                 5,
                 5,
                 {{Step::TypeCurrent, "7"}},
                 5,
                 5,
                 "5",
                 "7",
                 "5 k"},
        RuleCase{"ATypedPointBeyondTheListIsRefusedAtTheArrow",
                 5,
                 5,
                 {{Step::TypeCurrent, "9"}, {Step::CurrentDown}},
                 5,
                 4,
                 "5",
                 "4",
                 "4 k"},
        RuleCase{"CurrentUpAtTheLastPointChangesNothing",
                 5,
                 5,
                 {{Step::CurrentUp}},
                 5,
                 5,
                 "5",
                 "5",
                 "5 k"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The point value -------------------------------------------------------

TEST_F(FreqListDlgTest, PointValueTakesTheInstrumentsLimitsAtEachClick) {
    Store(4, 2);
    fake.Answer("FREQ? MIN", 0.001);
    fake.Answer("FREQ? MAX", 2e7);
    Open();
    AnswerNextModalWithText(QStringLiteral("5 M"));
    Click(dialog->pointValue);
    EXPECT_EQ(dialog->pointValue->realMinimum, 0.001);
    EXPECT_EQ(dialog->pointValue->realMaximum, 2e7);
    EXPECT_EQ(app.settings.frequencyList.values[1], 5e6);
    EXPECT_EQ(dialog->pointValue->Text(), QStringLiteral("5 M"));
    EXPECT_EQ(Commands(), Strings());

    // A failing limit query is reported, keeps the range and opens no
    // dialog (a dialog nobody answers would fail the test by its time-out).
    fake.Answer("FREQ? MAX", 1e7);
    fake.FailCommand("FREQ? MAX", kStatusTimeout);
    Click(dialog->pointValue);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
    EXPECT_EQ(dialog->pointValue->realMaximum, 2e7);
    EXPECT_EQ(app.settings.frequencyList.values[1], 5e6);
}

// ---- Send ------------------------------------------------------------------

// Under a locale whose decimal point is a comma, a point printed with it
// would read as two points.
TEST_F(FreqListDlgTest, SendFrequencyListSendsFixedPointNumbersJoinedByCommas) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    Store(3, 1);
    app.settings.frequencyList.values[0] = 100;
    app.settings.frequencyList.values[1] = 250.5;
    app.settings.frequencyList.values[2] = 10;
    Open();
    Click(dialog->sendButton);
    EXPECT_EQ(Commands(), Strings{kSend + "100.000000,250.500000,10.000000|1"});

    // A one-point list is one number without a comma.
    Arrow(dialog->maxPointsSpin, false);
    Arrow(dialog->maxPointsSpin, false);
    fake.ClearCalls();
    Click(dialog->sendButton);
    EXPECT_EQ(Commands(), Strings{kSend + "100.000000|1"});
    EXPECT_EQ(op.messages, Strings());

    // It used to end silently when the instrument did not take it.
    fake.FailCommand("SOUR:LIST2:FREQ ", kStatusTimeout);
    Click(dialog->sendButton);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
}

// ---- Files -----------------------------------------------------------------

TEST_F(FreqListDlgTest, SaveAndGetFileRoundTripTheListWithADecimalPoint) {
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    Store(3, 2);
    app.settings.frequencyList.values[0] = 100;
    app.settings.frequencyList.values[1] = 250.5;
    app.settings.frequencyList.values[2] = 12.345678;
    Open();
    const std::string path = PathOf("three.frq");
    op.saveAnswers.push_back(path);
    Click(dialog->saveFileButton);
    EXPECT_EQ(Contents(path), "100,250.5,12.3457");

    Write(path, "1.5e3,2000000,7.25,40");
    op.openAnswers.push_back(path);
    Click(dialog->getFileButton);
    State(4, 2, "1 M"); // 2 MHz, held to the opening range
    EXPECT_EQ(app.settings.frequencyList.values[0], 1500.0);
    EXPECT_EQ(app.settings.frequencyList.values[2], 7.25);
    EXPECT_EQ(op.messages, Strings());

    // A cancelled dialog and a missing file change nothing; the failure is said.
    const InstrumentSettings before = app.settings;
    Click(dialog->getFileButton);
    op.openAnswers.push_back(PathOf("missing.frq"));
    Click(dialog->getFileButton);
    EXPECT_TRUE(app.settings == before);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("missing.frq"), std::string::npos) << op.messages[0];
    EXPECT_EQ(Commands(), Strings());
}

// Loading a shorter list keeps the current point's number, beyond the new
// length, until an arrow of Max Points or a typed number brings it back.
TEST_F(FreqListDlgTest, GetFileKeepsTheCurrentPointEvenBeyondTheNewLength) {
    Store(10, 7);
    Open();
    const std::string path = PathOf("three.frq");
    Write(path, "1,2,3");
    op.openAnswers.push_back(path);
    Click(dialog->getFileButton);
    State(3, 7, "7 k"); // point 7 of the list, which the file did not reach

    Arrow(dialog->currentPointSpin, true);
    State(3, 7, "7 k");
    Arrow(dialog->currentPointSpin, false);
    State(3, 7, "7 k");
    Arrow(dialog->maxPointsSpin, true);
    State(4, 4, "4 k");

    op.openAnswers.push_back(path);
    Click(dialog->getFileButton);
    Type(dialog->currentPoint, QStringLiteral("7"));
    Leave();
    EXPECT_EQ(dialog->currentPoint->text(), QStringLiteral("4"));
    EXPECT_EQ(app.settings.frequencyList.current, 4);
    Arrow(dialog->maxPointsSpin, false);
    EXPECT_EQ(app.settings.frequencyList.length, 2);
    EXPECT_EQ(app.settings.frequencyList.current, 2);
    Type(dialog->currentPoint, QStringLiteral("1"));
    State(2, 1, "1 ");
}

} // namespace
