// The Status panel: the instrument's error queue read one entry per press,
// its status byte, and Clear Status. It reads nothing until the operator
// presses a button, and its fields start empty each time it opens.
#pragma once

#include "framework/PanelDlg.h"

class CColorStatic;
class QLineEdit;
class QPushButton;

class CStatDlg : public CPanelDlg {
    Q_OBJECT
public:
    CStatDlg(QWidget* frameArea, CPanel& owner);

    // Operator actions.
    void OnReadErrorQueue();
    void OnReadStatus();
    void OnClearStatus();

    CColorStatic* titleBar = nullptr;
    CColorStatic* errorBox = nullptr;
    CColorStatic* statusBox = nullptr;
    CColorStatic* innerStatusBox = nullptr;
    QPushButton* readErrorButton = nullptr;
    CColorStatic* errorNumber = nullptr;
    QLineEdit* errorMessage = nullptr;
    QPushButton* readStatusButton = nullptr;
    QPushButton* clearStatusButton = nullptr;
    QLineEdit* statusByte = nullptr;

private:
    void BuildControls();
    // Reads the status byte into its field (empty after a failed read).
    void ShowStatusByte();
};
