// The one record of instrument settings that the panels share, and the three
// edit lists, each an EditList. Plain data: no operations, no derived state, no validation;
// each writer keeps its own ranges. It starts all zero and is not saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/Codes.h"

// Each list holds 100 entries numbered 1 to 100; entry n lives at index n - 1.
inline constexpr int kListCapacity = 100;

// Where a list panel stands in its list: how many entries are in use and
// which one it edits, counted from 1.
struct ListPosition {
    int16_t length = 0;
    int16_t current = 0;

    bool operator==(const ListPosition&) const = default;
};

// One edit list: its position and its values, entry n at index n - 1.
template <class Values> struct EditList : ListPosition {
    Values values{};

    bool operator==(const EditList&) const = default;
};

// The sequence's entries: each names a segment and how many times it plays.
struct SequenceValues {
    std::array<int16_t, kListCapacity> repeats{}; // repeat (dwell) counts
    std::array<std::string, kListCapacity> segments;

    bool operator==(const SequenceValues&) const = default;
};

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
    double amplitude = 0.0;                                    // in the unit of voltageUnit
    EditList<std::array<double, kListCapacity>> segmentList;   // volts
    EditList<std::array<double, kListCapacity>> frequencyList; // Hz
    EditList<SequenceValues> sequenceList;
    std::string segmentName;
    std::string sequenceName;     // also the user function INIT:IMMediate selects
    int16_t companionPresent = 0; // 1 when the kvx7721 answered at start-up

    bool operator==(const InstrumentSettings&) const = default;
};
