// The kvx7721 panel: the companion amplifier's input impedances and
// attenuations, output 2's impedance, attenuation, offset and state, the
// impedances of outputs 3 and 4, and the bottom row. The panel keeps no copy
// of the module's settings: every refresh asks the instrument again.
#pragma once

#include <cstdint>
#include <optional>

#include "controls/ToggleValueMap.h"
#include "framework/BottomRowDlg.h"

class CColorStatic;
class CInstrument;
class CToggleButton;
class CValueButton;
class QComboBox;
class QGroupBox;

class COutpAmpDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    COutpAmpDlg(QWidget* frameArea, CPanel& owner);

    void RefreshAll() override;

    // Refresh steps.
    void UpdateInput1Impedance();
    void UpdateInput2Impedance();
    void UpdateOutput2Impedance();
    void UpdateOutput3Impedance();
    void UpdateOutput4Impedance();
    void UpdateInput1Attenuation();
    void UpdateInput2Attenuation();
    void UpdateOutput2Attenuation();
    void UpdateSecondaryOffset();
    void UpdateOutput2State();

    // Operator actions.
    void OnInput1Impedance(int index);
    void OnInput2Impedance(int index);
    void OnOutput2Impedance(int index);
    void OnOutput3Impedance(int index);
    void OnOutput4Impedance(int index);
    void OnInput1Attenuation();
    void OnInput2Attenuation();
    void OnSecondaryOffset();
    void OnOutput2Attenuation();
    void OnOutput2State();

    static constexpr int kAttenuationMax = 31;
    // The offset's lower end is a little above -10 V, as the module takes it.
    static constexpr double kOffsetMin = -9.999696;
    static constexpr double kOffsetMax = 10.0;

    CColorStatic* titleBar = nullptr;
    CColorStatic* bodyBox = nullptr;
    QGroupBox* inputsBox = nullptr;
    QComboBox* input1Impedance = nullptr;
    CValueButton* input1Attenuation = nullptr;
    QComboBox* input2Impedance = nullptr;
    CValueButton* input2Attenuation = nullptr;
    QGroupBox* outputsBox = nullptr;
    QGroupBox* output2Box = nullptr;
    QComboBox* output2Impedance = nullptr;
    CToggleButton* output2Attenuation = nullptr;
    CValueButton* offsetButton = nullptr;
    CToggleButton* output2State = nullptr;
    QComboBox* output3Impedance = nullptr;
    QComboBox* output4Impedance = nullptr;

    ToggleValueMap attenuationMap;
    ToggleValueMap stateMap;

protected:
private:
    // The controls at their places, in dialog units.
    void PlaceControls();
    // The operator's actions: what each control's click or choice runs.
    void ConnectActions();
    // What re-reads each control, and the cached values behind it.
    void DeclareRefreshes();
    template <class Code> void ShowImpedance(QComboBox* combo, void (CInstrument::*query)(Code*));
    template <class Code>
    void ImpedanceAction(QComboBox* combo, int index, void (CInstrument::*send)(Code, int32_t),
                         std::optional<Step> readBack);
    void EditAttenuation(CValueButton* button, void (CInstrument::*send)(int16_t, int32_t),
                         Step readBack);
};
