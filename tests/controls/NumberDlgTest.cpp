// The two number entry dialogs: their texts and layout, what they offer on
// opening and what OK reads.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/DialogUnits.h"
#include "controls/IntDlg.h"
#include "controls/RealDlg.h"
#include "support/ModalHelper.h"

namespace {

// The state of a dialog as it opened, copied out before the answer changes it, so that a test can
// check it after exec() has returned.
struct Opened {
    QString title, rangeLine, entry, selected;
    QSize size;
    QRect ok, cancel;
    bool entryHasFocus = false;
    QStringList labels;
};

// Runs the dialog, records what it shows, then types `typed` and presses
// the key given.
Opened RunAndAnswer(QDialog& dialog, const QString& typed, Qt::Key key, int* result) {
    Opened seen;
    // Must be set up before exec(), which blocks until the dialog closes; the callback does its
    // work while the dialog is up.
    AnswerNextModal([&](QWidget* modal) {
        // Everything is recorded before setText() below, which would replace both the offered text
        // and its selection.
        auto* entry = modal->findChild<QLineEdit*>();
        seen.title = modal->windowTitle();
        seen.size = modal->size();
        seen.entry = entry->text();
        seen.selected = entry->selectedText();
        seen.entryHasFocus = modal->focusWidget() == entry;
        for (QLabel* label : modal->findChildren<QLabel*>())
            seen.labels << label->text();
        // Sorts the buttons by their text: "OK" goes to one rectangle and whatever else is found
        // to the other, so a third button would overwrite the Cancel geometry.
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            (b->text() == QStringLiteral("OK") ? seen.ok : seen.cancel) = b->geometry();
        // Replaces the whole text at once, so the result does not depend on what was selected.
        entry->setText(typed);
        QTest::keyClick(entry, key);
    });
    *result = dialog.exec();
    return seen;
}

TEST(NumberDlgTest, RealDialogOpensWithItsTextsAndTheValueSelected) {
    const DialogUnits dlu;
    CRealDlg dialog;
    dialog.SetValueFromText(QStringLiteral("1.5 k"));
    int result = 0;
    const Opened seen = RunAndAnswer(dialog, QStringLiteral("2.5 M"), Qt::Key_Return, &result);

    EXPECT_EQ(seen.title, QStringLiteral("Real Number Dialog"));
    // Sizes are written in dialog units and converted separately across and down, so the expected
    // pixels come from the same unit conversion and not from fixed numbers.
    EXPECT_EQ(seen.size, QSize(dlu.X(190), dlu.Y(122)));
    EXPECT_EQ(seen.ok, dlu.Rect(15, 98, 50, 14));
    // Cancel sits one unit higher than OK, at 97 against 98, so neither rectangle can stand in for
    // the other.
    EXPECT_EQ(seen.cancel, dlu.Rect(114, 97, 50, 14));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Enter a Real Number")));
    // No range was set in this test, so this is the dialog's default range.
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Range (-1E+19 to 1E+19)")));
    EXPECT_EQ(seen.entry, QStringLiteral("1.5 k"));
    // The whole text is selected, so the first key an operator types replaces the old value.
    EXPECT_EQ(seen.selected, QStringLiteral("1.5 k"));
    EXPECT_TRUE(seen.entryHasFocus);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), 2.5e6);
}

TEST(NumberDlgTest, IntDialogOpensWithItsTextsAndTheValueSelected) {
    const DialogUnits dlu;
    CIntDlg dialog;
    dialog.SetRange(-5, 300000);
    dialog.SetValueFromText(QStringLiteral("42"));
    int result = 0;
    // Uses the keypad's Enter where the real dialog's test uses Return, so both keys are covered.
    // The value has a leading blank and lies exactly on the minimum, which must be accepted
    // unchanged.
    const Opened seen = RunAndAnswer(dialog, QStringLiteral(" -5"), Qt::Key_Enter, &result);

    EXPECT_EQ(seen.title, QStringLiteral("Integer Number Dialog"));
    EXPECT_EQ(seen.size, QSize(dlu.X(215), dlu.Y(95)));
    EXPECT_EQ(seen.ok, dlu.Rect(25, 73, 50, 14));
    EXPECT_EQ(seen.cancel, dlu.Rect(130, 72, 50, 14));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Enter an Integer Number")));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Range (-5 to 300000)")));
    EXPECT_EQ(seen.selected, QStringLiteral("42"));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), -5);
}

TEST(NumberDlgTest, RangeLinesFollowPrintfG) {
    // Six significant digits, no trailing zeros, and an exponent once the value is below 1e-4 or
    // needs more than six digits before the point. So 60e6 becomes 6E+07, while 0.000123456789
    // keeps its plain form and is only rounded.
    const struct {
        double minimum, maximum;
        const char* line;
    } cases[] = {
        {1e-6, 60e6, "Range (1E-06 to 6E+07)"},
        {-5.12, 5.12, "Range (-5.12 to 5.12)"},
        {0.000123456789, 123456789, "Range (0.000123457 to 1.23457E+08)"},
    };
    for (const auto& c : cases) {
        CRealDlg dialog;
        dialog.SetRange(c.minimum, c.maximum);
        int result = 0;
        // Only the label matters here, so Escape leaves the dialog without an entry.
        const Opened seen = RunAndAnswer(dialog, QString(), Qt::Key_Escape, &result);
        EXPECT_TRUE(seen.labels.contains(QString::fromLatin1(c.line)))
            << c.line << " not in " << seen.labels.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(NumberDlgTest, OkReadsTheFirstEightyCharactersOnly) {
    CRealDlg dialog;
    // Both 1 and 1000 lie inside this range, so clamping cannot make a wrong reading look right.
    dialog.SetRange(0, 1e19);
    // A "k" as the 81st character would make this 1000; cut off, the blanks
    // after the number decide, and they carry no prefix.
    const QString typed = QStringLiteral("1") + QString(79, QLatin1Char(' ')) + QStringLiteral("k");
    int result = 0;
    RunAndAnswer(dialog, typed, Qt::Key_Return, &result);
    EXPECT_EQ(result, QDialog::Accepted);
    // The "1" and 79 blanks fill the 80 characters exactly, which leaves the "k" as the first one
    // dropped.
    EXPECT_EQ(dialog.GetValue(), 1.0);
}

// An operator used to a decimal comma types "1,5": read where the decimal
// point would stand, between digits, and nowhere else (elsewhere a comma is
// refused, see below).
TEST(NumberDlgTest, ACommaBetweenDigitsIsTheDecimalPoint) {
    // The comma works together with sign, prefix and exponent: " -1,25 k" is -1.25 times 1000, and
    // "1,5e3" is 1.5 times 1000. No range is set, and the default one is wide enough to leave
    // these values alone.
    const struct {
        const char* typed;
        double value;
    } cases[] = {
        {"1,5", 1.5}, {" -1,25 k", -1250}, {"2,5M", 2.5e6}, {"+0,001", 0.001}, {"1,5e3", 1500},
    };
    for (const auto& c : cases) {
        CRealDlg dialog;
        int result = 0;
        RunAndAnswer(dialog, QString::fromLatin1(c.typed), Qt::Key_Return, &result);
        EXPECT_EQ(result, QDialog::Accepted) << c.typed;
        EXPECT_DOUBLE_EQ(dialog.GetValue(), c.value) << c.typed;
    }
}

// What the dialog says of a typed text before OK, and whether OK takes it:
// text that is no number is refused with its reason, a value outside the
// range is taken and the dialog says what it sets.
TEST(NumberDlgTest, TypedTextsAreJudgedBeforeOk) {
    // The placeholder takes what is left after the number and any blanks: "1O0" reads as 1 and
    // leaves "O0", and in "1,5,3" the first comma is the decimal point, so ",3" is left. A long
    // rest is cut to 15 characters and an ellipsis.
    const char* refusedTrailing = "Not a number: \"%1\" is no prefix or unit";
    // Each row sets up a dialog, types one text and states the verdict. With the range 0 to 4, "5
    // k" is 5000 and so sets the maximum. The limit is shown with its own prefix and unit, as 1e-3
    // Hz is "1 mHz". Units are compared by case, so "2 v" is refused where "2 V" is taken.
    const struct {
        bool integer;
        const char* unit;
        double minimum, maximum;
        const char* typed;
        QString shown; // the line under the entry
        bool ok;       // OK enabled
        // Compared only in rows where OK is enabled; the 0 in refused rows is a filler.
        double value;  // read on OK
    } cases[] = {
        {false, "V", 0, 4, "2", "", true, 2},
        {false, "V", 0, 4, "2 V", "", true, 2},
        {false, "V", 0, 4, "2.5 mV", "", true, 2.5e-3},
        {false, "Hz", 0, 1e7, "1,5 MHz", "", true, 1.5e6},
        {false, "Hz", 0, 1e7, "5 K", "", true, 5e3}, // a capital K is kilo
        {false, "Hz", 0, 1e7, "5k", "", true, 5e3},
        {false, "Hz", 0, 1e7, "5 kHz ", "", true, 5e3},
        {false, "V", 0, 4, "9", "sets the maximum, 4 V", true, 4},
        {false, "V", 0, 4, "5 k", "sets the maximum, 4 V", true, 4},
        {false, "Hz", 1e-3, 1e7, "-1", "sets the minimum, 1 mHz", true, 1e-3},
        {false, "", 0, 4, "9", "sets the maximum, 4", true, 4},
        {false, "Hz", 10, 0, "5", "sets the minimum, 10 Hz", true, 10}, // inverted range
        {false, "V", 0, 4, "1e999", "sets the maximum, 4 V", true, 4},
        {false, "V", 0, 4, "", "Enter a number", false, 0},
        {false, "V", 0, 4, "   ", "Enter a number", false, 0},
        {false, "V", 0, 4, "abc", "Not a number", false, 0},
        {false, "V", 0, 4, ",5", "Not a number", false, 0},
        {false, "V", 0, 4, "inf", "Not a number", false, 0},
        {false, "V", 0, 4, "1O0", QString::fromLatin1(refusedTrailing).arg("O0"), false, 0},
        {false, "V", 0, 4, "1 U", QString::fromLatin1(refusedTrailing).arg("U"), false, 0},
        {false, "V", 0, 4, "2 Hz", QString::fromLatin1(refusedTrailing).arg("Hz"), false, 0},
        {false, "V", 0, 4, "2 v", QString::fromLatin1(refusedTrailing).arg("v"), false, 0},
        {false, "V", 0, 4, "1,5,3", QString::fromLatin1(refusedTrailing).arg(",3"), false, 0},
        {false, "V", 0, 4, "1 ,5", QString::fromLatin1(refusedTrailing).arg(",5"), false, 0},
        {false, "V", 0, 4, "1 2", QString::fromLatin1(refusedTrailing).arg("2"), false, 0},
        {false, "V", 0, 4, "1 kk", QString::fromLatin1(refusedTrailing).arg("kk"), false, 0},
        {false, "V", 0, 4, "1 abcdefghijklmnopqrstuvwxyz",
         QString::fromLatin1(refusedTrailing)
             .arg(QStringLiteral("abcdefghijklmno") + QChar(0x2026)),
         false, 0},
        {true, "dB", 0, 31, "20", "", true, 20},
        {true, "dB", 0, 31, " -0 dB", "", true, 0},
        {true, "dB", 0, 31, "40", "sets the maximum, 31 dB", true, 31},
        {true, "", 1, 100, "-5", "sets the minimum, 1", true, 1},
        {true, "", 1, 100, "99999999999", "sets the maximum, 100", true, 100},
        {true, "", 1, 100, "", "Enter a whole number", false, 0},
        {true, "", 1, 100, "abc", "Not a whole number", false, 0},
        {true, "", 1, 100, "12abc", "Not a whole number: \"abc\" follows it", false, 0},
        {true, "", 1, 100, "1.5", "Not a whole number: \".5\" follows it", false, 0},
        {true, "", 1, 100, "2 K", "Not a whole number: \"K\" follows it", false, 0},
    };
    for (const auto& c : cases) {
        CRealDlg real;
        CIntDlg integer;
        real.SetRange(c.minimum, c.maximum);
        // The limits in the table fit 32 bits, which the cast needs, since converting a double
        // beyond that range is undefined. A fraction such as 1e-3 becomes 0, which does no harm
        // because that row uses the real dialog.
        integer.SetRange(static_cast<int32_t>(c.minimum), static_cast<int32_t>(c.maximum));
        // Both dialogs are built for each row and one is picked through the common base, so the
        // same steps drive either kind.
        CNumberDlg& dialog = c.integer ? static_cast<CNumberDlg&>(integer) : real;
        dialog.SetSetting(QStringLiteral("Level"), QString::fromLatin1(c.unit));
        QString shown;
        bool okEnabled = false;
        AnswerNextModal([&](QWidget* modal) {
            // The cast relies on the next modal widget being the dialog run below.
            auto* d = static_cast<CNumberDlg*>(modal);
            d->entry->setText(QString::fromLatin1(c.typed));
            // Read straight after setText() with no event processing between, so the verdict and
            // the button must be updated within the text change itself.
            shown = d->verdictLine->text();
            okEnabled = d->okButton->isEnabled();
            // Enter does nothing while OK is disabled; Escape leaves.
            QTest::keyClick(d->entry, Qt::Key_Return);
            // An accepted dialog is hidden by now and must not get the Escape. A refused one is
            // still open, and without the Escape exec() would not return.
            if (d->isVisible())
                QTest::keyClick(d->entry, Qt::Key_Escape);
        });
        const int result = dialog.exec();
        // Some texts, such as "abc", are tried in both dialogs, so the message has to say which
        // one failed.
        const std::string name = std::string(c.integer ? "integer " : "real ") + c.typed;
        EXPECT_EQ(shown, c.shown) << name;
        EXPECT_EQ(okEnabled, c.ok) << name;
        EXPECT_EQ(result, c.ok ? QDialog::Accepted : QDialog::Rejected) << name;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(c.integer ? integer.GetValue() : real.GetValue(), c.value) << name;
        }
    }
}

// The title names the setting and its unit; without a name it stays the
// dialog's own.
TEST(NumberDlgTest, TheTitleNamesTheSettingAndItsUnit) {
    // A unit alone does not make a title: with an empty name the "Hz" is dropped too.
    const struct {
        const char* name;
        const char* unit;
        const char* title;
    } cases[] = {
        {"Start Freq", "Hz", "Start Freq (Hz)"},
        {"Reps", "", "Reps"},
        {"", "Hz", "Real Number Dialog"},
    };
    for (const auto& c : cases) {
        CRealDlg dialog;
        dialog.SetSetting(QString::fromLatin1(c.name), QString::fromLatin1(c.unit));
        // The title is read without running the dialog, so SetSetting() has to apply it at once.
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.title)) << c.title;
    }
}

TEST(NumberDlgTest, CancelReadsNothing) {
    CRealDlg dialog;
    dialog.SetValue(7);
    int result = 0;
    // 9 lies within the default range, so if Escape did read the entry, GetValue() would return 9
    // and not the 7 set before.
    RunAndAnswer(dialog, QStringLiteral("9"), Qt::Key_Escape, &result);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.GetValue(), 7.0);
}

TEST(NumberDlgTest, IntegerTextIsReadUpToItsFirstNonDigit) {
    // Text without a leading number gives 0, the same as a typed zero, so the result alone cannot
    // tell them apart. In the dialog the verdict does that, by disabling OK for "abc" and for
    // empty text.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12abc", 12},
        {" -5", -5},
        {"abc", 0},
        {"", 0},
        {"+7", 7},
        // Beyond 32 bits the value is held at the nearer end instead of
        // wrapping round to the other sign.
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CIntDlg::ReadInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Whatever font the dialog is shown in, every text and button shows whole,
// inside the dialog, and OK and Cancel do not overlap.
TEST(NumberDlgTest, LargeFontsCutNothing) {
    for (int points : {8, 14, 20}) {
        CRealDlg real;
        // Both ranges are chosen for long range lines: six digits with three-digit exponents here,
        // ten-digit limits with a sign for the integer dialog.
        real.SetRange(-1.23456e-300, 1.23456e300);
        CIntDlg integer;
        integer.SetRange(-2147483647, 2147483647);
        for (CNumberDlg* dialog : std::initializer_list<CNumberDlg*>{&real, &integer}) {
            QFont font = DialogFont();
            font.setPointSize(points);
            // Set before exec(), so the dialog opens with the font under test.
            dialog->setFont(font);
            QStringList cut;
            // Starts as true so that the test fails if the callback never runs; the empty list of
            // cut widgets would not reveal that.
            bool overlap = true;
            AnswerNextModal([&](QWidget* modal) {
                const QRect inside = modal->rect();
                for (QWidget* w : modal->findChildren<QWidget*>()) {
                    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w) &&
                        !qobject_cast<QLineEdit*>(w))
                        continue;
                    const QSize hint = w->sizeHint();
                    // An entry may be narrower than its hint because its text scrolls, so only its
                    // height counts. Labels and buttons need their full hint both ways.
                    const bool fits =
                        qobject_cast<QLineEdit*>(w)
                            ? w->height() >= hint.height()
                            : w->width() >= hint.width() && w->height() >= hint.height();
                    // geometry() is relative to a widget's parent, so comparing it with the
                    // dialog's own rectangle holds for widgets placed directly in the dialog.
                    if (!fits || !inside.contains(w->geometry()))
                        cut << w->metaObject()->className() + QStringLiteral(" ") +
                                   w->property("text").toString();
                }
                auto* d = static_cast<CNumberDlg*>(modal);
                overlap = d->okButton->geometry().intersects(d->cancelButton->geometry());
                // Ends exec(); without it the loop would stop at the first font size.
                d->reject();
            });
            dialog->exec();
            EXPECT_TRUE(cut.isEmpty()) << points << " pt: " << cut.join(", ").toStdString();
            EXPECT_FALSE(overlap) << points << " pt";
        }
    }
}

} // namespace
