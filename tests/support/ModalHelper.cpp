#include "support/ModalHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {

QAbstractButton* FindButton(QWidget* modal, bool ok) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (auto* b = box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel))
            return b;
        return box->defaultButton();
    }
    const QString wanted = ok ? QStringLiteral("OK") : QStringLiteral("Cancel");
    for (QPushButton* b : modal->findChildren<QPushButton*>()) {
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        if (t.compare(wanted, Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

void Press(QWidget* modal, bool ok) {
    if (QAbstractButton* b = FindButton(modal, ok)) {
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

void AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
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
    AnswerNextModal([count, seen](QWidget* modal) {
        if (seen)
            seen->append(VisibleText(modal));
        // Arm for the next one before this one closes, so that a modal
        // opened right after it is answered too.
        AcceptModals(count - 1, seen);
        Press(modal, true);
    });
}
