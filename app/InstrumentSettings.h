// The one record of instrument settings that the panels share, and the three
// edit lists. Plain data: no operations, no derived state, no validation;
// each writer keeps its own ranges. It starts all zero and is not saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Each list holds 100 entries numbered 1 to 100; entry n lives at index n - 1.
inline constexpr int kListCapacity = 100;

struct InstrumentSettings {
    int16_t functionCode = 0;      // 0 DC, 1 SIN, 2 SQU, 3 TRI, 4 RAMP, 5 USER
    double pmDeviation = 0.0;      // in the unit of pmUnits
    int16_t pmUnits = 0;           // 0 DEG, 1 RAD
    double fixedFrequency = 0.0;   // Hz
    int16_t frequencyMode = 0;     // 0 CW, 1 FIX, 2 SWE, 3 LIST, 4 FSK
    int16_t referenceSource = 0;   // 0 INT1, 1 INT2, 2 EXT, 3 CLK10, 4 ECLT0, 5 ECLT1
    int16_t voltageUnit = 0;       // 0 DBM, 1 V, 2 VPK, 3 VPP, 4 VRMS, 5 W
    int16_t outputState = 0;       // 0 off, 1 on
    int16_t outputImpedance = 0;   // 0 = 50 ohms, 1 = 75 ohms
    int16_t pmState = 0;           // 0 OFF, 1 ON
    int16_t pmSource = 0;          // 0 DPOR, 1 INT, 2 VXI, 3 LBUS
    int16_t restartPending = 0;    // 1 when AbortIfRunning stopped a running signal
    int16_t outputFilter = 0;      // 0 off, 1 on at 0.25 MHz, 2 on at 10 MHz
    int16_t fskSource = 0;         // 0 EXT, 1..8 TTLT0..TTLT7
    int16_t sweepPairMode = 0;     // 0 start/stop, 1 start/center, 2 start/span,
                                   // 3 center/span, 4 center/stop, 5 stop/span
    double fskFrequency1 = 0.0;    // Hz
    double fskFrequency2 = 0.0;    // Hz
    double amplitude = 0.0;        // in the unit of voltageUnit
    std::array<double, kListCapacity> segmentVoltages{};      // volts
    std::array<double, kListCapacity> frequencyListPoints{};  // Hz
    std::array<int16_t, kListCapacity> sequenceRepeats{};     // repeat (dwell) counts
    std::array<std::string, kListCapacity> sequenceSegments;  // segment names
    int16_t segmentLength = 0;
    int16_t segmentCurrent = 0;    // counted from 1
    std::string segmentName;
    int16_t sequenceLength = 0;
    int16_t sequenceCurrent = 0;   // counted from 1
    std::string sequenceName;      // also the user function INIT:IMMediate selects
    int16_t frequencyListLength = 0;
    int16_t frequencyListCurrent = 0;  // counted from 1
    int16_t companionPresent = 0;  // 1 when the kvx7721 answered at start-up

    bool operator==(const InstrumentSettings&) const = default;
};
