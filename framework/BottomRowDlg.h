// Base of the panel dialogs that carry the row along their bottom edge:
// "INIT:IMMediate", the generator's Output toggle and "Abort" (every panel
// but Status). Each panel puts the row at its own places and says how its
// INIT:IMMediate and Output differ:
//
//     BuildBottomRow(kModulationBottomRow);                      // as Main
//     BuildBottomRow(kFrequencyBottomRow, {.initiateSendsFsk = false});
//     BuildBottomRow(kCompanionBottomRow, {.outputRestarts = true});
//
// BuildBottomRow creates the three controls (on top of whatever the dialog
// made before), connects them and declares what re-reads the toggle. The
// panel's RefreshAll lists UpdateOutputState where its refresh reads the
// output state; RestartSignal is a step for an action's read-backs.
#pragma once

#include "controls/ToggleValueMap.h"
#include "framework/PanelDlg.h"
#include "settings/Codes.h"

class CToggleButton;
class QPushButton;

// The row's three places, in dialog units.
struct BottomRowPlaces {
    struct Place {
        int x, y, width, height;
    };
    Place initiate, output, abort;
};

inline constexpr BottomRowPlaces kMainBottomRow{
    {12, 157, 56, 14}, {70, 157, 47, 14}, {120, 157, 50, 14}};
inline constexpr BottomRowPlaces kFrequencyBottomRow{
    {8, 161, 61, 14}, {76, 161, 47, 14}, {129, 161, 43, 14}};
inline constexpr BottomRowPlaces kModulationBottomRow{
    {9, 159, 56, 14}, {73, 159, 47, 14}, {126, 159, 46, 14}};
inline constexpr BottomRowPlaces kCompanionBottomRow{
    {9, 159, 56, 14}, {73, 159, 47, 14}, {128, 159, 43, 14}};

struct BottomRowOptions {
    // INIT:IMMediate in FSK mode first sends the FSK frequencies (when they
    // are known); the Frequency panel's sends none.
    bool initiateSendsFsk = true;
    // After the Output toggle, a signal that an earlier action stopped is
    // started again (the kvx7721 panel).
    bool outputRestarts = false;
};

class CBottomRowDlg : public CPanelDlg {
    Q_OBJECT
public:
    using CPanelDlg::CPanelDlg;

    // The refresh step of the Output toggle.
    void UpdateOutputState();
    // AbortIfRunning for an action that ends with RestartSignal. When the
    // running check itself fails nothing is known to have been stopped, so
    // the action starts nothing again (an earlier action's pending restart
    // is dropped rather than acted on blindly).
    void StopSignal();
    // RestartIfAborted as a step: starts the signal again when an
    // AbortIfRunning of this or an earlier action stopped it.
    void RestartSignal();

    // Operator actions.
    void OnInitiate();
    void OnOutput();
    void OnAbort();

    QPushButton* initiateButton = nullptr;
    CToggleButton* outputToggle = nullptr;
    QPushButton* abortButton = nullptr;
    ToggleValueMap outputMap;
    // The output state last read or sent.
    OnOff outputState = OnOff::Off;

protected:
    void BuildBottomRow(const BottomRowPlaces& places, BottomRowOptions options = {});

private:
    BottomRowOptions rowOptions;
};
