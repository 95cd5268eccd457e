#include "lists/FreqListDlg.h"

#include <QPushButton>
#include <algorithm>
#include <string>

#include "controls/ColorStatic.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "instrument/Operator.h"
#include "lists/FieldRules.h"
#include "lists/ListFiles.h"
#include "lists/ListPanelParts.h"
#include "lists/ListText.h"
#include "panels/PanelLayout.h"
#include "panels/PanelObjects.h"
#include "panels/PanelOps.h"

namespace {

constexpr BottomRowPlaces kFrequencyListBottomRow{
    {8, 157, 56, 14}, {69, 157, 47, 14}, {122, 157, 50, 14}};

// Typed lengths are 4 to 100; the spin steps between 1 and 100.
constexpr int kFewestTypedPoints = 4;
constexpr int kFewestPoints = 1;
constexpr int kMostPoints = kListCapacity;

// The range the point value has from each opening until its first click.
constexpr double kOpeningRangeMinimum = 0.0;
constexpr double kOpeningRangeMaximum = 1e6;

// Points 1..length in "%f" form, each followed by a comma but the last:
// 100.000000,250.500000,10.000000. The "." stays whatever the locale: a ","
// would split a frequency in two.
std::string FrequencyListText(const InstrumentSettings& list) {
    return FixedNumberList(list.frequencyListPoints, list.frequencyListLength, "");
}

} // namespace

CFreqListDlg::CFreqListDlg(QWidget* frameArea, CPanel& ownerPanel)
    : CBottomRowDlg(frameArea, ownerPanel) {
    BuildControls();
    pointValue->SetRealRange(kOpeningRangeMinimum, kOpeningRangeMaximum);
    show();
    RefreshAll();

    // The panel opens on the point it left, within a list that holds it.
    InstrumentSettings& list = Settings();
    if (list.frequencyListCurrent <= 1)
        list.frequencyListCurrent = 1;
    if (list.frequencyListLength <= 1 || list.frequencyListLength < list.frequencyListCurrent)
        list.frequencyListLength = list.frequencyListCurrent;
    ShowFieldNumber(*currentPoint, list.frequencyListCurrent);
    ShowFieldNumber(*maxPoints, list.frequencyListLength);
    ShowPoint(list.frequencyListCurrent);
}

void CFreqListDlg::BuildControls() {
    const CListPanelParts make(*this);

    titleStrip = PanelTitleBar(*this, QString::fromLatin1(kFrequencyListPanelTitle), 8, 4, 164, 14);
    bodyBox = PanelRaisedBox(*this, 8, 20, 164, 132);

    editorBox = make.Group("Frequency List Editor", 13, 24, 155, 65);
    make.Label("Max Points:", Qt::AlignLeft, 23, 40, 36, 8);
    maxPoints = make.Field(60, 37, 20, 13);
    maxPointsSpin = make.Spin(84, 37, 9, 12);
    make.Label("Current Point:", Qt::AlignRight, 16, 55, 43, 8);
    currentPoint = make.Field(60, 52, 20, 13);
    currentPointSpin = make.Spin(84, 53, 9, 12);
    pointValue = make.Value(108, 53, 48, 12);
    pointValue->SetSetting(tr("Point Value"), QStringLiteral("Hz"));
    sendButton = make.Button("Send Frequency List", 50, 74, 79, 12);

    fileBox = make.Group("Frequency List File Load/Save", 12, 94, 154, 51);
    getFileButton = make.Button("Get File", 27, 114, 50, 12);
    saveFileButton = make.Button("Save File", 107, 113, 50, 12);

    BuildBottomRow(kFrequencyListBottomRow);

    // The Current Point rule follows the operator's typing, so that the
    // panel showing a number leaves the point value as it is.
    connect(maxPoints, &CEditField::Left, this, &CFreqListDlg::ApplyMaxPoints);
    connect(currentPoint, &CEditField::Left, this, &CFreqListDlg::ApplyCurrentPoint);
    connect(currentPoint, &QLineEdit::textEdited, this, &CFreqListDlg::OnCurrentPointEdited);
    auto applyBoth = [this] {
        ApplyMaxPoints();
        ApplyCurrentPoint();
    };
    ConnectSpin(maxPointsSpin, this, applyBoth, [this](SpinCode c) { OnMaxPointsSpin(c); });
    ConnectSpin(currentPointSpin, this, applyBoth, [this](SpinCode c) { OnCurrentPointSpin(c); });
    connect(pointValue, &QAbstractButton::clicked, this, &CFreqListDlg::OnPointValue);
    connect(sendButton, &QAbstractButton::clicked, this, &CFreqListDlg::OnSendFrequencyList);
    connect(getFileButton, &QAbstractButton::clicked, this, &CFreqListDlg::OnGetFile);
    connect(saveFileButton, &QAbstractButton::clicked, this, &CFreqListDlg::OnSaveFile);
}

void CFreqListDlg::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEnter(event))
        CBottomRowDlg::keyPressEvent(event);
}

void CFreqListDlg::ShowPoint(int n) {
    if (n >= 1 && n <= kListCapacity)
        pointValue->SetReal(Settings().frequencyListPoints[static_cast<std::size_t>(n - 1)]);
}

// ---- Refresh -------------------------------------------------------------

void CFreqListDlg::RefreshAll() {
    Act({&CBottomRowDlg::UpdateOutputState}, {}, [] {});
}

// ---- The field rules -----------------------------------------------------

void CFreqListDlg::ApplyMaxPoints() {
    ApplyNumberField(*maxPoints, kFewestTypedPoints, kMostPoints, Settings().frequencyListLength);
}

void CFreqListDlg::ApplyCurrentPoint() {
    InstrumentSettings& list = Settings();
    ApplyNumberField(*currentPoint, 1, list.frequencyListLength, list.frequencyListCurrent);
}

void CFreqListDlg::OnCurrentPointEdited() {
    InstrumentSettings& list = Settings();
    const int16_t n = FieldNumber(*currentPoint);
    if (n >= 1 && n <= list.frequencyListLength) {
        list.frequencyListCurrent = n;
        ShowPoint(n);
    }
}

// The fields were applied before an arrow arrives here (ConnectSpin).
void CFreqListDlg::OnMaxPointsSpin(SpinCode code) {
    InstrumentSettings& list = Settings();
    const LengthStep step = StepLength(code, kFewestPoints, kMostPoints, list.frequencyListLength,
                                       list.frequencyListCurrent);
    if (step.currentHeld) {
        // Lowered, the point value keeps showing the point it showed.
        if (step.raised)
            ShowPoint(list.frequencyListCurrent);
        ShowFieldNumber(*currentPoint, list.frequencyListCurrent);
    }
    ShowFieldNumber(*maxPoints, list.frequencyListLength);
}

void CFreqListDlg::OnCurrentPointSpin(SpinCode code) {
    InstrumentSettings& list = Settings();
    StepCurrent(code, list.frequencyListLength, list.frequencyListCurrent);
    ShowPoint(list.frequencyListCurrent);
    ShowFieldNumber(*currentPoint, list.frequencyListCurrent);
}

// ---- Operator actions ----------------------------------------------------

// The instrument's frequency limits become the range, asked at each click; a
// failing limit query is reported, leaves the range as it was and opens no
// dialog.
void CFreqListDlg::OnPointValue() {
    Act({}, {}, [this] {
        double minimum = pointValue->realMinimum;
        double maximum = pointValue->realMaximum;
        Instr().GetFrequencyMin(&minimum);
        Instr().GetFrequencyMax(&maximum);
        pointValue->SetRealRange(minimum, maximum);
        Guarded([this] {
            double value = 0.0;
            if (!pointValue->EditReal(value))
                return;
            const int n = Settings().frequencyListCurrent;
            if (n >= 1 && n <= kListCapacity)
                Settings().frequencyListPoints[static_cast<std::size_t>(n - 1)] = value;
        });
    });
}

// A failure is reported: the operator does not take an unsent list for a
// loaded one.
void CFreqListDlg::OnSendFrequencyList() {
    Act({}, {}, [this] {
        Guarded([this] {
            Instr().SetFrequencyListPoints(FrequencyListText(Settings()).c_str(), kFlag);
        });
    });
}

// The current point keeps its number, even beyond the new length.
void CFreqListDlg::OnGetFile() {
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
    contents.ApplyTo(list.frequencyListPoints, list.frequencyListLength);
    ShowFieldNumber(*maxPoints, list.frequencyListLength);
    ShowFieldNumber(*currentPoint, list.frequencyListCurrent);
    ShowPoint(list.frequencyListCurrent);
    if (contents.moreThanCapacity)
        Operator().ShowMessage("The file holds more than " + std::to_string(kListCapacity) +
                               " points; the first " + std::to_string(kListCapacity) +
                               " were loaded.");
}

void CFreqListDlg::OnSaveFile() {
    const std::string path = Operator().ChooseFileToSave();
    if (path.empty())
        return;
    const ListFileWriteResult result =
        WritePointFile(path, Settings().frequencyListPoints, Settings().frequencyListLength);
    if (!result.ok)
        Operator().ShowMessage(result.error);
}
