// Drives modal dialogs in GUI tests instead of bypassing them: arms a
// zero-delay timer that waits for the next modal window, hands it to an
// answer function, and gives up (rejecting whatever modal is open) after a
// bounded time so that no test can hang on a dialog nobody answers.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The waiting box of a slow instrument call, when one is shown.
bool IsWaitingBox(const QWidget* widget);
QWidget* FindWaitingBox();
// Presses Cancel on the waiting box once it shows, recording its labels'
// texts joined by '|' into `seen`.
void CancelWaitingBox(int timeoutMs = 20000, QStringList* seen = nullptr);

// Calls `answer` with the next modal window once it is shown; the waiting
// box of a slow instrument call is never taken for it.
void AnswerNextModal(std::function<void(QWidget* modal)> answer, int timeoutMs = 5000);

// Types `text` into the modal's line edit (when it has one) and presses OK,
// or Cancel when `ok` is false.
void AnswerNextModalWithText(const QString& text, bool ok = true);

// Presses OK (accepts) on the next modal and records its visible text
// (a message box's text, or the window title) into `seen`.
void AcceptNextModal(QStringList* seen = nullptr);

// Presses OK on each modal that opens until `count` were answered or time
// runs out, recording each one's text into `seen`.
void AcceptModals(int count, QStringList* seen);

// Drops every answer still armed, so that one a test armed for a dialog
// that never opened cannot answer a dialog of the next test. The GUI test
// main calls it after each test.
void DisarmModalAnswers();
