// The row along the bottom edge of every instrument panel but Status:
// "INIT:IMMediate", the generator's Output toggle and "Abort". Each panel
// puts it at its own places and says how its INIT and Output differ.
#pragma once

#include <QObject>

#include "controls/ToggleValueMap.h"
#include "settings/Codes.h"

class CPanelDlg;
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
    // INIT:IMMediate in FSK mode sends the FSK frequencies first (all but the
    // Frequency panel, which sets them itself).
    bool initiateSendsFsk = true;
    // The Output toggle starts a signal that an earlier action stopped (the
    // kvx7721 panel).
    bool outputRestarts = false;
};

class CBottomRow : public QObject {
    Q_OBJECT
public:
    // Creates the three controls on `dialog` at `places`, on top of whatever
    // the dialog made before, and connects them.
    CBottomRow(CPanelDlg& dialog, const BottomRowPlaces& places, BottomRowOptions options = {});

    // The refresh step of the Output toggle: reads the output state.
    void UpdateOutputState();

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

private:
    CPanelDlg& dialog;
    const BottomRowOptions options;
};
