/*
 * Drives CQtOperator against real Qt dialogs, the application's stack of override cursors and the
 * process's current folder. A call that opens a dialog returns only once the dialog is closed, so
 * a test first arranges the answer with AnswerNextModal and then makes the call. Cursor and
 * current folder belong to the whole process, so the tests that change them put them back at the
 * end.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/QtOperator.h"
#include "support/ModalHelper.h"

namespace {

TEST(QtOperator, WaitCursorNestsAndAnUnbalancedEndLeavesOtherCursorsAlone) {
    CQtOperator op;
    QApplication::setOverrideCursor(Qt::CrossCursor); // someone else's
    op.BeginWaitCursor();
    op.BeginWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    op.EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    op.EndWaitCursor();
    // This call has no matching begin. If it popped Qt's stack regardless, the cross cursor would
    // go and overrideCursor() would be null below.
    op.EndWaitCursor(); // one too many
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
}

TEST(QtOperator, PauseAndResumeActOnTheFramesTimerWhileItLives) {
    CQtOperator op;
    op.PausePollTimer(); // no timer yet: nothing happens
    auto timer = std::make_unique<QTimer>();
    // Started at 1000 ms so that the 300 read after resuming cannot be left over from here.
    timer->start(1000);
    op.SetPollTimer(timer.get());
    op.PausePollTimer();
    EXPECT_FALSE(timer->isActive());
    op.ResumePollTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    // The operator still refers to the deleted timer here, so it has to notice the deletion; a
    // plain pointer would dangle.
    timer.reset();
    op.ResumePollTimer(); // the timer is gone: nothing happens
}

// Types `name` into the file dialog's name field and accepts, or cancels.
void AnswerFileDialog(const QString& name, bool accept) {
    // Captured by value: the answer runs after this function has returned, when a temporary passed
    // as `name` is already gone.
    AnswerNextModal([name, accept](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        if (!accept) {
            dialog->reject();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // QFileDialog makes accept() protected, while QDialog has it public. The cast only gets
        // past the access check; the virtual call still runs QFileDialog's version, which reads
        // the name field.
        static_cast<QDialog*>(dialog)->accept();
    });
}

TEST(QtOperator, FileDialogsStartInTheCurrentFolderAndLeaveItAtTheChosenFile) {
    CQtOperator op;
    const QString before = QDir::currentPath();
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    QDir::setCurrent(first.path());

    // The file to open need not exist.
    const QString wanted = QDir(second.path()).filePath(QStringLiteral("points.txt"));
    AnswerFileDialog(wanted, true);
    EXPECT_EQ(QString::fromStdString(op.ChooseFileToOpen()), QFileInfo(wanted).absoluteFilePath());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(second.path()).canonicalPath());

    // The next one opens there: a bare name is taken in that folder.
    AnswerFileDialog(QStringLiteral("saved.txt"), true);
    EXPECT_EQ(QString::fromStdString(op.ChooseFileToSave()),
              QDir(QDir::currentPath()).filePath(QStringLiteral("saved.txt")));

    AnswerFileDialog(QString(), false);
    EXPECT_EQ(op.ChooseFileToOpen(), "");
    // Leaves the temporary folders before their destructors remove them.
    QDir::setCurrent(before);
}

TEST(QtOperator, SelectInstrumentGivesTheIndexChosenWithOkOrMinusOne) {
    CQtOperator op;
    const std::vector<std::string> candidates = {"GPIB0::9::INSTR", "VXI0::24::INSTR",
                                                 "VXI0::25::INSTR"};
    struct Case {
        int pick; // combo index the operator chooses
        bool ok;
        int expected;
    };
    // Index 0 with OK must stay distinct from no choice, and Cancel must give -1 although entry 2
    // was picked.
    const Case cases[] = {{1, true, 1}, {0, true, 0}, {2, false, -1}};
    for (const Case& c : cases) {
        QString title;
        AnswerNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            auto* combo = modal->findChild<QComboBox*>();
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->currentIndex(), 0); // the first one selected
            combo->setCurrentIndex(c.pick);
            // Mnemonic marks are dropped before comparing, so "&OK" matches "OK". The return after
            // the click keeps the failure below for the case where no button matched.
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->text().remove('&') == (c.ok ? "OK" : "Cancel")) {
                    b->click();
                    return;
                }
            ADD_FAILURE() << "no button";
        });
        EXPECT_EQ(op.SelectInstrument(candidates), c.expected) << c.pick << " " << c.ok;
        EXPECT_EQ(title, "Select Instrument");
    }
}

} // namespace
