/*
 * Turns typing, arrow presses and the two file buttons into changes of the ListPosition that
 * List() returns, then shows the fields and the entry again from it. A panel first makes its
 * controls through the placing helpers, PlaceFileBox among them, and then calls FinishControls,
 * which connects them. The panel supplies the storage and the entry display through List,
 * ShowEntry, ReadFile and WriteFile, so the rules here work on positions and leave the entries'
 * values to the panel.
 */
#include "lists/ListPanelDlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>

#include "controls/ColorStatic.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "framework/PanelLayout.h"
#include "instrument/AppState.h"
#include "lists/FieldRules.h"
#include "lists/ListFiles.h"
#include "settings/InstrumentSettings.h"

CListPanelDlg::CListPanelDlg(QWidget* frameArea, CPanel& ownerPanel, const Rules& panelRules)
    : CBottomRowDlg(frameArea, ownerPanel), rules(panelRules) {
    titleStrip = PanelTitleBar(*this, QString::fromLatin1(rules.title), 8, 4, 164, 14);
    bodyBox = PanelRaisedBox(*this, 8, 20, 164, 132);
}

QLabel* CListPanelDlg::Label(const char* text, Qt::Alignment alignment, int x, int y, int width,
                             int height) {
    return PanelLabel(*this, text, alignment, x, y, width, height);
}

QPushButton* CListPanelDlg::Button(const char* text, int x, int y, int width, int height) {
    return PlaceControl(*this, new QPushButton(QString::fromLatin1(text), this), x, y, width,
                        height);
}

QGroupBox* CListPanelDlg::Group(const char* title, int x, int y, int width, int height) {
    return PlaceControl(*this, new QGroupBox(QString::fromLatin1(title), this), x, y, width,
                        height);
}

CEditField* CListPanelDlg::Field(int x, int y, int width, int height) {
    return PlaceControl(*this, new CEditField(this), x, y, width, height);
}

CSpinArrows* CListPanelDlg::Spin(int x, int y, int width, int height) {
    return PlaceControl(*this, new CSpinArrows(this), x, y, width, height);
}

CValueButton* CListPanelDlg::Value(int x, int y, int width, int height) {
    return PlaceControl(*this, CValueButton::CreateSunken(this), x, y, width, height);
}

void CListPanelDlg::PlaceFileBox(const FilePlaces& places) {
    auto group = [this](const char* title, const QRect& r) {
        return Group(title, r.x(), r.y(), r.width(), r.height());
    };
    auto button = [this](const char* text, const QRect& r) {
        return Button(text, r.x(), r.y(), r.width(), r.height());
    };
    fileBox = group(places.title, places.box);
    getFileButton = button("Get File", places.getFile);
    saveFileButton = button("Save File", places.saveFile);
}

// PlaceFileBox must have run and all four members of `fields` must be set, since the signals are
// connected straight to those pointers.
void CListPanelDlg::FinishControls(const NumberFields& fields) {
    numbers = fields;
    BuildBottomRow(rules.bottomRow);

    // The current-entry rule follows the operator's typing only, so that the
    // panel showing a number leaves the entry shown as it is.
    connect(numbers.length, &CEditField::Left, this, &CListPanelDlg::ApplyLength);
    connect(numbers.current, &CEditField::Left, this, &CListPanelDlg::ApplyCurrent);
    // Qt sends textEdited for typing but not for setText, which textChanged would report as well.
    connect(numbers.current, &QLineEdit::textEdited, this, &CListPanelDlg::OnCurrentEdited);
    // Stays empty when the panel's rule is off; both spins are then given an empty function.
    std::function<void()> applyFirst;
    if (rules.applyBeforeArrow)
        applyFirst = [this] {
            // The length goes first because ApplyCurrent checks against it: with a stored length
            // of 5, and 10 and 8 typed, the 8 is accepted only once the length is 10.
            ApplyLength();
            ApplyCurrent();
        };
    ConnectSpin(numbers.lengthSpin, this, applyFirst, [this](SpinCode c) { OnLengthSpin(c); });
    ConnectSpin(numbers.currentSpin, this, applyFirst, [this](SpinCode c) { OnCurrentSpin(c); });
    connect(getFileButton, &QAbstractButton::clicked, this, &CListPanelDlg::OnGetFile);
    connect(saveFileButton, &QAbstractButton::clicked, this, &CListPanelDlg::OnSaveFile);
}

void CListPanelDlg::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing on a list panel, and goes no further.
    if (!SwallowEnter(event))
        CBottomRowDlg::keyPressEvent(event);
}

void CListPanelDlg::ShowNumbers() {
    ShowFieldNumber(*numbers.length, List().length);
    ShowFieldNumber(*numbers.current, List().current);
}

void CListPanelDlg::ShowCurrent() {
    ShowEntry(List().current);
}

// ---- Refresh -------------------------------------------------------------

void CListPanelDlg::RefreshAll() {
    Act({&CBottomRowDlg::UpdateOutputState}, {}, [] {});
}

// ---- The field rules -----------------------------------------------------

void CListPanelDlg::ApplyLength() {
    ApplyNumberField(*numbers.length, rules.fewestTyped, kListCapacity, List().length);
}

void CListPanelDlg::ApplyCurrent() {
    ListPosition& list = List();
    ApplyNumberField(*numbers.current, 1, list.length, list.current);
}

// Typing 15 in a list of 20 shows entry 1 and then entry 15. Typing 25 shows entry 2 and stays
// there, because 25 is past the end; the typed text is left alone until ApplyCurrent refuses it
// and puts the 2 back.
void CListPanelDlg::OnCurrentEdited() {
    ListPosition& list = List();
    const int16_t n = FieldNumber(*numbers.current);
    if (n >= 1 && n <= list.length) {
        list.current = n;
        // Calls ShowEntry directly, so a panel's own ShowCurrent does not run while the operator
        // types.
        ShowEntry(n);
    }
}

void CListPanelDlg::OnLengthSpin(SpinCode code) {
    ListPosition& list = List();
    const LengthStep step =
        StepLength(code, rules.fewestStepped, kListCapacity, list.length, list.current);
    // With entry 5 of 5 current, a step down to length 4 holds the current entry to 4. The number
    // field then shows 4 on every panel, but the entry's contents follow only where the panel's
    // rule asks for it; elsewhere those of entry 5 stay on show.
    if (step.currentHeld) {
        if (step.raised || rules.showHeldEntryWhenLowered)
            ShowCurrent();
        ShowFieldNumber(*numbers.current, list.current);
    }
    ShowFieldNumber(*numbers.length, list.length);
}

// Every code, the end of a press too, shows the current entry.
void CListPanelDlg::OnCurrentSpin(SpinCode code) {
    ListPosition& list = List();
    StepCurrent(code, list.length, list.current);
    ShowCurrent();
    ShowFieldNumber(*numbers.current, list.current);
}

// ---- Operator actions ----------------------------------------------------

void CListPanelDlg::OnGetFile() {
    const std::string path = App().op.ChooseFileToOpen();
    if (path.empty())
        return;
    const FileRead read = ReadFile(path);
    if (!read.ok) {
        // The list stays as it was.
        App().op.ShowMessage(read.error);
        return;
    }
    ListPosition& list = List();
    // ReadFile has already stored the new length, so this must come after it and before the fields
    // are shown: a file of 12 entries makes entry 12 current.
    if (rules.fileMakesLastCurrent)
        list.current = list.length;
    ShowNumbers();
    ShowCurrent();
    Say("Loaded " + path + ", " + std::to_string(list.length) + " " + rules.entriesWord);
    // A file that is too long still counts as a successful read: the list holds its first entries,
    // and the number reported above is the number kept.
    if (read.moreThanCapacity) {
        const std::string most = std::to_string(kListCapacity);
        App().op.ShowMessage("The file holds more than " + most + " " + rules.entriesWord +
                             "; the first " + most + " were loaded.");
    }
}

void CListPanelDlg::OnSaveFile() {
    const std::string path = App().op.ChooseFileToSave();
    if (path.empty())
        return;
    const ListFileWriteResult result = WriteFile(path);
    if (!result.ok) {
        App().op.ShowMessage(result.error);
        Say("Nothing saved");
        return;
    }
    Say("Saved " + path);
}
