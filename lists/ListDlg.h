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

#include <cstdint>

#include "framework/BottomRowDlg.h"

class CColorStatic;
class CEditField;
class CSpinArrows;
class CValueButton;
class QGroupBox;
class QPushButton;
enum class SpinCode;

class CListDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    CListDlg(QWidget* frameArea, CPanel& owner);

    // The output state only.
    void RefreshAll() override;

    // The field rules.
    void OnSeqNameChanged();
    void OnSeqNameLeft();
    void OnSegEdited();
    void OnSegLeft();
    void ApplyMaxEntries();
    void ApplyCurrentEntry();
    void OnCurrentEntryEdited();
    void OnMaxEntriesSpin(SpinCode code);
    void OnCurrentEntrySpin(SpinCode code);

    // Operator actions.
    void OnReps();
    void OnSendSequence();
    void OnRemoveSequence();
    void OnShowSequence();
    void OnGetFile();
    void OnSaveFile();

    CColorStatic* titleStrip = nullptr;
    CColorStatic* bodyBox = nullptr;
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
    QGroupBox* fileBox = nullptr;
    QPushButton* getFileButton = nullptr;
    QPushButton* saveFileButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void EnableNameButtons(bool enabled);
    // Shows the current entry: its repeat count, raised to 1 in the record
    // first when it is below 1, and its segment name.
    void ShowCurrentEntry();
    // Shows entry n as stored, without raising its repeat count.
    void ShowEntry(int n);
};
