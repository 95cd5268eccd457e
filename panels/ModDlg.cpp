#include "panels/ModDlg.h"

#include <QComboBox>
#include <QLabel>

#include "controls/ColorStatic.h"
#include "controls/ComboItems.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/AppState.h"
#include "controls/ComboChoice.h"
#include "framework/PanelLayout.h"
#include "framework/PanelOps.h"

namespace {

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

CModDlg::CModDlg(QWidget* frameArea, CPanel& ownerPanel) : CBottomRowDlg(frameArea, ownerPanel) {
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
    deviationButton->SetSetting(tr("Deviation"));
    unitsLabel = PanelLabel(d, "Deviation Units:", Qt::AlignRight, 31, 102, 64, 7);
    unitsToggle =
        PlaceControl(d, new CToggleButton(tr("Degrees"), tr("Radians"), this), 101, 98, 59, 14);
    stateToggle->SetValueMap(&stateMap);
    unitsToggle->SetValueMap(&unitsMap);

    BuildBottomRow(kModulationBottomRow);

    connect(stateToggle, &QAbstractButton::clicked, this, &CModDlg::OnModulationState);
    ConnectChoice(source, this, &CModDlg::OnModulationSource);
    connect(deviationButton, &QAbstractButton::clicked, this, &CModDlg::OnDeviation);
    connect(unitsToggle, &QAbstractButton::clicked, this, &CModDlg::OnDeviationUnits);

    // What re-reads each control, and the cached values behind it.
    InstrumentSettings& settings = Settings();
    Refreshes(stateToggle, {&CModDlg::UpdateModulationState}, {settings.pmState});
    Refreshes(source, {&CModDlg::UpdateModulationSource}, {settings.pmSource});
    Refreshes(deviationButton, {&CModDlg::UpdateDeviation}, {settings.pmDeviation});
    Refreshes(unitsToggle, {&CModDlg::UpdateDeviationUnits}, {settings.pmUnits});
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
    // UpdateDeviation chooses its range by the unit held before the unit is
    // read; the output state comes last.
    Act({&CModDlg::UpdateModulationState, &CModDlg::UpdateModulationSource,
         &CModDlg::UpdateDeviation, &CModDlg::UpdateDeviationUnits, &CModDlg::UpdateOutputState},
        {}, [] {});
}

// Each refresh step asks inside its own guarded block and then shows the
// setting's value held before the query when the query failed.

void CModDlg::UpdateModulationState() {
    Guarded([this] { Instr().GetPhaseModulationState(&Settings().pmState); });
    ShowToggleValue(*stateToggle, CodeNumber(Settings().pmState));
    ShowModulationControls(Settings().pmState == OnOff::On);
}

void CModDlg::UpdateModulationSource() {
    Guarded([this] { Instr().GetPhaseModulationSource(&Settings().pmSource); });
    SelectComboCode(source, Settings().pmSource);
}

void CModDlg::UpdateDeviation() {
    SetDeviationRange(DeviationRange::Showing);
    Guarded([this] { Instr().GetPhaseModulationDeviation(&Settings().pmDeviation); });
    deviationButton->SetReal(Settings().pmDeviation);
}

void CModDlg::UpdateDeviationUnits() {
    Guarded([this] { Instr().GetPhaseModulationUnits(&Settings().pmUnits); });
    ShowToggleValue(*unitsToggle, CodeNumber(Settings().pmUnits));
}

// ---- Operator actions ----------------------------------------------------
//
// Each action names its read-backs and the controls it changes (see
// CPanelDlg::Act); its body is the list of steps to send.

void CModDlg::OnModulationState() {
    // Nothing is read back.
    Act({}, {stateToggle}, [this] {
        Guarded([this] {
            if (!stateToggle->hasFocus())
                return;
            Settings().pmState = CodeFromNumber<OnOff>(stateToggle->StateValue());
            Instr().SetPhaseModulationState(Settings().pmState, kFlag);
            ShowModulationControls(Settings().pmState == OnOff::On);
        });
    });
}

void CModDlg::OnModulationSource(int index) {
    Act({&CModDlg::UpdateModulationSource}, {source}, [this, index] {
        Guarded([this, index] {
            PmSource code = PmSource::DigitalPort;
            if (!ComboItemCode(source, index, &code))
                return;
            Settings().pmSource = code;
            Instr().SetPhaseModulationSource(code, kFlag);
        });
    });
}

void CModDlg::OnDeviation() {
    // The deviation is not read back: the button keeps the value as entered.
    // A running signal stays stopped until INIT:IMMediate.
    Act({&CModDlg::UpdateDeviationUnits}, {deviationButton}, [this] {
        AbortIfRunning(App());
        SetDeviationRange(DeviationRange::Entering);
        deviationButton->SetSetting(tr("Deviation"), unitsToggle->Caption());
        Guarded([this] {
            double value = 0.0;
            if (!deviationButton->EditReal(value))
                return;
            Settings().pmDeviation = value;
            Instr().SetPhaseModulationDeviation(value, kFlag);
        });
    });
}

void CModDlg::OnDeviationUnits() {
    Act({&CModDlg::UpdateDeviation}, {unitsToggle}, [this] {
        Guarded([this] {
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
    });
}
