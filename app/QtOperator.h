// The operator seam on Qt: message boxes, the beep, the wait cursor, the
// frame's poll timer, the Select Instrument dialog, the file dialogs and the
// catalog chooser.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "instrument/Operator.h"

inline constexpr int kPollIntervalMs = 300;

class CQtOperator final : public COperator {
public:
    // Installs itself as the operator in use for its lifetime.
    CQtOperator();
    ~CQtOperator() override;
    CQtOperator(const CQtOperator&) = delete;
    CQtOperator& operator=(const CQtOperator&) = delete;

    // The window that owns the dialogs, and the timer that Pause/Resume act
    // on; both are watched, so a window or timer that is gone is not used.
    void SetWindow(QWidget* window) { owner = window; }
    void SetPollTimer(QTimer* timer) { pollTimer = timer; }

    void ShowMessage(const std::string& text) override;
    void Beep() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void PausePollTimer() override;
    void ResumePollTimer() override;
    int SelectInstrument(const std::vector<std::string>& candidates) override;
    std::string ChooseFileToOpen() override;
    std::string ChooseFileToSave() override;
    void ShowCatalog(const std::vector<std::string>& names) override;

private:
    QWidget* DialogParent() const;

    QPointer<QWidget> owner;
    QPointer<QTimer> pollTimer;
    int waitDepth = 0;
};
