// The Sequence List panel: edits one sequence, a named list of entries kept
// in the settings record, each naming a segment of the instrument and how
// many times it plays in a row; sends it to the instrument, removes a
// sequence there, lists the sequences the instrument holds and keeps the
// sequence in sequence files.
//
// The sequence name is also the user function that every panel's
// "INIT:IMMediate" selects while the function is arbitrary, from the moment
// it is typed. Editing never talks to the instrument; only "Send Sequence",
// "Remove Sequence", "Show  Sequence" and the bottom row do.
#pragma once

#include "lists/ListPanelDlg.h"

class CListDlg : public CListPanelDlg {
    Q_OBJECT
public:
    CListDlg(QWidget* frameArea, CPanel& owner);

    // The field rules.
    void OnSeqNameChanged();
    void OnSeqNameLeft();
    void OnSegEdited();
    void OnSegLeft();

    // Operator actions.
    void OnReps();
    void OnSendSequence();
    void OnRemoveSequence();
    void OnShowSequence();

    QGroupBox* sequenceListBox = nullptr;
    CEditField* seqName = nullptr;
    QPushButton* showSequenceButton = nullptr;
    QPushButton* removeSequenceButton = nullptr;
    QPushButton* sendSequenceButton = nullptr;
    QGroupBox* sequenceEditBox = nullptr;
    CEditField* maxEntries = nullptr;
    CSpinArrows* maxEntriesSpin = nullptr;
    CValueButton* repsButton = nullptr;
    CEditField* currentEntry = nullptr;
    CSpinArrows* currentEntrySpin = nullptr;
    CEditField* segField = nullptr;

protected:
    ListPosition& List() override;
    // Shows entry n as stored, without raising its repeat count: a typed
    // entry number shows a repeat count of 0 as 0.
    void ShowEntry(int n) override;
    // Shows the current entry: its repeat count, raised to 1 in the record
    // first when it is below 1, and its segment name.
    void ShowCurrent() override;
    FileRead ReadFile(const std::string& path) override;
    ListFileWriteResult WriteFile(const std::string& path) override;

private:
    void PlaceControls();
    void ConnectActions();
    void EnableNameButtons(bool enabled);
};
