#include "lists/SegListDlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cmath>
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
#include "lists/ListText.h"
#include "lists/WaveDlg.h"
#include "panels/PanelLayout.h"
#include "panels/PanelObjects.h"
#include "panels/PanelOps.h"
#include "settings/AsciiText.h"

namespace {

// INIT:IMMediate, Output and Abort along the bottom edge.
constexpr BottomRowPlaces kSegmentListBottomRow{
    {8, 156, 56, 14}, {69, 156, 47, 14}, {121, 156, 50, 14}};

// Typed lengths; the spins step between the same bounds.
constexpr int kFewestPoints = 4;
constexpr int kMostPoints = kListCapacity;

// The range the point value has from each opening until the amplitude is
// first read.
constexpr double kOpeningRangeMinimum = 0.0;
constexpr double kOpeningRangeMaximum = 100.0;

constexpr CatalogRead kSegmentCatalog = &CInstrument::GetSegmentCatalog;

} // namespace

CSegListDlg::CSegListDlg(QWidget* frameArea, CPanel& ownerPanel, CWaveDlg* waveformDialog)
    : CBottomRowDlg(frameArea, ownerPanel), waveform(waveformDialog) {
    BuildControls();
    pointValue->SetRealRange(kOpeningRangeMinimum, kOpeningRangeMaximum);
    show();
    RefreshAll();

    // The two instrument buttons wait for the name to be edited or left,
    // also when a name is shown.
    getFileButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    EnableNameButtons(false);

    InstrumentSettings& list = Settings();
    if (list.segmentLength < kFewestPoints) {
        list.segmentLength = kFewestPoints;
        list.segmentCurrent = 1;
    }
    ShowFieldNumber(*maxPoints, list.segmentLength);
    // The panel always opens on the last point.
    list.segmentCurrent = list.segmentLength;
    ShowFieldNumber(*currentPoint, list.segmentCurrent);
    ShowPoint(list.segmentCurrent);
}

CSegListDlg::~CSegListDlg() {
    if (QWidget* focused = focusWidget()) {
        if (focused == segName)
            OnSegNameLeft();
        else if (focused == maxPoints)
            ApplyMaxPoints();
        else if (focused == currentPoint)
            ApplyCurrentPoint();
    }
    // The controls go after this object; nothing they signal on their way
    // out may reach it.
    for (QObject* child : children())
        child->disconnect(this);
}

void CSegListDlg::BuildControls() {
    const CListPanelParts make(*this);

    // Children made later lie on top, so each box comes before its contents.
    titleStrip = PanelTitleBar(*this, QString::fromLatin1(kSegmentListPanelTitle), 8, 4, 164, 14);
    bodyBox = PanelRaisedBox(*this, 8, 20, 164, 132);

    segmentListBox = make.Group("Segment List", 13, 21, 155, 52);
    make.Label("Waveform", Qt::AlignLeft, 17, 35, 30, 8);
    make.Label("Seg Name:", Qt::AlignRight, 14, 45, 36, 8);
    segName = make.Field(55, 39, 40, 13);
    showSegmentsButton = make.Button("Show  Segments", 99, 29, 65, 12);
    removeSegmentButton = make.Button("Remove Segment", 99, 43, 65, 12);
    sendSegmentButton = make.Button("Send Segment", 99, 57, 65, 12);

    segmentEditBox = make.Group("Segment Edit", 13, 73, 155, 47);
    make.Label("Max Points:", Qt::AlignRight, 24, 86, 36, 8);
    maxPoints = make.Field(61, 84, 20, 12);
    maxPointsSpin = make.Spin(85, 84, 9, 12);
    showWaveformButton = make.Button("Show Waveform", 104, 84, 56, 12);
    make.Label("Current Point:", Qt::AlignRight, 16, 104, 43, 8);
    currentPoint = make.Field(61, 102, 20, 12);
    currentPointSpin = make.Spin(85, 102, 9, 12);
    pointValue = make.Value(108, 102, 48, 12);
    pointValue->SetSetting(tr("Point Value"), QStringLiteral("V"));

    fileBox = make.Group("Segment File Load/Save", 14, 122, 154, 28);
    getFileButton = make.Button("Get File", 24, 136, 50, 12);
    saveFileButton = make.Button("Save File", 107, 136, 50, 12);

    BuildBottomRow(kSegmentListBottomRow);

    // The Seg Name rule runs for every change of its text, the panel's own
    // included; the Current Point rule for the operator's typing only, so
    // that the panel showing a number leaves the point value as it is.
    connect(segName, &QLineEdit::textChanged, this, &CSegListDlg::OnSegNameChanged);
    connect(segName, &CEditField::Left, this, &CSegListDlg::OnSegNameLeft);
    connect(maxPoints, &CEditField::Left, this, &CSegListDlg::ApplyMaxPoints);
    connect(currentPoint, &CEditField::Left, this, &CSegListDlg::ApplyCurrentPoint);
    connect(currentPoint, &QLineEdit::textEdited, this, &CSegListDlg::OnCurrentPointEdited);
    auto applyBoth = [this] {
        ApplyMaxPoints();
        ApplyCurrentPoint();
    };
    ConnectSpin(maxPointsSpin, this, applyBoth, [this](SpinCode c) { OnMaxPointsSpin(c); });
    ConnectSpin(currentPointSpin, this, applyBoth, [this](SpinCode c) { OnCurrentPointSpin(c); });
    connect(pointValue, &QAbstractButton::clicked, this, &CSegListDlg::OnPointValue);
    connect(sendSegmentButton, &QAbstractButton::clicked, this, &CSegListDlg::OnSendSegment);
    connect(removeSegmentButton, &QAbstractButton::clicked, this, &CSegListDlg::OnRemoveSegment);
    connect(showSegmentsButton, &QAbstractButton::clicked, this, &CSegListDlg::OnShowSegments);
    connect(showWaveformButton, &QAbstractButton::clicked, this, &CSegListDlg::OnShowWaveform);
    connect(getFileButton, &QAbstractButton::clicked, this, &CSegListDlg::OnGetFile);
    connect(saveFileButton, &QAbstractButton::clicked, this, &CSegListDlg::OnSaveFile);
}

void CSegListDlg::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing on this panel, and goes no further.
    if (!SwallowEnter(event))
        CBottomRowDlg::keyPressEvent(event);
}

void CSegListDlg::EnableNameButtons(bool enabled) {
    removeSegmentButton->setEnabled(enabled);
    sendSegmentButton->setEnabled(enabled);
}

void CSegListDlg::ShowPoint(int n) {
    if (n >= 1 && n <= kListCapacity)
        pointValue->SetReal(Settings().segmentVoltages[static_cast<std::size_t>(n - 1)]);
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

void CSegListDlg::ApplyMaxPoints() {
    ApplyNumberField(*maxPoints, kFewestPoints, kMostPoints, Settings().segmentLength);
}

void CSegListDlg::ApplyCurrentPoint() {
    InstrumentSettings& list = Settings();
    ApplyNumberField(*currentPoint, 1, list.segmentLength, list.segmentCurrent);
}

void CSegListDlg::OnCurrentPointEdited() {
    InstrumentSettings& list = Settings();
    const int16_t n = FieldNumber(*currentPoint);
    if (n >= 1 && n <= list.segmentLength) {
        list.segmentCurrent = n;
        ShowPoint(n);
    }
}

// The fields were applied before an arrow arrives here (ConnectSpin).
void CSegListDlg::OnMaxPointsSpin(SpinCode code) {
    InstrumentSettings& list = Settings();
    const LengthStep step =
        StepLength(code, kFewestPoints, kMostPoints, list.segmentLength, list.segmentCurrent);
    if (step.currentHeld) {
        // Lowered, the point value keeps showing the point it showed.
        if (step.raised)
            ShowPoint(list.segmentCurrent);
        ShowFieldNumber(*currentPoint, list.segmentCurrent);
    }
    ShowFieldNumber(*maxPoints, list.segmentLength);
}

void CSegListDlg::OnCurrentPointSpin(SpinCode code) {
    Act({}, {}, [this, code] {
        InstrumentSettings& list = Settings();
        StepCurrent(code, list.segmentLength, list.segmentCurrent);
        // Every code, the end of a press too, shows the point and reads the
        // range again.
        ShowCurrentPointAndRange();
    });
}

void CSegListDlg::ShowCurrentPointAndRange() {
    const int16_t n = Settings().segmentCurrent;
    ShowPoint(n);
    ShowFieldNumber(*currentPoint, n);
    ReadPointRange();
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
            const int16_t n = Settings().segmentCurrent;
            if (n >= 1 && n <= kListCapacity)
                Settings().segmentVoltages[static_cast<std::size_t>(n - 1)] = value;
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
                Operator().ShowMessage("A segment name cannot hold a semicolon or a control "
                                       "character: nothing was sent.");
                return;
            }
            Instr().SelectSegment(list.segmentName.c_str(), kFlag);
            Instr().DefineSegmentLength(list.segmentLength, kFlag);
            const std::string voltages =
                FixedNumberList(list.segmentVoltages, list.segmentLength, " ");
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
    Act({}, {}, [this] { Guarded([this] { ShowCatalogNames(Instr(), kSegmentCatalog); }); });
}

void CSegListDlg::OnShowWaveform() {
    if (Settings().segmentLength == 0 || !waveform)
        return;
    waveform->ShowSegment(Settings());
    waveform->show();
    waveform->raise();
}

void CSegListDlg::OnGetFile() {
    const std::string path = Operator().ChooseFileToOpen();
    if (path.empty())
        return;
    const PointFileContents contents = ReadPointFile(path);
    if (!contents.ok) {
        // The list stays as it was.
        Operator().ShowMessage(contents.error);
        return;
    }
    InstrumentSettings& list = Settings();
    contents.ApplyTo(list.segmentVoltages, list.segmentLength);
    ShowFieldNumber(*maxPoints, list.segmentLength);
    list.segmentCurrent = list.segmentLength;
    ShowFieldNumber(*currentPoint, list.segmentCurrent);
    ShowPoint(list.segmentCurrent);
    if (contents.moreThanCapacity)
        Operator().ShowMessage("The file holds more than " + std::to_string(kListCapacity) +
                               " points; the first " + std::to_string(kListCapacity) +
                               " were loaded.");
}

void CSegListDlg::OnSaveFile() {
    const std::string path = Operator().ChooseFileToSave();
    if (path.empty())
        return;
    const ListFileWriteResult result =
        WritePointFile(path, Settings().segmentVoltages, Settings().segmentLength);
    if (!result.ok)
        Operator().ShowMessage(result.error);
}
