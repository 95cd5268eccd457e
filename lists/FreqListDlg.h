// The Frequency List panel: edits the list of frequencies, kept in the
// settings record, that the instrument steps through in its List frequency
// mode; sends it to the instrument and keeps it in point files.
//
// Editing never talks to the instrument; only "Send Frequency List", the
// point value's limit queries and the bottom row do.
#pragma once

#include "lists/ListPanelDlg.h"

class CFreqListDlg : public CListPanelDlg {
    Q_OBJECT
public:
    CFreqListDlg(QWidget* frameArea, CPanel& owner);

    // Operator actions.
    void OnPointValue();
    void OnSendFrequencyList();

    QGroupBox* editorBox = nullptr;
    CEditField* maxPoints = nullptr;
    CSpinArrows* maxPointsSpin = nullptr;
    CEditField* currentPoint = nullptr;
    CSpinArrows* currentPointSpin = nullptr;
    CValueButton* pointValue = nullptr;
    QPushButton* sendButton = nullptr;

protected:
    ListPosition& List() override;
    // The point value button shows point n of the list as it is held (the
    // entry range limits what can be typed, not what is shown); numbers
    // outside the list's capacity show nothing new.
    void ShowEntry(int n) override;
    FileRead ReadFile(const std::string& path) override;
    ListFileWriteResult WriteFile(const std::string& path) override;

private:
    void PlaceControls();
    void ConnectActions();
};
