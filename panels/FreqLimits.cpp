/*
 * Works out frequency limits and control visibility as plain calculations: each function depends
 * on its arguments and fixed constants alone and keeps no state, so no order of calls is needed.
 * OutputLimitKindFor picks the path a limit takes: ReferenceFraction times the reference frequency
 * for a formula, or ScaledInstrumentMax for the instrument's own figure. ClampSteps and
 * ComputeFreqLayout return what to send and what to show, and leave the doing to the caller.
 */
#include "panels/FreqLimits.h"

bool UsesExternalReference(ReferenceSource source) {
    return source == ReferenceSource::External || source == ReferenceSource::Eclt0 ||
           source == ReferenceSource::Eclt1;
}

double ReferenceFrequency(ReferenceSource source, double external) {
    switch (source) {
    case ReferenceSource::Internal1:
        return kInternal1Reference;
    case ReferenceSource::Internal2:
        return kInternal2Reference;
    case ReferenceSource::Clk10:
        return kClk10Reference;
    default:
        return external;
    }
}

OutputLimitKind OutputLimitKindFor(FunctionCode function, int16_t rangeCode) {
    switch (function) {
    case FunctionCode::Sine:
    case FunctionCode::User:
        return OutputLimitKind::Formula;
    case FunctionCode::Square:
    case FunctionCode::Triangle:
    case FunctionCode::Ramp:
        // The fraction holds for the "High" range only; taken for "Low" it
        // would give no frequency at all.
        return rangeCode == kRangeHigh ? OutputLimitKind::Formula : OutputLimitKind::InstrumentMax;
    // An unknown function lands here together with DC and so gets no limit.
    default:
        return OutputLimitKind::None;
    }
}

// At the 40 MHz of Internal1 these fractions give 10 MHz for sine, 2.5 MHz for square and 50 kHz
// for triangle and ramp.
double ReferenceFraction(FunctionCode function) {
    switch (function) {
    case FunctionCode::Sine:
    case FunctionCode::User:
        return 0.25;
    case FunctionCode::Square:
        return 0.0625;
    case FunctionCode::Triangle:
    case FunctionCode::Ramp:
        return 0.00125;
    default:
        return 0.0;
    }
}

double ScaledInstrumentMax(double instrumentMax, double newReference, double referenceInUse) {
    // The negated comparison also catches a NaN reference, which a test for <= 0 would let through
    // to the division.
    if (!(referenceInUse > 0.0))
        return instrumentMax;
    // A maximum of 1 MHz asked at a 40 MHz reference becomes 250 kHz for a new reference of 10
    // MHz.
    return instrumentMax * (newReference / referenceInUse);
}

std::vector<double> ClampSteps(double value, std::optional<double> minimum,
                               std::optional<double> maximum) {
    std::vector<double> steps;
    // Both tests look at the original value: 50 against [1, 40] gives just 40, and a value inside
    // the limits gives an empty list.
    if (maximum && value > *maximum)
        steps.push_back(*maximum);
    if (minimum && value < *minimum)
        steps.push_back(*minimum);
    return steps;
}

FreqLayout ComputeFreqLayout(FrequencyMode mode, SweepPairMode pairMode, FunctionCode function,
                             ReferenceSource source) {
    FreqLayout layout;
    switch (mode) {
    case FrequencyMode::Sweep:
        layout.editMode = true;
        layout.spacing = true;
        layout.sweepTime = true;
        switch (pairMode) {
        case SweepPairMode::StartStop:
            layout.start = layout.stop = true;
            break;
        case SweepPairMode::StartCenter:
            layout.start = layout.center = true;
            break;
        case SweepPairMode::StartSpan:
            layout.start = layout.span = true;
            break;
        case SweepPairMode::CenterSpan:
            layout.center = layout.span = true;
            break;
        case SweepPairMode::CenterStop:
            layout.center = layout.stop = true;
            break;
        case SweepPairMode::StopSpan:
            layout.stop = layout.span = true;
            break;
        // A pair that matches no case hides all four frequencies, while the edit mode, spacing and
        // sweep time stay shown.
        default:
            break;
        }
        break;
    case FrequencyMode::List:
        layout.sweepTime = true;
        break;
    case FrequencyMode::Fsk:
        layout.fsk = true;
        break;
    default: // Contin., Fixed, and a mode that matched no keyword
        break;
    }
    // Derived last, once the switch has settled the rows: CenterSpan shows neither unit, StartSpan
    // only the first.
    layout.firstRowHz = layout.start || layout.fsk;
    layout.secondRowHz = layout.stop || layout.fsk;
    layout.externalFrequency = UsesExternalReference(source);
    layout.frequencyRange = function != FunctionCode::Sine;
    return layout;
}
