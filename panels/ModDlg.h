// The Modulation panel: phase modulation on or off, its source, the peak
// deviation and the deviation's unit, with the bottom row. The source,
// deviation and unit controls are shown only while modulation is enabled.
#pragma once

#include "controls/ToggleValueMap.h"
#include "framework/BottomRowDlg.h"
#include "settings/Codes.h"

class CColorStatic;
class CToggleButton;
class CValueButton;
class QComboBox;
class QLabel;

class CModDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    CModDlg(QWidget* frameArea, CPanel& owner);

    void RefreshAll() override;

    // Refresh steps.
    void UpdateModulationState();
    void UpdateModulationSource();
    void UpdateDeviation();
    void UpdateDeviationUnits();

    // Operator actions.
    void OnModulationState();
    void OnModulationSource(int index);
    void OnDeviation();
    void OnDeviationUnits();

    // The deviation ranges: a value read back is shown within the first, an
    // entered one is clamped into the second.
    enum class DeviationRange { Showing, Entering };
    void SetDeviationRange(DeviationRange range);

    CColorStatic* titleBar = nullptr;
    CColorStatic* bodyBox = nullptr;
    QLabel* stateLabel = nullptr;
    CToggleButton* stateToggle = nullptr;
    QLabel* sourceLabel = nullptr;
    QComboBox* source = nullptr;
    QLabel* deviationLabel = nullptr;
    CValueButton* deviationButton = nullptr;
    QLabel* unitsLabel = nullptr;
    CToggleButton* unitsToggle = nullptr;

    ToggleValueMap stateMap;
    ToggleValueMap unitsMap;

protected:
private:
    void BuildControls();
    // The six controls that exist only while modulation is enabled.
    void ShowModulationControls(bool shown);
};
