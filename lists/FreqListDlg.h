// The Frequency List panel: edits the list of frequencies, kept in the
// settings record, that the instrument steps through in its List frequency
// mode; sends it to the instrument and keeps it in point files.
//
// Editing never talks to the instrument; only "Send Frequency List", the
// point value's limit queries and the bottom row do.
#pragma once

#include <cstdint>

#include "framework/BottomRowDlg.h"

class CColorStatic;
class CEditField;
class CSpinArrows;
class CValueButton;
class QGroupBox;
class QPushButton;
enum class SpinCode;

class CFreqListDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    CFreqListDlg(QWidget* frameArea, CPanel& owner);

    // The output state only.
    void RefreshAll() override;

    // The field rules.
    void ApplyMaxPoints();
    void ApplyCurrentPoint();
    void OnCurrentPointEdited();
    void OnMaxPointsSpin(SpinCode code);
    void OnCurrentPointSpin(SpinCode code);

    // Operator actions.
    void OnPointValue();
    void OnSendFrequencyList();
    void OnGetFile();
    void OnSaveFile();

    CColorStatic* titleStrip = nullptr;
    CColorStatic* bodyBox = nullptr;
    QGroupBox* editorBox = nullptr;
    CEditField* maxPoints = nullptr;
    CSpinArrows* maxPointsSpin = nullptr;
    CEditField* currentPoint = nullptr;
    CSpinArrows* currentPointSpin = nullptr;
    CValueButton* pointValue = nullptr;
    QPushButton* sendButton = nullptr;
    QGroupBox* fileBox = nullptr;
    QPushButton* getFileButton = nullptr;
    QPushButton* saveFileButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    // The point value button shows point n of the list (clamped into its
    // range); numbers outside the list's capacity show nothing new.
    void ShowPoint(int n);
};
