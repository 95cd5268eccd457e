#include "lists/FreqListDlg.h"

#include <QPushButton>
#include <string>

#include "controls/EditField.h"
#include "controls/ValueButton.h"
#include "framework/PanelOps.h"
#include "instrument/AppState.h"
#include "lists/FieldRules.h"
#include "lists/ListFiles.h"
#include "lists/ListPanelTitles.h"
#include "lists/ListText.h"

namespace {

// Typed lengths are 4 to 100; the spin steps between 1 and 100. The current
// point keeps its number through a file read, even beyond the new length.
constexpr CListPanelDlg::Rules kRules{
    .title = kFrequencyListPanelTitle,
    .bottomRow = {{8, 157, 56, 14}, {69, 157, 47, 14}, {122, 157, 50, 14}},
    .fewestTyped = 4,
    .fewestStepped = 1,
    .applyBeforeArrow = true,
    // Lowered, the point value keeps showing the point it showed.
    .showHeldEntryWhenLowered = false,
    .fileMakesLastCurrent = false,
    .entriesWord = "points",
};

// The range the point value has from each opening until its first click.
constexpr double kOpeningRangeMinimum = 0.0;
constexpr double kOpeningRangeMaximum = 1e6;

// Points 1..length in "%f" form, each followed by a comma but the last:
// 100.000000,250.500000,10.000000. The "." stays whatever the locale: a ","
// would split a frequency in two.
std::string FrequencyListText(const InstrumentSettings& settings) {
    return FixedNumberList(settings.frequencyList.values, settings.frequencyList.length, "");
}

} // namespace

CFreqListDlg::CFreqListDlg(QWidget* frameArea, CPanel& ownerPanel)
    : CListPanelDlg(frameArea, ownerPanel, kRules) {
    PlaceControls();
    ConnectActions();
    pointValue->SetRealRange(kOpeningRangeMinimum, kOpeningRangeMaximum);
    show();
    RefreshAll();

    // The panel opens on the point it left, within a list that holds it.
    ListPosition& list = List();
    if (list.current <= 1)
        list.current = 1;
    if (list.length <= 1 || list.length < list.current)
        list.length = list.current;
    ShowNumbers();
    ShowCurrent();
}

void CFreqListDlg::PlaceControls() {
    editorBox = Group("Frequency List Editor", 13, 24, 155, 65);
    Label("Max Points:", Qt::AlignLeft, 23, 40, 36, 8);
    maxPoints = Field(60, 37, 20, 13);
    maxPointsSpin = Spin(84, 37, 9, 12);
    Label("Current Point:", Qt::AlignRight, 16, 55, 43, 8);
    currentPoint = Field(60, 52, 20, 13);
    currentPointSpin = Spin(84, 53, 9, 12);
    pointValue = Value(108, 53, 48, 12);
    pointValue->SetSetting(tr("Point Value"), QStringLiteral("Hz"));
    sendButton = Button("Send Frequency List", 50, 74, 79, 12);

    PlaceFileBox({"Frequency List File Load/Save",
                  {12, 94, 154, 51},
                  {27, 114, 50, 12},
                  {107, 113, 50, 12}});
}

void CFreqListDlg::ConnectActions() {
    FinishControls({maxPoints, maxPointsSpin, currentPoint, currentPointSpin});
    connect(pointValue, &QAbstractButton::clicked, this, &CFreqListDlg::OnPointValue);
    connect(sendButton, &QAbstractButton::clicked, this, &CFreqListDlg::OnSendFrequencyList);
}

ListPosition& CFreqListDlg::List() {
    return Settings().frequencyList;
}

void CFreqListDlg::ShowEntry(int n) {
    if (n >= 1 && n <= kListCapacity)
        pointValue->SetReal(Settings().frequencyList.values[static_cast<std::size_t>(n - 1)]);
}

CListPanelDlg::FileRead CFreqListDlg::ReadFile(const std::string& path) {
    const PointFileContents contents = ReadPointFile(path);
    if (contents.ok)
        contents.ApplyTo(Settings().frequencyList.values, Settings().frequencyList.length);
    return {contents.ok, contents.error, contents.moreThanCapacity};
}

ListFileWriteResult CFreqListDlg::WriteFile(const std::string& path) {
    return WritePointFile(path, Settings().frequencyList.values, Settings().frequencyList.length);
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
            const int n = Settings().frequencyList.current;
            if (n >= 1 && n <= kListCapacity)
                Settings().frequencyList.values[static_cast<std::size_t>(n - 1)] = value;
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
