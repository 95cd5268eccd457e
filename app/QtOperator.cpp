#include "app/QtOperator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QWindow>
#include <memory>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/WaitingBox.h"
#include "instrument/CallWorker.h"
#include "app/SelectDlg.h"
#include "controls/SpinArrows.h"
#include "lists/CatalogDlg.h"

namespace {

// Drops the operator's input to every window but the waiting box for as
// long as it lives, so that no handler starts inside another and nothing
// clicked during the wait is replayed after it. Only spin arrows still get
// the release of a mouse button or key: they act while held, and a press
// whose handler waits must learn that it ended, or it would go on as if
// held. (Any other widget could turn a release into a click, a handler.)
class CInputDropper final : public QObject {
public:
    CInputDropper() { qApp->installEventFilter(this); }
    ~CInputDropper() override { qApp->removeEventFilter(this); }
    void Allow(QWidget* box) { allowed = box; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event->type()))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (IsRelease(event->type()) && (qobject_cast<QWindow*>(watched) != nullptr ||
                                         qobject_cast<CSpinArrows*>(watched) != nullptr))
            return false;
        if (allowed && widget && (widget == allowed || allowed->isAncestorOf(widget)))
            return false;
        if (auto* window = qobject_cast<QWindow*>(watched);
            window && allowed && allowed->windowHandle() == window)
            return false;
        return true;
    }

private:
    static bool IsRelease(QEvent::Type type) {
        return type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease;
    }
    static bool IsInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }

    QPointer<QWidget> allowed;
};

} // namespace

CQtOperator::~CQtOperator() {
    // Leave no wait cursor behind.
    while (waitDepth > 0)
        EndWaitCursor();
}

QWidget* CQtOperator::DialogParent() const {
    // A hidden owner (the frame during start-up) would leave the box without
    // a place; then it stands on its own.
    if (owner && owner->isVisible())
        return owner;
    return nullptr;
}

void CQtOperator::ShowMessage(const std::string& text) {
    // A window on its way out shows nothing more.
    if (closing)
        return;
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageCaption),
                    QString::fromStdString(text), QMessageBox::Ok, DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool CQtOperator::AskYesNo(const std::string& question) {
    if (closing)
        return false;
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kMessageCaption),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                    DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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

bool CQtOperator::WaitForInstrument(const std::string& operation, CPendingCall& call) {
    if (closing)
        return call.Done();
    QElapsedTimer since;
    since.start();
    const bool pollWasActive = pollTimer && pollTimer->isActive();
    if (pollWasActive)
        pollTimer->stop();

    QEventLoop loop;
    cancelWaits.push_back([&loop] { loop.quit(); });
    const std::size_t level = cancelWaits.size();
    {
        CInputDropper dropper;
        std::unique_ptr<CWaitingBox> box;
        QTimer boxDelay;
        boxDelay.setSingleShot(true);
        QObject::connect(&boxDelay, &QTimer::timeout, &loop, [&] {
            box = std::make_unique<CWaitingBox>(QString::fromStdString(operation), since,
                                                DialogParent());
            dropper.Allow(box.get());
            QObject::connect(box.get(), &QDialog::rejected, &loop, [&loop] { loop.quit(); });
            box->show();
        });
        boxDelay.start(kWaitingBoxDelayMs);
        // The worker posts the end to this thread; the loop quits on it.
        if (call.SetWake(
                [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); }))
            loop.exec();
        call.ClearWake();
    }
    cancelWaits.resize(level - 1);
    if (pollWasActive && pollTimer && !closing)
        pollTimer->start(kPollIntervalMs);
    // The loop ends on the call's end, Cancel or the window closing; a call
    // that ended as Cancel was pressed still gave its own answer.
    return call.Done();
}

void CQtOperator::WindowClosing() {
    closing = true;
    for (const auto& cancel : cancelWaits)
        cancel();
}

void CQtOperator::ShowCatalog(const std::vector<std::string>& names) {
    CCatalogDlg dialog(DialogParent());
    dialog.SetNames(names);
    dialog.exec();
}
