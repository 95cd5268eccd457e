#include "lists/ListDlg.h"

#include <QPushButton>
#include <algorithm>
#include <string>

#include "controls/EditField.h"
#include "controls/ValueButton.h"
#include "framework/PanelOps.h"
#include "instrument/AppState.h"
#include "lists/CatalogNames.h"
#include "lists/FieldRules.h"
#include "lists/ListCatalog.h"
#include "lists/ListFiles.h"
#include "lists/ListPanelTitles.h"
#include "settings/AsciiText.h"

namespace {

// Typed lengths are 4 to 100; the spin steps between 1 and 100. No typed
// field is applied before an arrow on this panel.
constexpr CListPanelDlg::Rules kRules{
    .title = kSequenceListPanelTitle,
    .bottomRow = {{8, 156, 56, 14}, {69, 156, 47, 14}, {122, 156, 50, 14}},
    .fewestTyped = 4,
    .fewestStepped = 1,
    .applyBeforeArrow = false,
    .showHeldEntryWhenLowered = true,
    .fileMakesLastCurrent = true,
    .entriesWord = "entries",
};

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
    for (std::size_t i = 0; i < EntriesOf(list.sequenceList.length); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(list.sequenceList.values.repeats[i]);
    }
    return text;
}

// The segment names of entries 1..length as stored, joined by commas.
std::string SegmentText(const InstrumentSettings& list) {
    std::string text;
    for (std::size_t i = 0; i < EntriesOf(list.sequenceList.length); ++i) {
        if (i > 0)
            text += ',';
        text += list.sequenceList.values.segments[i];
    }
    return text;
}

bool IsEntry(int n) {
    return n >= 1 && n <= kListCapacity;
}

} // namespace

CListDlg::CListDlg(QWidget* frameArea, CPanel& ownerPanel)
    : CListPanelDlg(frameArea, ownerPanel, kRules) {
    PlaceControls();
    ConnectActions();
    repsButton->SetIntRange(kFewestRepeats, kMostRepeats);
    repsButton->SetInt(kFewestRepeats);
    show();
    RefreshAll();

    getFileButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    EnableNameButtons(false);

    ListPosition& list = List();
    if (list.length < kRules.fewestStepped) {
        list.length = static_cast<int16_t>(kRules.fewestStepped);
        list.current = 1;
    }
    ShowNumbers();
    ShowCurrent();
    // Its text-changed rule enables the two name buttons for a stored name.
    seqName->setText(QString::fromStdString(Settings().sequenceName));
}

void CListDlg::PlaceControls() {
    sequenceListBox = Group("Sequence List", 13, 21, 155, 52);
    Label("Waveform", Qt::AlignLeft, 17, 35, 31, 8);
    Label("Seq Name:", Qt::AlignRight, 14, 45, 36, 8);
    seqName = Field(53, 39, 42, 13);
    showSequenceButton = Button("Show  Sequence", 99, 29, 65, 12);
    removeSequenceButton = Button("Remove Sequence", 99, 43, 65, 12);
    sendSequenceButton = Button("Send Sequence", 99, 57, 65, 12);

    sequenceEditBox = Group("SequenceEdit", 13, 73, 155, 42);
    Label("Max Entries:", Qt::AlignRight, 17, 84, 40, 8);
    maxEntries = Field(65, 80, 20, 13);
    maxEntriesSpin = Spin(86, 80, 9, 12);
    Label("Reps:", Qt::AlignRight, 105, 82, 24, 8);
    repsButton = Value(130, 80, 35, 12);
    repsButton->SetSetting(tr("Reps"));
    Label("Current Entry:", Qt::AlignRight, 16, 101, 42, 8);
    currentEntry = Field(65, 98, 20, 13);
    currentEntrySpin = Spin(87, 98, 9, 12);
    Label("Seg:", Qt::AlignRight, 99, 100, 16, 8);
    segField = Field(119, 98, 47, 13);

    PlaceFileBox(
        {"Sequence File Load/Save", {14, 119, 154, 31}, {24, 131, 50, 12}, {108, 130, 50, 12}});
}

void CListDlg::ConnectActions() {
    FinishControls({maxEntries, maxEntriesSpin, currentEntry, currentEntrySpin});
    // The Seq Name rule runs for every change of its text, the panel's own
    // included, so that a stored name enables its buttons at opening. The
    // Seg rule follows the operator's typing: the panel showing an entry
    // leaves the record as it is.
    connect(seqName, &QLineEdit::textChanged, this, &CListDlg::OnSeqNameChanged);
    connect(seqName, &CEditField::Left, this, &CListDlg::OnSeqNameLeft);
    connect(segField, &QLineEdit::textEdited, this, &CListDlg::OnSegEdited);
    connect(segField, &CEditField::Left, this, &CListDlg::OnSegLeft);
    connect(repsButton, &QAbstractButton::clicked, this, &CListDlg::OnReps);
    connect(sendSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnSendSequence);
    connect(removeSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnRemoveSequence);
    connect(showSequenceButton, &QAbstractButton::clicked, this, &CListDlg::OnShowSequence);
}

void CListDlg::EnableNameButtons(bool enabled) {
    removeSequenceButton->setEnabled(enabled);
    sendSequenceButton->setEnabled(enabled);
}

ListPosition& CListDlg::List() {
    return Settings().sequenceList;
}

void CListDlg::ShowEntry(int n) {
    if (!IsEntry(n))
        return;
    const auto i = static_cast<std::size_t>(n - 1);
    repsButton->SetInt(Settings().sequenceList.values.repeats[i]);
    segField->setText(QString::fromStdString(Settings().sequenceList.values.segments[i]));
}

void CListDlg::ShowCurrent() {
    const int n = Settings().sequenceList.current;
    if (!IsEntry(n))
        return;
    int16_t& repeats = Settings().sequenceList.values.repeats[static_cast<std::size_t>(n - 1)];
    if (repeats < kFewestRepeats)
        repeats = kFewestRepeats;
    ShowEntry(n);
}

CListPanelDlg::FileRead CListDlg::ReadFile(const std::string& path) {
    const SequenceFileContents contents = ReadSequenceFile(path);
    EditList<SequenceValues>& list = Settings().sequenceList;
    if (contents.ok)
        contents.ApplyTo(list.values.repeats, list.values.segments, list.length);
    return {contents.ok, contents.error, contents.moreThanCapacity};
}

ListFileWriteResult CListDlg::WriteFile(const std::string& path) {
    const EditList<SequenceValues>& list = Settings().sequenceList;
    return WriteSequenceFile(path, list.values.repeats, list.values.segments, list.length);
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
    const int n = Settings().sequenceList.current;
    if (!name.isEmpty() && IsEntry(n))
        Settings().sequenceList.values.segments[static_cast<std::size_t>(n - 1)] =
            name.toStdString();
}

void CListDlg::OnSegLeft() {
    const int n = Settings().sequenceList.current;
    if (IsEntry(n))
        Settings().sequenceList.values.segments[static_cast<std::size_t>(n - 1)] =
            NameWhileTyping(segField->text()).toStdString();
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
            const int n = Settings().sequenceList.current;
            if (IsEntry(n))
                Settings().sequenceList.values.repeats[static_cast<std::size_t>(n - 1)] =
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
                App().op.ShowMessage("A sequence or segment name cannot hold a semicolon or a "
                                     "control character: nothing was sent.");
                return;
            }
            Instr().SelectSequence(name.c_str(), kFlag);
            Instr().DefineSequenceLength(
                std::max<int16_t>(list.sequenceList.length, kRules.fewestStepped), kFlag);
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
    Act({}, {},
        [this] { Guarded([this] { ShowCatalogNames(App().op, Instr(), kSequenceCatalog); }); });
}
