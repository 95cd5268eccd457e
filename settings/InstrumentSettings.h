// The one record of instrument settings that the panels share, and the three
// edit lists. Plain data: no operations, no derived state, no validation;
// each writer keeps its own ranges. It starts all zero and is not saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/Codes.h"

// Each list holds 100 entries numbered 1 to 100; entry n lives at index n - 1.
inline constexpr int kListCapacity = 100;

struct InstrumentSettings {
    FunctionCode functionCode = FunctionCode::Dc;
    double pmDeviation = 0.0; // in the unit of pmUnits
    PmUnits pmUnits = PmUnits::Degrees;
    double fixedFrequency = 0.0; // Hz
    FrequencyMode frequencyMode = FrequencyMode::Cw;
    ReferenceSource referenceSource = ReferenceSource::Internal1;
    VoltageUnit voltageUnit = VoltageUnit::Dbm;
    OnOff outputState = OnOff::Off;
    OutputImpedance outputImpedance = OutputImpedance::Ohms50;
    OnOff pmState = OnOff::Off;
    PmSource pmSource = PmSource::DigitalPort;
    int16_t restartPending = 0; // 1 when AbortIfRunning stopped a running signal
    OutputFilter outputFilter = OutputFilter::Off;
    FskSource fskSource = FskSource::External;
    SweepPairMode sweepPairMode = SweepPairMode::StartStop;
    double fskFrequency1 = 0.0; // Hz
    double fskFrequency2 = 0.0; // Hz
    // True once the two FSK frequencies above were set by the operator or read
    // from the instrument in this session; until then they are no one's values
    // and must not be sent.
    bool fskFrequenciesKnown = false;
    double amplitude = 0.0;                                  // in the unit of voltageUnit
    std::array<double, kListCapacity> segmentVoltages{};     // volts
    std::array<double, kListCapacity> frequencyListPoints{}; // Hz
    std::array<int16_t, kListCapacity> sequenceRepeats{};    // repeat (dwell) counts
    std::array<std::string, kListCapacity> sequenceSegments; // segment names
    int16_t segmentLength = 0;
    int16_t segmentCurrent = 0; // counted from 1
    std::string segmentName;
    int16_t sequenceLength = 0;
    int16_t sequenceCurrent = 0; // counted from 1
    std::string sequenceName;    // also the user function INIT:IMMediate selects
    int16_t frequencyListLength = 0;
    int16_t frequencyListCurrent = 0; // counted from 1
    int16_t companionPresent = 0;     // 1 when the kvx7721 answered at start-up

    bool operator==(const InstrumentSettings&) const = default;
};
