// The Frequency panel: what the frequency mode chosen on the Main panel
// needs. For a sweep two of the four coupled sweep frequencies (the Freq
// Edit Mode picks which), the sweep time and spacing; for a list the sweep
// time; for FSK the two frequencies and the key source; in every mode the
// frequency range, the reference oscillator and, for an external reference,
// its frequency. The function and the frequency mode come from the settings
// record, where the Main panel keeps them; this panel never asks for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "controls/ToggleValueMap.h"
#include "framework/BottomRowDlg.h"
#include "settings/Codes.h"

class CColorStatic;
class CInstrument;
class CToggleButton;
class CValueButton;
class QComboBox;
class QLabel;

class CFreqDlg : public CBottomRowDlg {
    Q_OBJECT
public:
    CFreqDlg(QWidget* frameArea, CPanel& owner);

    void RefreshAll() override;

    // Refresh steps.
    void UpdateStart();
    void UpdateStop();
    void UpdateCenter();
    void UpdateSpan();
    void UpdateFrequencyRange();
    void UpdateExternalFrequency();
    void UpdateSourceAndLimits();
    void UpdateFskSource();
    void UpdateLimits();
    void UpdateSweepTime();
    void UpdateSpacing();
    void UpdateFskFrequencies();
    void ApplyLayout();

    // Operator actions (the bottom row's are the base class's).
    void OnStart();
    void OnStop();
    void OnCenter();
    void OnSpan();
    void OnFrequencyRange();
    void OnSpacing();
    void OnExternalFrequency();
    void OnFskFrequency1();
    void OnFskFrequency2();
    void OnSweepTime();
    void OnEditMode(int index);
    void OnSource(int index);
    void OnFskSource(int index);

    // The frames.
    CColorStatic* titleBox = nullptr;
    CColorStatic* bodyBox = nullptr;

    // The controls, each with its label. Several share a place; the layout
    // never shows two of them at once.
    QLabel* editModeLabel = nullptr;
    QComboBox* editMode = nullptr;
    QLabel* startLabel = nullptr;
    CValueButton* startButton = nullptr;
    QLabel* fsk1Label = nullptr;
    CValueButton* fsk1Button = nullptr;
    QLabel* firstRowHz = nullptr;
    QLabel* stopLabel = nullptr;
    CValueButton* stopButton = nullptr;
    QLabel* fsk2Label = nullptr;
    CValueButton* fsk2Button = nullptr;
    QLabel* secondRowHz = nullptr;
    CToggleButton* spacingToggle = nullptr;
    QLabel* centerLabel = nullptr;
    CValueButton* centerButton = nullptr;
    QLabel* centerHz = nullptr;
    QLabel* spanLabel = nullptr;
    CValueButton* spanButton = nullptr;
    QLabel* spanHz = nullptr;
    QLabel* rangeLabel = nullptr;
    CToggleButton* rangeToggle = nullptr;
    QLabel* sourceLabel = nullptr;
    QComboBox* source = nullptr;
    QLabel* externalLabel = nullptr;
    CValueButton* externalButton = nullptr;
    QLabel* fskSourceLabel = nullptr;
    QComboBox* fskSource = nullptr;
    QLabel* sweepTimeLabel = nullptr;
    CValueButton* sweepTimeButton = nullptr;

    ToggleValueMap rangeMap;
    ToggleValueMap spacingMap;

    // The panel's own copies of what it read or sent.
    double start = 0.0;
    double stop = 0.0;
    double center = 0.0;
    double span = 0.0;
    double fskFrequency1 = 0.0;
    double fskFrequency2 = 0.0;
    // The external reference; an external source starts at the frequency
    // the panel would send for it.
    double externalFrequency = 0.0;
    // The reference that bounds the FSK frequencies: the fixed one of an
    // internal source, the last External Freq entry for an external one.
    double fskReference = 0.0;
    bool externalEntered = false;
    int16_t rangeCode = 0;
    SweepSpacing spacing = SweepSpacing::Log;
    FskSource fskSourceCode = FskSource::External;

protected:
private:
    // One of the four coupled sweep frequencies: its controls, the panel's
    // copy and the operations that read, set and bound it.
    struct SweepFrequency {
        CValueButton* button;
        QLabel* label;
        double* value;
        void (CInstrument::*get)(double*);
        void (CInstrument::*set)(double, SweepPairMode, int32_t);
        void (CInstrument::*limits)(double*, double*);
    };
    enum Sweep { kStart, kStop, kCenter, kSpan };

    // The controls at their places, in dialog units.
    void PlaceControls();
    // The operator's actions: what each control's click or choice runs.
    void ConnectActions();
    // What re-reads each control, and the cached values behind it.
    void DeclareRefreshes();
    void ShowLayout();
    void ShowExternalFrequency(bool shown);
    // Steps 1 and 2 of UpdateSourceAndLimits: the source and, for an
    // external one, its frequency.
    void UpdateSource();
    void StopIfRunning();
    void RestartIfStopped();
    void LowerStopToLimit(std::optional<double> limit);
    // Asks for both FSK frequencies and takes them (no guarded block).
    void ReadFskFrequencies();
    void UpdateSweepFrequency(SweepFrequency& q);
    void UpdateSweepPair();
    void EditSweepFrequency(SweepFrequency& q);
    void EditFskFrequency(CValueButton* button, double& panelCopy, double& settingsCopy);
    // The highest output frequency the function reaches from `newReference`,
    // or nothing for DC. Square, triangle and ramp in the "Low" range take
    // the instrument's maximum, which it gives for `referenceInUse`.
    std::optional<double> OutputLimit(double newReference, double referenceInUse);
    bool InMode(FrequencyMode mode) const;

    std::array<SweepFrequency, 4> sweep{};
    bool restartAllowed = false;
};
