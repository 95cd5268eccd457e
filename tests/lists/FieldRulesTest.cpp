// The list panels' field rules on real edit fields and spin arrows: applying
// a typed number, the name rules, leaving a field and applying before an
// arrow.
#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "lists/FieldRules.h"

namespace {

// One typed text tried against a range. `stored` is the value before applying; the last three
// fields are the verdict, the value and the field text expected afterwards. An accepted text stays
// as typed, while a refused one is replaced by the stored number.
struct ApplyCase {
    const char* typed;
    int minimum, maximum;
    int stored;
    bool accepted;
    int storedAfter;
    const char* shownAfter;
};

TEST(FieldRulesTest, ANumberInRangeIsStoredAndAnyOtherShowsTheStoredValueAgain) {
    const ApplyCase cases[] = {
        {"7", 4, 100, 10, true, 7, "7"},
        {"7 points", 4, 100, 10, true, 7, "7 points"}, // the rest is ignored, and stays
        {"  100", 4, 100, 10, true, 100, "  100"},
        {"4", 4, 100, 10, true, 4, "4"},
        {"3", 4, 100, 10, false, 10, "10"},
        {"101", 4, 100, 10, false, 10, "10"},
        {"", 4, 100, 10, false, 10, "10"},
        {"abc", 1, 5, 2, false, 2, "2"},
        {"65540", 4, 100, 10, false, 10, "10"}, // not read as 4
        {"-1", 1, 5, 2, false, 2, "2"},
        {"0", 0, 5, 2, true, 0, "0"}, // no digits and a typed 0 are both 0
    };
    for (const ApplyCase& c : cases) {
        QLineEdit field;
        field.setText(QString::fromLatin1(c.typed));
        // ApplyNumberField writes its result through an int16_t, so the case's int is narrowed
        // into a local first. The values in the table all fit.
        int16_t stored = static_cast<int16_t>(c.stored);
        EXPECT_EQ(ApplyNumberField(field, c.minimum, c.maximum, stored), c.accepted) << c.typed;
        EXPECT_EQ(stored, c.storedAfter) << c.typed;
        EXPECT_EQ(field.text(), QString::fromLatin1(c.shownAfter)) << c.typed;
    }
}

// The same text is put through both name rules separately; `onLeaving` is worked out from `text`,
// not from the result of `whileTyping`.
struct NameCase {
    const char* text;
    const char* whileTyping;
    const char* onLeaving;
};

TEST(FieldRulesTest, NamesUpToTwelveAreKeptWhileTypingAndCutToEightOnLeaving) {
    const NameCase cases[] = {
        {"", "", ""},
        {"SINE", "SINE", "SINE"},
        {"EIGHTCHR", "EIGHTCHR", "EIGHTCHR"},
        {"TENCHARSAB", "TENCHARSAB", "TENCHARS"},
        {"TWELVECHARSX", "TWELVECHARSX", "TWELVECH"},
        {"THIRTEENCHARS", "THIRTEEN", "THIRTEEN"},
    };
    // Twelve characters is the limit for typing: TWELVECHARSX (12) stays whole until the field is
    // left, while THIRTEENCHARS (13) drops to its first eight at once.
    for (const NameCase& c : cases) {
        EXPECT_EQ(NameWhileTyping(QString::fromLatin1(c.text)), QString::fromLatin1(c.whileTyping))
            << c.text;
        EXPECT_EQ(NameOnLeaving(QString::fromLatin1(c.text)), QString::fromLatin1(c.onLeaving))
            << c.text;
    }
}

// The window is the parent of the three controls and deletes them, so the raw pointers need no
// cleanup. `other` gives the focus somewhere to go.
class FieldRulesGui : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 100);
        field = new CEditField(&window);
        field->setGeometry(5, 5, 60, 20);
        other = new QLineEdit(&window);
        other->setGeometry(5, 40, 60, 20);
        spin = new CSpinArrows(&window);
        spin->setGeometry(80, 5, 14, 20);
        // A minute's delay keeps a held arrow from repeating during a slow test run, which would
        // add steps to the exact sequences checked below.
        spin->repeatDelayMs = 60000;
        window.show();
        // Focus changes reach widgets only in an active window; without this wait the leaving
        // counts could come out too low.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    CEditField* field = nullptr;
    QLineEdit* other = nullptr;
    CSpinArrows* spin = nullptr;
};

TEST_F(FieldRulesGui, AFieldReportsLeavingOnlyWhenTheFocusGoes) {
    QSignalSpy left(field, &CEditField::Left);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(left.count(), 0) << "Enter is not leaving";
    // Sent by hand, this event carries the popup reason but moves no focus, so the field still has
    // it for the Tab below.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(field, &popup);
    EXPECT_EQ(left.count(), 0) << "a context menu is not leaving";
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(left.count(), 1);
    // Clicking an arrow takes the focus too: the field is left first.
    field->setFocus();
    // The arrows are 20 pixels high, so y = 3 hits the upper one and y = 16, used further down,
    // the lower one.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(left.count(), 2);
}

TEST_F(FieldRulesGui, ArrowsApplyTheFieldsFirstAndTheEndOfAPressDoesNot) {
    std::vector<std::string> order;
    // The third argument applies the fields and the fourth takes the step. One click gives two
    // codes, the arrow on press and the end on release, and only the first is preceded by an
    // apply.
    ConnectSpin(
        spin, &window, [&] { order.push_back("apply"); },
        [&](SpinCode code) {
            order.push_back(code == SpinCode::LineUp     ? "up"
                            : code == SpinCode::LineDown ? "down"
                                                         : "end");
        });
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 3));
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 16));
    EXPECT_EQ(order, (std::vector<std::string>{"apply", "up", "end", "apply", "down", "end"}));

    // Without fields to apply the handler alone runs.
    CSpinArrows plain(&window);
    plain.setGeometry(100, 5, 14, 20);
    plain.show();
    order.clear();
    // The handler ignores its code, so a single click records "step" twice: once for the press and
    // once for its end.
    ConnectSpin(&plain, &window, nullptr, [&](SpinCode) { order.push_back("step"); });
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(order, (std::vector<std::string>{"step", "step"}));
}

} // namespace
