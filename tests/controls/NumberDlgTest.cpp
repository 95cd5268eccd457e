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
    AnswerNextModal([&](QWidget* modal) {
        auto* entry = modal->findChild<QLineEdit*>();
        seen.title = modal->windowTitle();
        seen.size = modal->size();
        seen.entry = entry->text();
        seen.selected = entry->selectedText();
        seen.entryHasFocus = modal->focusWidget() == entry;
        for (QLabel* label : modal->findChildren<QLabel*>())
            seen.labels << label->text();
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            (b->text() == QStringLiteral("OK") ? seen.ok : seen.cancel) = b->geometry();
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
    EXPECT_EQ(seen.size, QSize(dlu.X(190), dlu.Y(122)));
    EXPECT_EQ(seen.ok, dlu.Rect(15, 98, 50, 14));
    EXPECT_EQ(seen.cancel, dlu.Rect(114, 97, 50, 14));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Enter a Real Number")));
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Range (-1E+19 to 1E+19)")));
    EXPECT_EQ(seen.entry, QStringLiteral("1.5 k"));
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
        const Opened seen = RunAndAnswer(dialog, QString(), Qt::Key_Escape, &result);
        EXPECT_TRUE(seen.labels.contains(QString::fromLatin1(c.line)))
            << c.line << " not in " << seen.labels.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(NumberDlgTest, OkReadsTheFirstEightyCharactersOnly) {
    CRealDlg dialog;
    dialog.SetRange(0, 1e19);
    // A "k" as the 81st character would make this 1000; cut off, the blanks
    // after the number decide, and they carry no prefix.
    const QString typed = QStringLiteral("1") + QString(79, QLatin1Char(' ')) + QStringLiteral("k");
    int result = 0;
    RunAndAnswer(dialog, typed, Qt::Key_Return, &result);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetValue(), 1.0);
}

// An operator used to a decimal comma types "1,5": read where the decimal
// point would stand, between digits, and nowhere else.
TEST(NumberDlgTest, ACommaBetweenDigitsIsTheDecimalPoint) {
    const struct {
        const char* typed;
        double value;
    } cases[] = {
        {"1,5", 1.5},     {" -1,25 k", -1250}, {"2,5M", 2.5e6}, {"+0,001", 0.001},
        {"1,5e3", 1500},  {"1.5,2", 1.5}, // a point already stands: the comma ends the number
        {"1,5,3", 1.5},                   // only the first comma can be the point
        {",5", 0},                        // no digit before it
        {"1,", 1},                        // no digit after it
        {"1 ,5", 1},                      // not between digits
        {"1,5 k,5", 1500}                 // commas after the number are ignored as before
    };
    for (const auto& c : cases) {
        CRealDlg dialog;
        int result = 0;
        RunAndAnswer(dialog, QString::fromLatin1(c.typed), Qt::Key_Return, &result);
        EXPECT_EQ(result, QDialog::Accepted) << c.typed;
        EXPECT_DOUBLE_EQ(dialog.GetValue(), c.value) << c.typed;
    }
}

TEST(NumberDlgTest, CancelReadsNothing) {
    CRealDlg dialog;
    dialog.SetValue(7);
    int result = 0;
    RunAndAnswer(dialog, QStringLiteral("9"), Qt::Key_Escape, &result);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.GetValue(), 7.0);
}

TEST(NumberDlgTest, IntegerTextIsReadUpToItsFirstNonDigit) {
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
        real.SetRange(-1.23456e-300, 1.23456e300);
        CIntDlg integer;
        integer.SetRange(-2147483647, 2147483647);
        for (CNumberDlg* dialog : std::initializer_list<CNumberDlg*>{&real, &integer}) {
            QFont font = DialogFont();
            font.setPointSize(points);
            dialog->setFont(font);
            QStringList cut;
            bool overlap = true;
            AnswerNextModal([&](QWidget* modal) {
                const QRect inside = modal->rect();
                for (QWidget* w : modal->findChildren<QWidget*>()) {
                    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w) &&
                        !qobject_cast<QLineEdit*>(w))
                        continue;
                    const QSize hint = w->sizeHint();
                    const bool fits =
                        qobject_cast<QLineEdit*>(w)
                            ? w->height() >= hint.height()
                            : w->width() >= hint.width() && w->height() >= hint.height();
                    if (!fits || !inside.contains(w->geometry()))
                        cut << w->metaObject()->className() + QStringLiteral(" ") +
                                   w->property("text").toString();
                }
                auto* d = static_cast<CNumberDlg*>(modal);
                overlap = d->okButton->geometry().intersects(d->cancelButton->geometry());
                d->reject();
            });
            dialog->exec();
            EXPECT_TRUE(cut.isEmpty()) << points << " pt: " << cut.join(", ").toStdString();
            EXPECT_FALSE(overlap) << points << " pt";
        }
    }
}

} // namespace
