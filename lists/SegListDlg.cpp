#include "lists/SegListDlg.h"

#include <QGroupBox>
#include <QPushButton>
#include <cmath>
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
#include "lists/ListText.h"
#include "lists/WaveDlg.h"
#include "settings/AsciiText.h"

namespace {

// Typed lengths; the spins step between the same bounds. A file read, like
// every opening, makes the last point the current one.
constexpr CListPanelDlg::Rules kRules{
    .title = kSegmentListPanelTitle,
    .bottomRow = {{8, 156, 56, 14}, {69, 156, 47, 14}, {121, 156, 50, 14}},
    .fewestTyped = 4,
    .fewestStepped = 4,
    .applyBeforeArrow = true,
    // Lowered, the point value keeps showing the point it showed.
    .showHeldEntryWhenLowered = false,
    .fileMakesLastCurrent = true,
    .entriesWord = "points",
};

// The range the point value has from each opening until the amplitude is
// first read.
constexpr double kOpeningRangeMinimum = 0.0;
constexpr double kOpeningRangeMaximum = 100.0;

constexpr CatalogRead kSegmentCatalog = &CInstrument::GetSegmentCatalog;

} // namespace

CSegListDlg::CSegListDlg(QWidget* frameArea, CPanel& ownerPanel, CWaveDlg* waveformDialog)
    : CListPanelDlg(frameArea, ownerPanel, kRules), waveform(waveformDialog) {
    PlaceControls();
    ConnectActions();
    pointValue->SetRealRange(kOpeningRangeMinimum, kOpeningRangeMaximum);
    show();
    RefreshAll();

    // The two instrument buttons wait for the name to be edited or left,
    // also when a name is shown.
    getFileButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    EnableNameButtons(false);

    // The panel always opens on the last point.
    ListPosition& list = List();
    if (list.length < kRules.fewestTyped)
        list.length = static_cast<int16_t>(kRules.fewestTyped);
    list.current = list.length;
    ShowNumbers();
    ShowCurrent();
}

CSegListDlg::~CSegListDlg() {
    if (QWidget* focused = focusWidget()) {
        if (focused == segName)
            OnSegNameLeft();
        else if (focused == maxPoints)
            ApplyLength();
        else if (focused == currentPoint)
            ApplyCurrent();
    }
    // The controls go after this object; nothing they signal on their way
    // out may reach it.
    for (QObject* child : children())
        child->disconnect(this);
}

void CSegListDlg::PlaceControls() {
    segmentListBox = Group("Segment List", 13, 21, 155, 52);
    Label("Waveform", Qt::AlignLeft, 17, 35, 30, 8);
    Label("Seg Name:", Qt::AlignRight, 14, 45, 36, 8);
    segName = Field(55, 39, 40, 13);
    showSegmentsButton = Button("Show  Segments", 99, 29, 65, 12);
    removeSegmentButton = Button("Remove Segment", 99, 43, 65, 12);
    sendSegmentButton = Button("Send Segment", 99, 57, 65, 12);

    segmentEditBox = Group("Segment Edit", 13, 73, 155, 47);
    Label("Max Points:", Qt::AlignRight, 24, 86, 36, 8);
    maxPoints = Field(61, 84, 20, 12);
    maxPointsSpin = Spin(85, 84, 9, 12);
    showWaveformButton = Button("Show Waveform", 104, 84, 56, 12);
    Label("Current Point:", Qt::AlignRight, 16, 104, 43, 8);
    currentPoint = Field(61, 102, 20, 12);
    currentPointSpin = Spin(85, 102, 9, 12);
    pointValue = Value(108, 102, 48, 12);
    pointValue->SetSetting(tr("Point Value"), QStringLiteral("V"));

    PlaceFileBox(
        {"Segment File Load/Save", {14, 122, 154, 28}, {24, 136, 50, 12}, {107, 136, 50, 12}});
}

void CSegListDlg::ConnectActions() {
    FinishControls({maxPoints, maxPointsSpin, currentPoint, currentPointSpin});
    // The Seg Name rule runs for every change of its text, the panel's own
    // included.
    connect(segName, &QLineEdit::textChanged, this, &CSegListDlg::OnSegNameChanged);
    connect(segName, &CEditField::Left, this, &CSegListDlg::OnSegNameLeft);
    connect(pointValue, &QAbstractButton::clicked, this, &CSegListDlg::OnPointValue);
    connect(sendSegmentButton, &QAbstractButton::clicked, this, &CSegListDlg::OnSendSegment);
    connect(removeSegmentButton, &QAbstractButton::clicked, this, &CSegListDlg::OnRemoveSegment);
    connect(showSegmentsButton, &QAbstractButton::clicked, this, &CSegListDlg::OnShowSegments);
    connect(showWaveformButton, &QAbstractButton::clicked, this, &CSegListDlg::OnShowWaveform);
}

void CSegListDlg::EnableNameButtons(bool enabled) {
    removeSegmentButton->setEnabled(enabled);
    sendSegmentButton->setEnabled(enabled);
}

ListPosition& CSegListDlg::List() {
    return Settings().segmentList;
}

void CSegListDlg::ShowEntry(int n) {
    if (n >= 1 && n <= kListCapacity)
        pointValue->SetReal(Settings().segmentList.values[static_cast<std::size_t>(n - 1)]);
}

// ---- Refresh -------------------------------------------------------------

void CSegListDlg::RefreshAll() {
    Act({&CSegListDlg::UpdateOutputState, &CSegListDlg::ShowSegName}, {}, [] {});
}

// Its text-changed rule runs for this setting too, also when the text shown
// does not change (setText then reports no change).
void CSegListDlg::ShowSegName() {
    const QString name = QString::fromStdString(Settings().segmentName);
    if (segName->text() == name)
        OnSegNameChanged();
    else
        segName->setText(name);
}

// ---- The field rules -----------------------------------------------------

void CSegListDlg::OnSegNameChanged() {
    const QString text = segName->text();
    Settings().segmentName = NameWhileTyping(text).toStdString();
    EnableNameButtons(!text.isEmpty());
}

void CSegListDlg::OnSegNameLeft() {
    const QString text = segName->text();
    Settings().segmentName = NameOnLeaving(text).toStdString();
    EnableNameButtons(!text.isEmpty());
}

void CSegListDlg::OnCurrentSpin(SpinCode code) {
    Act({}, {}, [this, code] {
        CListPanelDlg::OnCurrentSpin(code);
        ReadPointRange();
    });
}

void CSegListDlg::ReadPointRange() {
    double amplitude = 0.0;
    // An amplitude in dBm can be negative; its size still makes a range that
    // runs from low to high, never one that turns every value into its end.
    if (Guarded([this, &amplitude] { Instr().GetVoltage(&amplitude); }))
        pointValue->SetRealRange(-std::fabs(amplitude), std::fabs(amplitude));
}

// ---- Operator actions ----------------------------------------------------

// The point is the panel's own: a failed amplitude read is reported, and the
// value typed is stored all the same, within the range the button had.
void CSegListDlg::OnPointValue() {
    Act({}, {}, [this] {
        ReadPointRange();
        Guarded([this] {
            double value = 0.0;
            if (!pointValue->EditReal(value))
                return;
            const int16_t n = Settings().segmentList.current;
            if (n >= 1 && n <= kListCapacity)
                Settings().segmentList.values[static_cast<std::size_t>(n - 1)] = value;
        });
    });
}

// Send, Remove and Show stop at their first failing call, which is
// reported: nothing after it goes to the instrument. Nothing they show comes
// from the instrument, so there is nothing to read back.

void CSegListDlg::OnSendSegment() {
    Act({}, {}, [this] {
        Guarded([this] {
            InstrumentSettings& list = Settings();
            list.segmentName = segName->text().toStdString();
            if (SplitsTheCommand(list.segmentName)) {
                App().op.ShowMessage("A segment name cannot hold a semicolon or a control "
                                     "character: nothing was sent.");
                return;
            }
            Instr().SelectSegment(list.segmentName.c_str(), kFlag);
            Instr().DefineSegmentLength(list.segmentList.length, kFlag);
            const std::string voltages =
                FixedNumberList(list.segmentList.values, list.segmentList.length, " ");
            Instr().SetSegmentVoltages(voltages.c_str(), kFlag);
        });
    });
}

void CSegListDlg::OnRemoveSegment() {
    Act({}, {}, [this] {
        Guarded([this] {
            const std::string name = AsciiUpper(segName->text().toStdString());
            if (!CatalogHolds(Instr(), kSegmentCatalog, name))
                return;
            Instr().SelectSegment(name.c_str(), kFlag);
            Instr().DeleteSelectedSegment();
            segName->clear();
            Settings().segmentName.clear();
        });
    });
}

void CSegListDlg::OnShowSegments() {
    Act({}, {},
        [this] { Guarded([this] { ShowCatalogNames(App().op, Instr(), kSegmentCatalog); }); });
}

void CSegListDlg::OnShowWaveform() {
    if (Settings().segmentList.length == 0 || !waveform)
        return;
    if (!waveform->ShowSegment(Settings()))
        App().op.ShowMessage("Out of Memory");
    waveform->show();
    waveform->raise();
}

CListPanelDlg::FileRead CSegListDlg::ReadFile(const std::string& path) {
    const PointFileContents contents = ReadPointFile(path);
    if (contents.ok)
        contents.ApplyTo(Settings().segmentList.values, Settings().segmentList.length);
    return {contents.ok, contents.error, contents.moreThanCapacity};
}

ListFileWriteResult CSegListDlg::WriteFile(const std::string& path) {
    return WritePointFile(path, Settings().segmentList.values, Settings().segmentList.length);
}
