// The small modal box shown while a driver call takes long: it names the
// operation, counts the seconds since the call began, and has Cancel.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;

// The box's object name, by which tests tell it from the program's other
// modal windows.
inline constexpr const char* kWaitingBoxName = "instrumentWaitingBox";
inline constexpr const char* kWaitingBoxText = "Waiting for the instrument";

class CWaitingBox final : public QDialog {
    Q_OBJECT
public:
    // `since` is when the call began; the count starts from it.
    CWaitingBox(const QString& operation, const QElapsedTimer& since, QWidget* parent);

private:
    void UpdateSeconds();

    QElapsedTimer since;
    QLabel* operationLabel = nullptr;
    QLabel* secondsLabel = nullptr;
    QTimer tick;
};
