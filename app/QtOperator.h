// The operator seam on Qt: message boxes, the beep, the wait cursor, the
// frame's poll timer, the Select Instrument dialog, the file dialogs, the
// catalog chooser and the wait for a slow instrument call.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "instrument/Operator.h"

inline constexpr int kPollIntervalMs = 300;

class CQtOperator final : public COperator {
public:
    CQtOperator() = default;
    ~CQtOperator() override;
    CQtOperator(const CQtOperator&) = delete;
    CQtOperator& operator=(const CQtOperator&) = delete;

    // The window that owns the dialogs, and the timer that Pause/Resume act
    // on; both are watched, so a window or timer that is gone is not used.
    void SetWindow(QWidget* window) { owner = window; }
    void SetPollTimer(QTimer* timer) { pollTimer = timer; }

    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    void Beep() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void PausePollTimer() override;
    void ResumePollTimer() override;
    int SelectInstrument(const std::vector<std::string>& candidates) override;
    std::string ChooseFileToOpen() override;
    std::string ChooseFileToSave() override;
    // A local event loop until the call ends: the window paints, operator
    // input is dropped (never queued for later), the poll timer is paused,
    // and after kWaitingBoxDelayMs the waiting box shows.
    bool WaitForInstrument(const std::string& operation, CPendingCall& call) override;

    bool WaitingForInstrument() const override { return !cancelWaits.empty(); }
    void WindowClosing() override;
    bool Closing() const { return closing; }

    static constexpr int kWaitingBoxDelayMs = 150;
    void ShowCatalog(const std::vector<std::string>& names) override;

private:
    QWidget* DialogParent() const;

    QPointer<QWidget> owner;
    QPointer<QTimer> pollTimer;
    int waitDepth = 0;
    bool closing = false;
    // For each wait under way, innermost last: quits its loop as cancelled.
    std::vector<std::function<void()>> cancelWaits;
};
