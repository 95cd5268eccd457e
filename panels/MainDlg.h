// The Main panel: function, frequency mode, fixed frequency, amplitude and
// its unit, offset, ramp polarity, output state, output impedance, load
// compensation and filter, the start and abort buttons, and the strip that
// tells a live instrument (slot, resource, green lamp) from the emulation.
//
// Every action follows one pattern: send the change inside a guarded block,
// then read back whatever the change can affect, so the panel shows what the
// instrument reports.
#pragma once

#include <cstdint>

#include "controls/ToggleValueMap.h"
#include "framework/BottomRowDlg.h"
#include "settings/Codes.h"

class CBitmapStatic;
class CColorStatic;
class CLedIndicator;
class CToggleButton;
class CValueButton;
class QCheckBox;
class QComboBox;
class QLabel;

class CMainDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    CMainDlg(QWidget* frameArea, CPanel& owner);

    void RefreshAll() override;

    // Refresh steps.
    void UpdateFunction();
    void UpdateFrequencyMode();
    void UpdateVoltageUnit();
    void UpdateAmplitude();
    void UpdateOffset();
    void UpdateFixedFrequency();
    void UpdateLimits();
    void UpdatePolarity();
    void UpdateOutputImpedance();
    void UpdateOutputLoad();
    void UpdateFilter();

    // Operator actions.
    void OnFunction(int index);
    void OnFrequencyMode(int index);
    void OnVoltageUnit(int index);
    void OnFixedFrequency();
    void OnAmplitude();
    void OnOffset();
    void OnPolarity();
    void OnOutputImpedance();
    void OnApplyLoad(bool checked);
    void OnFilter(int index);

    // The frames, read-outs, pictures and lamp.
    CColorStatic* headerBox = nullptr;
    CBitmapStatic* productLogo = nullptr;
    CBitmapStatic* busLogo = nullptr;
    CColorStatic* bodyBox = nullptr;
    CColorStatic* slotStrip = nullptr;
    CColorStatic* slotNumber = nullptr;
    CColorStatic* resourceText = nullptr;
    CLedIndicator* lamp = nullptr;
    CColorStatic* settingsBox = nullptr;

    // The settings.
    QComboBox* function = nullptr;
    CToggleButton* outputImpedance = nullptr;
    QLabel* frequencyModeLabel = nullptr;
    QComboBox* frequencyMode = nullptr;
    QCheckBox* applyLoadBox = nullptr;
    QLabel* fixedFrequencyLabel = nullptr;
    CValueButton* fixedFrequency = nullptr;
    QLabel* fixedFrequencyUnit = nullptr;
    CValueButton* amplitudeButton = nullptr;
    QComboBox* voltageUnit = nullptr;
    QLabel* offsetLabel = nullptr;
    CValueButton* offsetButton = nullptr;
    QLabel* polarityLabel = nullptr;
    CToggleButton* polarityToggle = nullptr;
    QComboBox* filter = nullptr;

    ToggleValueMap polarityMap;
    ToggleValueMap impedanceMap;

    // The last values read or sent.
    FunctionCode functionCode = FunctionCode::Dc;
    Polarity polarity = Polarity::Normal;
    double amplitude = 0.0;
    double offset = 0.0;
    int16_t applyLoad = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The controls at their places, in dialog units.
    void PlaceControls();
    // The operator's actions: what each control's click or choice runs.
    void ConnectActions();
    // What re-reads each control, and the cached values behind it.
    void DeclareRefreshes();
    void ShowSlotStrip();
    void ShowFixedFrequency(bool shown);
};
