/*
 * Answers modal windows from inside their own event loop: arming returns at once, and a
 * zero-interval timer then fires in whichever loop is running, including the nested one of a
 * blocking exec(). So a test arms the answer before it opens the dialog. The text and accept
 * helpers go through AnswerNextModal, which picks the window and ends its timer before handing it
 * over; Press then finds a button to click. The timers share one object name and qApp as parent,
 * which is how DisarmModalAnswers finds them.
 */
#include "support/ModalHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/WaitingBox.h"

namespace {

// The name of every timer that waits to answer a modal window.
constexpr const char* kAnswerTimerName = "modalAnswerTimer";

QTimer* NewAnswerTimer() {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QLatin1String(kAnswerTimerName));
    timer->setInterval(0);
    return timer;
}

QAbstractButton* FindButton(QWidget* modal, bool ok) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box without the wanted standard button yields its default one whatever `ok` says: a
        // Yes/No box defaulting to No gets No either way.
        if (auto* b = box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel))
            return b;
        return box->defaultButton();
    }
    const QString wanted = ok ? QStringLiteral("OK") : QStringLiteral("Cancel");
    for (QPushButton* b : modal->findChildren<QPushButton*>()) {
        QString t = b->text();
        // Button texts carry the mnemonic marker, so "&OK" has to become "OK" before the
        // comparison.
        t.remove(QLatin1Char('&'));
        if (t.compare(wanted, Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

void Press(QWidget* modal, bool ok) {
    if (QAbstractButton* b = FindButton(modal, ok)) {
        // The click may close or destroy the modal, so it isn't touched afterwards.
        b->click();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        ok ? dialog->accept() : dialog->reject();
    else
        modal->close();
}

QString VisibleText(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        return box->text();
    return modal->windowTitle();
}

} // namespace

bool IsWaitingBox(const QWidget* widget) {
    return widget && widget->objectName() == QLatin1String(kWaitingBoxName);
}

QWidget* FindWaitingBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsWaitingBox(w) && w->isVisible())
            return w;
    return nullptr;
}

void CancelWaitingBox(int timeoutMs, QStringList* seen) {
    QTimer* timer = NewAnswerTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The timer is also the connection's context, so deleting it frees the lambda and its clock.
    // `seen` is kept as a bare pointer and must outlive the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, timeoutMs, seen] {
        if (QWidget* box = FindWaitingBox()) {
            timer->stop();
            timer->deleteLater();
            if (seen) {
                QStringList texts;
                // The labels are read before the press, which may take the box down.
                for (const QLabel* label : box->findChildren<QLabel*>())
                    texts << label->text();
                seen->append(texts.join(QLatin1Char('|')));
            }
            Press(box, false);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    QTimer* timer = NewAnswerTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer, timeoutMs] {
        // The waiting box of a slow instrument call is not the modal a test
        // answers: it goes by itself when the call ends.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !IsWaitingBox(modal)) {
            // Stopped first because the answer may open another modal, whose loop would otherwise
            // fire this timer again. The deletion is deferred since the timer's own signal is
            // still being delivered.
            timer->stop();
            timer->deleteLater();
            answer(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void AnswerNextModalWithText(const QString& text, bool ok) {
    AnswerNextModal([text, ok](QWidget* modal) {
        if (auto* edit = modal->findChild<QLineEdit*>()) {
            edit->selectAll();
            edit->setText(text);
        }
        Press(modal, ok);
    });
}

void AcceptNextModal(QStringList* seen) {
    AnswerNextModal([seen](QWidget* modal) {
        if (seen)
            seen->append(VisibleText(modal));
        Press(modal, true);
    });
}

void AcceptModals(int count, QStringList* seen) {
    if (count <= 0)
        return;
    // With a count of 2, answering the first modal arms a call with 1, and answering the second
    // makes one with 0, which returns. Each arming starts a fresh default time limit.
    AnswerNextModal([count, seen](QWidget* modal) {
        if (seen)
            seen->append(VisibleText(modal));
        // Arm for the next one before this one closes, so that a modal
        // opened right after it is answered too.
        AcceptModals(count - 1, seen);
        Press(modal, true);
    });
}

void DisarmModalAnswers() {
    // findChildren returns a list of its own, so deleting timers while looping over it is sound.
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QLatin1String(kAnswerTimerName), Qt::FindDirectChildrenOnly))
        delete timer;
}
