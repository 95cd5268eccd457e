#include "lists/ListDlg.h"

#include <QPushButton>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "controls/ColorStatic.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "instrument/Operator.h"
#include "lists/CatalogNames.h"
#include "lists/FieldRules.h"
#include "lists/ListCatalog.h"
#include "lists/ListFiles.h"
#include "lists/ListPanelParts.h"
#include "panels/PanelLayout.h"
#include "panels/PanelObjects.h"
#include "panels/PanelOps.h"
#include "settings/AsciiText.h"

namespace {

constexpr BottomRowPlaces kSequenceListBottomRow{
    {8, 156, 56, 14}, {69, 156, 47, 14}, {122, 156, 50, 14}};

// Typed lengths are 4 to 100; the spin steps between 1 and 100.
constexpr int kFewestTypedEntries = 4;
constexpr int kFewestEntries = 1;
constexpr int kMostEntries = kListCapacity;

// Repeat counts the Reps button takes.
constexpr int32_t kFewestRepeats = 1;
constexpr int32_t kMostRepeats = 4096;

constexpr CatalogRead kSequenceCatalog = &CInstrument::GetSequenceCatalog;

// Entries 1..length of a list, each held to the list's capacity.
std::size_t EntriesOf(int16_t length) {
    return static_cast<std::size_t>(std::clamp<int>(length, 0, kListCapacity));
}

// The repeat counts of entries 1..length as decimal integers joined by
// commas: 1,5,2. Integers carry no decimal point, so no locale changes them.
std::string DwellText(const InstrumentSettings& list) {
    std::string text;
    for (std::size_t i = 0; i < EntriesOf(list.sequenceLength); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(list.sequenceRepeats[i]);
    }
    return text;
}

// The segment names of entries 1..length as stored, joined by commas.
std::string SegmentText(const InstrumentSettings& list) {
    std::string text;
    for (std::size_t i = 0; i < EntriesOf(list.sequenceLength); ++i) {
        if (i > 0)
            text += ',';
        text += list.sequenceSegments[i];
    }
    return text;
}

bool IsEntry(int n) {
    return n >= 1 && n <= kListCapacity;
}

} // namespace

CListDlg::CListDlg(QWidget* frameArea, CPanel& ownerPanel) : CBottomRowDlg(frameArea, ownerPanel) {
    BuildControls();
    repsButton->SetIntRange(kFewestRepeats, kMostRepeats);
    repsButton->SetInt(kFewestRepeats);
    show();
    RefreshAll();

    getFileButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    EnableNameButtons(false);

    InstrumentSettings& list = Settings();
    if (list.sequenceLength < kFewestEntries) {
        list.sequenceLength = kFewestEntries;
        list.sequenceCurrent = 1;
    }
    ShowFieldNumber(*currentEntry, list.sequenceCurrent);
    ShowFieldNumber(*maxEntries, list.sequenceLength);
    ShowCurrentEntry();
    // Its text-changed rule enables the two name buttons for a stored name.
    seqName->setText(QString::fromStdString(list.sequenceName));
}

void CListDlg::BuildControls() {
    const CListPanelParts make(*this);

    titleStrip = PanelTitleBar(*this, QString::fromLatin1(kSequenceListPanelTitle), 8, 4, 164, 14);
    bodyBox = PanelRaisedBox(*this, 8, 20, 164, 132);

    sequenceListBox = make.Group("Sequence List", 13, 21, 155, 52);
    make.Label("Waveform", Qt::AlignLeft, 17, 35, 31, 8);
    make.Label("Seq Name:", Qt::AlignRight, 14, 45, 36, 8);
    seqName = make.Field(53, 39, 42, 13);
    showSequenceButton = make.Button("Show  Sequence", 99, 29, 65, 12);
    removeSequenceButton = make.Button("Remove Sequence", 99, 43, 65, 12);
    sendSequenceButton = make.Button("Send Sequence", 99, 57, 65, 12);

    sequenceEditBox = make.Group("SequenceEdit", 13, 73, 155, 42);
    make.Label("Max Entries:", Qt::AlignRight, 17, 84, 40, 8);
    maxEntries = make.Field(65, 80, 20, 13);
    maxEntriesSpin = make.Spin(86, 80, 9, 12);
    make.Label("Reps:", Qt::AlignRight, 105, 82, 24, 8);
    repsButton = make.Value(130, 80, 35, 12);
    repsButton->SetSetting(tr("Reps"));
    make.Label("Current Entry:", Qt::AlignRight, 16, 101, 42, 8);
    currentEntry = make.Field(65, 98, 20, 13);
    currentEntrySpin = make.Spin(87, 98, 9, 12);
    make.Label("Seg:", Qt::AlignRight, 99, 100, 16, 8);
    segField = make.Field(119, 98, 47, 13);

    fileBox = make.Group("Sequence File Load/Save", 14, 119, 154, 31);
    getFileButton = make.Button("Get File", 24, 131, 50, 12);
    saveFileButton = make.Button("Save File", 108, 130, 50, 12);

    BuildBottomRow(kSequenceListBottomRow);

    // The Seq Name rule runs for every change of its text, the panel's own
    // included, so that a stored name enables its buttons at opening. The
    // Seg and Current Entry rules follow the operator's typing: the panel
    // showing an entry leaves the record as it is.
    connect(seqName, &QLineEdit::textChanged, this, &CListDlg::OnSeqNameChanged);
    connect(seqName, &CEditField::Left, this, &CListDlg::OnSeqNameLeft);
    connect(segField, &QLineEdit::textEdited, this, &CListDlg::OnSegEdited);
    connect(segField, &CEditField::Left, this, &CListDlg::OnSegLeft);
    connect(maxEntries, &CEditField::Left, this, &CListDlg::ApplyMaxEntries);
    connect(currentEntry, &CEditField::Left, this, &CListDlg::ApplyCurrentEntry);
    connect(currentEntry, &QLineEdit::textEdited, this, &CListDlg::OnCurrentEntryEdited);
    // No typed field is applied before an arrow on this panel.
    ConnectSpin(maxEntriesSpin, this, nullptr, [this](SpinCode c) { OnMaxEntriesSpin(c); });
    ConnectSpin(currentEntrySpin, this, nullptr, [this](SpinCode c) { OnCurrentEntrySpin(c); });
    connect(repsButton, &QAbstractButton::clicked, this, &CListDlg::OnReps);
    connect(sendSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnSendSequence);
    connect(removeSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnRemoveSequence);
    connect(showSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnShowSequence);
    connect(getFileButton, &QAbstractButton::clicked, this, &CListDlg::OnGetFile);
    connect(saveFileButton, &QAbstractButton::clicked, this, &CListDlg::OnSaveFile);
}

void CListDlg::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEnter(event))
        CBottomRowDlg::keyPressEvent(event);
}

void CListDlg::EnableNameButtons(bool enabled) {
    removeSequenceButton->setEnabled(enabled);
    sendSequenceButton->setEnabled(enabled);
}

void CListDlg::ShowEntry(int n) {
    if (!IsEntry(n))
        return;
    const auto i = static_cast<std::size_t>(n - 1);
    repsButton->SetInt(Settings().sequenceRepeats[i]);
    segField->setText(QString::fromStdString(Settings().sequenceSegments[i]));
}

void CListDlg::ShowCurrentEntry() {
    const int n = Settings().sequenceCurrent;
    if (!IsEntry(n))
        return;
    int16_t& repeats = Settings().sequenceRepeats[static_cast<std::size_t>(n - 1)];
    if (repeats < kFewestRepeats)
        repeats = kFewestRepeats;
    ShowEntry(n);
}

// ---- Refresh -------------------------------------------------------------

void CListDlg::RefreshAll() {
    Act({&CBottomRowDlg::UpdateOutputState}, {}, [] {});
}

// ---- The field rules -----------------------------------------------------

void CListDlg::OnSeqNameChanged() {
    const QString text = seqName->text();
    Settings().sequenceName = NameWhileTyping(text).toStdString();
    EnableNameButtons(!text.isEmpty());
}

void CListDlg::OnSeqNameLeft() {
    const QString text = seqName->text();
    Settings().sequenceName = NameOnLeaving(text).toStdString();
    EnableNameButtons(!text.isEmpty());
}

// While typing, an emptied field keeps the last name; leaving it stores
// whatever it holds, the empty name too.
void CListDlg::OnSegEdited() {
    const QString name = NameWhileTyping(segField->text());
    const int n = Settings().sequenceCurrent;
    if (!name.isEmpty() && IsEntry(n))
        Settings().sequenceSegments[static_cast<std::size_t>(n - 1)] = name.toStdString();
}

void CListDlg::OnSegLeft() {
    const int n = Settings().sequenceCurrent;
    if (IsEntry(n))
        Settings().sequenceSegments[static_cast<std::size_t>(n - 1)] =
            NameWhileTyping(segField->text()).toStdString();
}

void CListDlg::ApplyMaxEntries() {
    ApplyNumberField(*maxEntries, kFewestTypedEntries, kMostEntries, Settings().sequenceLength);
}

void CListDlg::ApplyCurrentEntry() {
    InstrumentSettings& list = Settings();
    ApplyNumberField(*currentEntry, 1, list.sequenceLength, list.sequenceCurrent);
}

// A typed entry number shows that entry as stored: a repeat count of 0 shows
// as 0 here.
void CListDlg::OnCurrentEntryEdited() {
    InstrumentSettings& list = Settings();
    const int16_t n = FieldNumber(*currentEntry);
    if (n >= 1 && n <= list.sequenceLength) {
        list.sequenceCurrent = n;
        ShowEntry(n);
    }
}

void CListDlg::OnMaxEntriesSpin(SpinCode code) {
    InstrumentSettings& list = Settings();
    const LengthStep step =
        StepLength(code, kFewestEntries, kMostEntries, list.sequenceLength, list.sequenceCurrent);
    if (step.currentHeld && step.raised) {
        ShowCurrentEntry();
        ShowFieldNumber(*currentEntry, list.sequenceCurrent);
    } else if (step.currentHeld) {
        ShowFieldNumber(*currentEntry, list.sequenceCurrent);
        ShowCurrentEntry();
    }
    ShowFieldNumber(*maxEntries, list.sequenceLength);
}

// Every code, the end of a press too, shows the current entry (raising its
// repeat count to 1).
void CListDlg::OnCurrentEntrySpin(SpinCode code) {
    InstrumentSettings& list = Settings();
    StepCurrent(code, list.sequenceLength, list.sequenceCurrent);
    ShowCurrentEntry();
    ShowFieldNumber(*currentEntry, list.sequenceCurrent);
}

// ---- Operator actions ----------------------------------------------------

void CListDlg::OnReps() {
    Act({}, {}, [this] {
        repsButton->SetIntRange(kFewestRepeats, kMostRepeats);
        Guarded([this] {
            int32_t value = 0;
            if (!repsButton->EditInt(value))
                return;
            if (value < kFewestRepeats) {
                value = kFewestRepeats;
                repsButton->SetInt(value);
            }
            const int n = Settings().sequenceCurrent;
            if (IsEntry(n))
                Settings().sequenceRepeats[static_cast<std::size_t>(n - 1)] =
                    static_cast<int16_t>(value);
        });
    });
}

// Send, Remove and Show stop at their first failing call, which is
// reported: nothing after it goes to the instrument. Nothing they show comes
// from the instrument, so there is nothing to read back.

void CListDlg::OnSendSequence() {
    Act({}, {}, [this] {
        Guarded([this] {
            const InstrumentSettings& list = Settings();
            const std::string name = seqName->text().toStdString();
            const std::string segments = SegmentText(list);
            if (SplitsTheCommand(name) || SplitsTheCommand(segments)) {
                Operator().ShowMessage("A sequence or segment name cannot hold a semicolon or a "
                                       "control character: nothing was sent.");
                return;
            }
            Instr().SelectSequence(name.c_str(), kFlag);
            Instr().DefineSequenceLength(std::max<int16_t>(list.sequenceLength, kFewestEntries),
                                         kFlag);
            Instr().SetSequenceDwellCounts(DwellText(list).c_str(), kFlag);
            Instr().SetSequenceSegments(segments.c_str(), kFlag);
            // Selected once more, so that the sequence just defined is the
            // instrument's selected one.
            Instr().SelectSequence(seqName->text().toStdString().c_str(), kFlag);
        });
    });
}

void CListDlg::OnRemoveSequence() {
    Act({}, {}, [this] {
        Guarded([this] {
            const std::string name = AsciiUpper(seqName->text().toStdString());
            if (!CatalogHolds(Instr(), kSequenceCatalog, name))
                return;
            Instr().SelectSequence(name.c_str(), kFlag);
            Instr().DeleteSelectedSequence();
            seqName->clear();
            Settings().sequenceName.clear();
        });
    });
}

void CListDlg::OnShowSequence() {
    Act({}, {}, [this] { Guarded([this] { ShowCatalogNames(Instr(), kSequenceCatalog); }); });
}

void CListDlg::OnGetFile() {
    const std::string path = Operator().ChooseFileToOpen();
    if (path.empty())
        return;
    const SequenceFileContents contents = ReadSequenceFile(path);
    if (!contents.ok) {
        // The sequence stays as it was.
        Operator().ShowMessage(contents.error);
        return;
    }
    InstrumentSettings& list = Settings();
    contents.ApplyTo(list.sequenceRepeats, list.sequenceSegments, list.sequenceLength);
    ShowFieldNumber(*maxEntries, list.sequenceLength);
    list.sequenceCurrent = list.sequenceLength;
    ShowFieldNumber(*currentEntry, list.sequenceCurrent);
    ShowCurrentEntry();
    if (contents.moreThanCapacity)
        Operator().ShowMessage("The file holds more than " + std::to_string(kListCapacity) +
                               " entries; the first " + std::to_string(kListCapacity) +
                               " were loaded.");
}

void CListDlg::OnSaveFile() {
    const std::string path = Operator().ChooseFileToSave();
    if (path.empty())
        return;
    const InstrumentSettings& list = Settings();
    const ListFileWriteResult result =
        WriteSequenceFile(path, list.sequenceRepeats, list.sequenceSegments, list.sequenceLength);
    if (!result.ok)
        Operator().ShowMessage(result.error);
}
