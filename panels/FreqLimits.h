// The Frequency panel's frequency limits, as plain functions: the reference
// frequency each oscillator source runs at, the highest output frequency a
// function reaches from a reference, the layout of the mode-dependent
// controls, and the clamping of a sweep frequency into the instrument's
// limits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/Codes.h"

// The fixed internal references: INT 1, INT 2 and CLK 10.
inline constexpr double kInternal1Reference = 40e6;
inline constexpr double kInternal2Reference = 42949672.96;
inline constexpr double kClk10Reference = 10e6;

// The external frequency the panel sends when an external source is chosen.
inline constexpr double kDefaultExternalReference = 42949672.0;

// EXTERNAL, ECL TRIG 0 and ECL TRIG 1 run on the external reference
// frequency, which the operator enters.
bool UsesExternalReference(ReferenceSource source);

// The frequency the source runs at: the fixed one of an internal source, or
// `external` for the others (and for a source that matched no keyword).
double ReferenceFrequency(ReferenceSource source, double external);

// Frequency range codes: "Low" 0, "High" 1.
inline constexpr int16_t kRangeHigh = 1;

// Where the highest output frequency comes from.
enum class OutputLimitKind {
    None,          // DC: no output frequency, so no limit
    Formula,       // a fixed fraction of the reference frequency
    InstrumentMax, // the instrument's own maximum, scaled to the reference
};

// Sine and ARB reach a quarter of the reference in either range; square,
// triangle and ramp reach their fraction of it only in the "High" range, and
// the "Low" range's limit is the instrument's own maximum.
OutputLimitKind OutputLimitKindFor(FunctionCode function, int16_t rangeCode);

// The fraction of the reference frequency the function reaches in the "High"
// range: 0.25 (sine, ARB), 0.0625 (square), 0.00125 (triangle, ramp); 0 for
// DC and an unknown function.
double ReferenceFraction(FunctionCode function);

// The instrument's maximum output frequency, asked while `referenceInUse`
// drove it, scaled to `newReference`. An unknown (not positive) reference in
// use leaves the maximum unscaled.
double ScaledInstrumentMax(double instrumentMax, double newReference, double referenceInUse);

// The values to send, in order, to bring `value` into [minimum, maximum]:
// the maximum when the value lies above it, then the minimum when the value
// lies below that. A limit that could not be read (nullopt) is not compared.
std::vector<double> ClampSteps(double value, std::optional<double> minimum,
                               std::optional<double> maximum);

// Which of the mode-dependent controls the panel shows. A control named here
// hides and shows together with its label.
struct FreqLayout {
    bool editMode = false;
    bool start = false;
    bool stop = false;
    bool center = false;
    bool span = false;
    bool fsk = false; // Frequency #1, Frequency #2 and FSK Key Src
    bool spacing = false;
    bool sweepTime = false;
    bool firstRowHz = false;  // right of Start or Frequency #1
    bool secondRowHz = false; // right of Stop or Frequency #2
    bool externalFrequency = false;
    bool frequencyRange = false;

    bool operator==(const FreqLayout&) const = default;
};

FreqLayout ComputeFreqLayout(FrequencyMode mode, SweepPairMode pairMode, FunctionCode function,
                             ReferenceSource source);
