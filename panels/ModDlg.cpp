#include "panels/ModDlg.h"

#include <QComboBox>
#include <QLabel>

#include "controls/ColorStatic.h"
#include "controls/ComboItems.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "instrument/ReportInstrumentError.h"
#include "panels/BottomRow.h"
#include "panels/PanelLayout.h"
#include "panels/PanelOps.h"

namespace {

constexpr int32_t kFlag = 1;

struct Range {
    double minimum, maximum;
};

// Degrees show a full turn either way but take half a turn; the radian
// minimum is -3.14149, not -pi, as the instrument's panel always had it.
Range DeviationRangeOf(PmUnits units, CModDlg::DeviationRange use) {
    if (units == PmUnits::Radians)
        return {-3.14149, 3.14159};
    return use == CModDlg::DeviationRange::Showing ? Range{-360, 360} : Range{-180, 180};
}

} // namespace

CInstrument& CModDlg::Instr() const {
    return *App().instrument;
}

InstrumentSettings& CModDlg::Settings() const {
    return App().settings;
}

CModDlg::CModDlg(QWidget* frameArea, CPanel& ownerPanel) : CPanelDlg(frameArea, ownerPanel) {
    BuildControls();
    show();
    RefreshAll();
}

void CModDlg::BuildControls() {
    CPanelDlg& d = *this;
    titleBar = PanelTitleBar(d, tr("Modulation Panel"), 8, 4, 164, 14);
    bodyBox = PanelRaisedBox(d, 8, 20, 164, 133);

    stateLabel = PanelLabel(d, "Modulation State:", Qt::AlignRight, 26, 38, 68, 9);
    stateToggle =
        PlaceControl(d, new CToggleButton(tr("Disabled"), tr("Enabled"), this), 101, 35, 58, 14);
    sourceLabel = PanelLabel(d, "Modulation Source:", Qt::AlignLeft, 31, 60, 64, 8);
    source = PanelDropDown(d, 101, 57, 59, 63);
    AddComboItems(source, {"Digital Port", "Internal", "VXI Data Bus", "VXI Local Bus"});
    deviationLabel = PanelLabel(d, "Deviation:", Qt::AlignRight, 54, 82, 40, 8);
    deviationButton = PlaceControl(d, CValueButton::CreateSunken(this), 101, 78, 59, 14);
    unitsLabel = PanelLabel(d, "Deviation Units:", Qt::AlignRight, 31, 102, 64, 7);
    unitsToggle =
        PlaceControl(d, new CToggleButton(tr("Degrees"), tr("Radians"), this), 101, 98, 59, 14);
    stateToggle->SetValueMap(&stateMap);
    unitsToggle->SetValueMap(&unitsMap);

    bottomRow = new CBottomRow(d, kModulationBottomRow);

    connect(stateToggle, &QAbstractButton::clicked, this, &CModDlg::OnModulationState);
    connect(source, &QComboBox::activated, this, &CModDlg::OnModulationSource);
    connect(deviationButton, &QAbstractButton::clicked, this, &CModDlg::OnDeviation);
    connect(unitsToggle, &QAbstractButton::clicked, this, &CModDlg::OnDeviationUnits);
}

void CModDlg::paintEvent(QPaintEvent* /*event*/) {
    PaintPanelBackground(*this);
}

void CModDlg::ShowModulationControls(bool shown) {
    SetShown({deviationButton, unitsToggle, unitsLabel, deviationLabel, sourceLabel, source},
             shown);
}

void CModDlg::SetDeviationRange(DeviationRange use) {
    const Range r = DeviationRangeOf(Settings().pmUnits, use);
    deviationButton->SetRealRange(r.minimum, r.maximum);
}

// ---- Refresh -------------------------------------------------------------

void CModDlg::RefreshAll() {
    OperatorAction([this] {
        UpdateModulationState();
        UpdateModulationSource();
        // Chooses its range by the unit held before the unit is read.
        UpdateDeviation();
        UpdateDeviationUnits();
        bottomRow->UpdateOutputState();
    });
}

// Each refresh step asks inside its own guarded block and then shows the
// setting's value held before the query when the query failed.

void CModDlg::UpdateModulationState() {
    Guarded(Instr(), [this] { Instr().GetPhaseModulationState(&Settings().pmState); });
    ShowToggleValue(*stateToggle, CodeNumber(Settings().pmState));
    ShowModulationControls(Settings().pmState == OnOff::On);
}

void CModDlg::UpdateModulationSource() {
    Guarded(Instr(), [this] { Instr().GetPhaseModulationSource(&Settings().pmSource); });
    SelectComboCode(source, Settings().pmSource);
}

void CModDlg::UpdateDeviation() {
    SetDeviationRange(DeviationRange::Showing);
    Guarded(Instr(), [this] { Instr().GetPhaseModulationDeviation(&Settings().pmDeviation); });
    deviationButton->SetReal(Settings().pmDeviation);
}

void CModDlg::UpdateDeviationUnits() {
    Guarded(Instr(), [this] { Instr().GetPhaseModulationUnits(&Settings().pmUnits); });
    ShowToggleValue(*unitsToggle, CodeNumber(Settings().pmUnits));
}

// ---- Operator actions ----------------------------------------------------

void CModDlg::OnModulationState() {
    OperatorAction([this] {
        Guarded(Instr(), [this] {
            if (!stateToggle->hasFocus())
                return;
            Settings().pmState = CodeFromNumber<OnOff>(stateToggle->StateValue());
            Instr().SetPhaseModulationState(Settings().pmState, kFlag);
            ShowModulationControls(Settings().pmState == OnOff::On);
        });
    });
}

void CModDlg::OnModulationSource(int index) {
    OperatorAction([this, index] {
        Guarded(Instr(), [this, index] {
            PmSource code = PmSource::DigitalPort;
            if (!ComboItemCode(source, index, &code))
                return;
            Settings().pmSource = code;
            Instr().SetPhaseModulationSource(code, kFlag);
        });
        UpdateModulationSource();
    });
}

void CModDlg::OnDeviation() {
    OperatorAction([this] {
        AbortIfRunning(App());
        SetDeviationRange(DeviationRange::Entering);
        Guarded(Instr(), [this] {
            double value = 0.0;
            if (!deviationButton->EditReal(value))
                return;
            Instr().SetPhaseModulationDeviation(value, kFlag);
        });
        // The button keeps the value as entered; a running signal stays
        // stopped until INIT:IMMediate.
        UpdateDeviationUnits();
    });
}

void CModDlg::OnDeviationUnits() {
    OperatorAction([this] {
        Guarded(Instr(), [this] {
            if (!unitsToggle->hasFocus())
                return;
            Settings().pmUnits = CodeFromNumber<PmUnits>(unitsToggle->StateValue());
            AbortIfRunning(App());
            Instr().SetPhaseModulationUnits(Settings().pmUnits, kFlag);
            // The instrument converts the deviation; the panel shows what it
            // reports in the new unit.
            UpdateDeviation();
            RestartIfAborted(App());
        });
        UpdateDeviation();
    });
}
