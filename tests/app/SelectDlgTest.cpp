// The Select Instrument dialog under the offscreen platform, answered the way
// an operator would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "controls/DialogUnits.h"
#include "app/SelectDlg.h"
#include "support/ModalHelper.h"

namespace {

// Compares the whole text, mnemonic marks included, and gives null when no button matches.
QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

const std::vector<std::string> kCandidates = {"GPIB0::9::INSTR", "VXI0::24::INSTR",
                                              "TCPIP0::10.0.0.7::inst0::INSTR"};

// The QApplication comes from the GUI test main.
class SelectDlgTest : public ::testing::Test {};

TEST_F(SelectDlgTest, IsLaidOutInDialogUnitsWithTheFirstCandidateSelected) {
    CSelectDlg dialog(kCandidates);
    const DialogUnits du(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), "Select Instrument");
    // Expected sizes go through the dialog's own font, as dialog units do, so the check holds
    // whatever font the platform supplies.
    EXPECT_EQ(dialog.size(), QSize(du.X(186), du.Y(92)));

    auto* combo = dialog.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // Only the corner and the width are compared; the 60 units of height are not held against the
    // closed combo box.
    EXPECT_EQ(combo->geometry().topLeft(), du.Rect(24, 24, 140, 60).topLeft());
    EXPECT_EQ(combo->width(), du.X(140));
    ASSERT_EQ(combo->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(combo->itemText(i).toStdString(), kCandidates[static_cast<std::size_t>(i)]);
    EXPECT_EQ(combo->currentIndex(), 0);

    QPushButton* ok = Button(&dialog, "OK");
    QPushButton* cancel = Button(&dialog, "Cancel");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->geometry(), du.Rect(28, 68, 50, 14));
    EXPECT_EQ(cancel->geometry(), du.Rect(100, 68, 50, 14));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    // The combo box already shows entry 0, but nothing counts as selected until OK is pressed.
    EXPECT_EQ(dialog.Selected(), "");
}

TEST_F(SelectDlgTest, OkHandsBackTheChosenCandidate) {
    // Index 0 is already current, so it covers OK without a change of choice; index 2 covers the
    // last entry.
    for (int index : {0, 2}) {
        CSelectDlg dialog(kCandidates);
        // Arranged before exec(), which does not return until the dialog is closed.
        AnswerNextModal([index](QWidget* modal) {
            modal->findChild<QComboBox*>()->setCurrentIndex(index);
            Button(modal, "OK")->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.Selected(), kCandidates[static_cast<std::size_t>(index)]);
    }
}

TEST_F(SelectDlgTest, CancelHandsBackNothing) {
    CSelectDlg dialog(kCandidates);
    AnswerNextModal([](QWidget* modal) {
        // Moves off the first entry, so the empty result below shows that Cancel drops a choice
        // really made.
        modal->findChild<QComboBox*>()->setCurrentIndex(1);
        Button(modal, "Cancel")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.Selected(), "");
}

} // namespace
