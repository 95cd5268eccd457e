#include "app/QtOperator.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "instrument/SelectDlg.h"
#include "lists/CatalogDlg.h"

CQtOperator::CQtOperator() {
    SetOperator(this);
}

CQtOperator::~CQtOperator() {
    // Leave no wait cursor behind.
    while (waitDepth > 0)
        EndWaitCursor();
    if (&Operator() == this)
        SetOperator(nullptr);
}

QWidget* CQtOperator::DialogParent() const {
    // A hidden owner (the frame during start-up) would leave the box without
    // a place; then it stands on its own.
    if (owner && owner->isVisible())
        return owner;
    return nullptr;
}

void CQtOperator::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageCaption),
                    QString::fromStdString(text), QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void CQtOperator::Beep() {
    QApplication::beep();
}

void CQtOperator::BeginWaitCursor() {
    ++waitDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtOperator::EndWaitCursor() {
    // An unbalanced end must not take away a cursor someone else set.
    if (waitDepth == 0)
        return;
    --waitDepth;
    QApplication::restoreOverrideCursor();
}

void CQtOperator::PausePollTimer() {
    if (pollTimer)
        pollTimer->stop();
}

void CQtOperator::ResumePollTimer() {
    if (pollTimer)
        pollTimer->start(kPollIntervalMs);
}

int CQtOperator::SelectInstrument(const std::vector<std::string>& candidates) {
    // The frame is still hidden while the instrument is chosen; the dialog
    // belongs to it all the same.
    CSelectDlg dialog(candidates, owner);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    const std::string chosen = dialog.Selected();
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i] == chosen)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The standard file dialog: it starts in the current folder and leaves the
// current folder at the chosen file's, so the next one opens there.
std::string ChooseFile(QWidget* parent, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::currentPath());
    dialog.setOption(QFileDialog::DontConfirmOverwrite, mode == QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return QFile::encodeName(QFileInfo(chosen).absoluteFilePath()).toStdString();
}

} // namespace

std::string CQtOperator::ChooseFileToOpen() {
    return ChooseFile(DialogParent(), QFileDialog::AcceptOpen);
}

std::string CQtOperator::ChooseFileToSave() {
    return ChooseFile(DialogParent(), QFileDialog::AcceptSave);
}

void CQtOperator::ShowCatalog(const std::vector<std::string>& names) {
    CCatalogDlg dialog(DialogParent());
    dialog.SetNames(names);
    dialog.exec();
}
