// The base of the three list panels (Sequence List, Frequency List, Segment
// List): each edits one list of the settings record, an EditList, through a
// length field and a current-entry field with a spin each, and keeps it in
// list files through "Get File" and "Save File". The base holds those rules;
// a panel keeps its texts, its ranges, its own controls and its send steps.
//
// Number fields hold a decimal integer (FieldNumber). Typing never changes
// the list by itself: a field is applied when it is left, and a number
// outside the field's range is refused by showing the stored value again. A
// current entry typed within the list shows that entry at once. Editing
// never talks to the instrument; only the panel's own buttons and the bottom
// row do.
#pragma once

#include <QRect>
#include <Qt>
#include <string>

#include "framework/BottomRowDlg.h"

class CColorStatic;
class CEditField;
class CSpinArrows;
class CValueButton;
class QGroupBox;
class QLabel;
class QPushButton;
struct ListFileWriteResult;
struct ListPosition;
enum class SpinCode;

class CListPanelDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    // What a list panel differs in, apart from its controls.
    struct Rules {
        const char* title;
        BottomRowPlaces bottomRow;
        // The fewest entries a typed length may have, and that a length
        // arrow steps down to.
        int fewestTyped;
        int fewestStepped;
        // Whether an arrow first applies both number fields, so that a
        // number typed and not yet applied counts before the step.
        bool applyBeforeArrow;
        // Whether a length arrow that lowers the length past the current
        // entry shows the entry it is held to (else the entry shown stays).
        bool showHeldEntryWhenLowered;
        // Whether a file read makes its last entry the current one (else
        // the current entry keeps its number).
        bool fileMakesLastCurrent;
        // The word for the entries in the message about a file too long.
        const char* entriesWord;
    };
    // The group box of "Get File" and "Save File", and their places.
    struct FilePlaces {
        const char* title;
        QRect box;
        QRect getFile;
        QRect saveFile;
    };
    // The number fields the base rules work on, made by the panel.
    struct NumberFields {
        CEditField* length = nullptr;
        CSpinArrows* lengthSpin = nullptr;
        CEditField* current = nullptr;
        CSpinArrows* currentSpin = nullptr;
    };
    // The result of a file read: why it failed, or whether it held more
    // entries than the list takes.
    struct FileRead {
        bool ok = false;
        std::string error;
        bool moreThanCapacity = false;
    };

    // The output state only.
    void RefreshAll() override;

    // The length and current-entry field rules.
    void ApplyLength();
    void ApplyCurrent();
    void OnCurrentEdited();
    void OnLengthSpin(SpinCode code);
    // A current-entry arrow: steps within the list, then shows the entry.
    virtual void OnCurrentSpin(SpinCode code);

    // Operator actions.
    void OnGetFile();
    void OnSaveFile();

    CColorStatic* titleStrip = nullptr;
    CColorStatic* bodyBox = nullptr;
    QGroupBox* fileBox = nullptr;
    QPushButton* getFileButton = nullptr;
    QPushButton* saveFileButton = nullptr;

protected:
    // Makes the title bar and the body box; the panel's controls follow.
    CListPanelDlg(QWidget* frameArea, CPanel& owner, const Rules& rules);

    // The controls, each made a child of the dialog and put at its place
    // in dialog units. Children made later lie on top, so a box comes before
    // its contents.
    QLabel* Label(const char* text, Qt::Alignment alignment, int x, int y, int width, int height);
    QPushButton* Button(const char* text, int x, int y, int width, int height);
    QGroupBox* Group(const char* title, int x, int y, int width, int height);
    CEditField* Field(int x, int y, int width, int height);
    CSpinArrows* Spin(int x, int y, int width, int height);
    // A sunken value button, as every panel's.
    CValueButton* Value(int x, int y, int width, int height);
    // The file box with its two buttons.
    void PlaceFileBox(const FilePlaces& places);
    // Builds the bottom row and wires the number fields, their spins and
    // the two file buttons; called once the panel's controls are made.
    void FinishControls(const NumberFields& fields);

    // Shows the length and the current entry's number.
    void ShowNumbers();

    // The panel's list in the settings record.
    virtual ListPosition& List() = 0;
    // Shows entry n as stored (a number outside the list shows nothing new).
    virtual void ShowEntry(int n) = 0;
    // Shows the current entry; by default as stored.
    virtual void ShowCurrent();
    // Reads the list file at `path` into the list; a failed read leaves the
    // list as it was.
    virtual FileRead ReadFile(const std::string& path) = 0;
    // Writes the list to the file at `path`.
    virtual ListFileWriteResult WriteFile(const std::string& path) = 0;

    void keyPressEvent(QKeyEvent* event) override;

private:
    const Rules rules;
    NumberFields numbers;
};
