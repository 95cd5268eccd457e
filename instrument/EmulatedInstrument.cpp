/*
 * Answers instrument calls from memory: a setter stores its value in the settings `s` and the
 * matching getter returns it, without range check or conversion. The sweep setters also run
 * CoupleSweep, which brings start, stop, center and span into agreement. Setters that take a text
 * store nothing and only hand it to CheckCommandText, and the limit queries answer constants
 * whatever the settings are. The setters' last int32_t is ignored throughout. Getters write
 * through their pointers untested, so callers must pass valid ones.
 */
#include "instrument/EmulatedInstrument.h"

#include "instrument/CommandText.h"

// Goes through Reset, so a new object and a reset one start from the same settings.
CEmulatedInstrument::CEmulatedInstrument() {
    Reset();
}

void CEmulatedInstrument::Reset() {
    // Replaces the whole structure at once, so a field added to Settings is reset without a change
    // here.
    s = Settings();
}

// The emulation never runs a signal, so nothing is ever pending.
void CEmulatedInstrument::QueryOperationComplete(int16_t* complete) {
    *complete = 0;
}
// Zero has no bit set, so a caller that tests any bit of the status byte finds it clear.
void CEmulatedInstrument::ReadStatusByte(int16_t* statusByte) {
    *statusByte = 0;
}
// Answers 0 whatever was set before, so a loop that waits for this to clear ends at its first
// query.
void CEmulatedInstrument::QueryOperationCondition(int16_t* running) {
    *running = 0;
}

// The continuous-wave frequency is kept apart: GetFrequency still answers the
// last SetFrequency.
void CEmulatedInstrument::SetFrequencyCw(double value, int32_t) {
    // After SetFrequency(1000) and SetFrequencyCw(50), GetFrequency still answers 1000.
    s.frequencyCw = value;
}

// The name is checked but not kept, so no setting changes. Null is checked as an empty text; the
// text setters below do the same.
void CEmulatedInstrument::SetUserFunction(const char* name, int32_t) {
    CheckCommandText(*this, name ? name : "");
}
void CEmulatedInstrument::SelectSequence(const char* name, int32_t) {
    CheckCommandText(*this, name ? name : "");
}
void CEmulatedInstrument::SelectSegment(const char* name, int32_t) {
    CheckCommandText(*this, name ? name : "");
}
// The list is handed over as one text; its entries are neither split nor counted here.
void CEmulatedInstrument::SetSequenceDwellCounts(const char* list, int32_t) {
    CheckCommandText(*this, list ? list : "");
}
void CEmulatedInstrument::SetSequenceSegments(const char* list, int32_t) {
    CheckCommandText(*this, list ? list : "");
}
void CEmulatedInstrument::SetFrequencyListPoints(const char* list, int32_t) {
    CheckCommandText(*this, list ? list : "");
}
void CEmulatedInstrument::SetFrequencyListFormat(const char* format, int32_t) {
    CheckCommandText(*this, format ? format : "");
}
// The voltages in the list are not compared with kVoltageMin and kVoltageMax here.
void CEmulatedInstrument::SetSegmentVoltages(const char* list, int32_t) {
    CheckCommandText(*this, list ? list : "");
}

// Choosing a function touches no other setting: frequency, voltage and the modulation states stay
// as they were.
void CEmulatedInstrument::SetFunction(FunctionCode value, int32_t) {
    s.functionCode = value;
}
void CEmulatedInstrument::GetFunction(FunctionCode* value) {
    *value = s.functionCode;
}

// The sweep values and the fixed frequency are separate fields, so both survive a change of mode.
void CEmulatedInstrument::SetFrequencyMode(FrequencyMode value, int32_t) {
    s.frequencyMode = value;
}
void CEmulatedInstrument::GetFrequencyMode(FrequencyMode* value) {
    *value = s.frequencyMode;
}

// A value outside kFrequencyMin to kFrequencyMax is stored and answered as it came; callers that
// care have to ask for the limits themselves.
void CEmulatedInstrument::SetFrequency(double value, int32_t) {
    s.frequency = value;
}
void CEmulatedInstrument::GetFrequency(double* value) {
    *value = s.frequency;
}

// Covers this output only; the state of output 2 has its own field and does not follow.
void CEmulatedInstrument::SetOutputState(OnOff value, int32_t) {
    s.outputState = value;
}
void CEmulatedInstrument::GetOutputState(OnOff* value) {
    *value = s.outputState;
}

void CEmulatedInstrument::SetOutputAmplitude(int16_t value, int32_t) {
    s.outputAmplitude = value;
}
void CEmulatedInstrument::GetOutputAmplitude(int16_t* value) {
    *value = s.outputAmplitude;
}

void CEmulatedInstrument::SetRampPolarity(Polarity value, int32_t) {
    s.rampPolarity = value;
}
void CEmulatedInstrument::GetRampPolarity(Polarity* value) {
    *value = s.rampPolarity;
}

// Changes the unit alone: a stored deviation of 90 stays 90 and is not converted.
void CEmulatedInstrument::SetPhaseModulationUnits(PmUnits value, int32_t) {
    s.pmUnits = value;
}
void CEmulatedInstrument::GetPhaseModulationUnits(PmUnits* value) {
    *value = s.pmUnits;
}

void CEmulatedInstrument::SetPhaseModulationDeviation(double value, int32_t) {
    s.pmDeviation = value;
}
void CEmulatedInstrument::GetPhaseModulationDeviation(double* value) {
    *value = s.pmDeviation;
}

// Kept apart from the field behind SetPmState: turning one on leaves the other as it was, and each
// getter answers its own.
void CEmulatedInstrument::SetPhaseModulationState(OnOff value, int32_t) {
    s.pmStateKeyword = value;
}
void CEmulatedInstrument::GetPhaseModulationState(OnOff* value) {
    *value = s.pmStateKeyword;
}

void CEmulatedInstrument::SetPhaseModulationSource(PmSource value, int32_t) {
    s.pmSource = value;
}
void CEmulatedInstrument::GetPhaseModulationSource(PmSource* value) {
    *value = s.pmSource;
}

// CoupleSweep does not look at the spacing: center stays the arithmetic middle of start and stop
// in any case.
void CEmulatedInstrument::SetSweepSpacing(SweepSpacing value, int32_t) {
    s.sweepSpacing = value;
}
void CEmulatedInstrument::GetSweepSpacing(SweepSpacing* value) {
    *value = s.sweepSpacing;
}

void CEmulatedInstrument::SetVoltage(double value, int32_t) {
    s.voltage = value;
}
void CEmulatedInstrument::GetVoltage(double* value) {
    *value = s.voltage;
}

// The offset is stored on its own and is not weighed against the voltage, so the order of the two
// setters does not matter.
void CEmulatedInstrument::SetVoltageOffset(double value, int32_t) {
    s.voltageOffset = value;
}
void CEmulatedInstrument::GetVoltageOffset(double* value) {
    *value = s.voltageOffset;
}

void CEmulatedInstrument::SetSecondaryOffset(double value, int32_t) {
    s.secondaryOffset = value;
}
void CEmulatedInstrument::GetSecondaryOffset(double* value) {
    *value = s.secondaryOffset;
}

// The stored voltage is not converted: 2.0 stays 2.0 after the unit changes.
void CEmulatedInstrument::SetVoltageUnit(VoltageUnit value, int32_t) {
    s.voltageUnit = value;
}
void CEmulatedInstrument::GetVoltageUnit(VoltageUnit* value) {
    *value = s.voltageUnit;
}

void CEmulatedInstrument::SetFrequencyRange(int16_t value, int32_t) {
    s.frequencyRange = value;
}
void CEmulatedInstrument::GetFrequencyRange(int16_t* value) {
    *value = s.frequencyRange;
}

// Not held to the range that GetSweepTimeMin and GetSweepTimeMax answer.
void CEmulatedInstrument::SetSweepTime(double value, int32_t) {
    s.sweepTime = value;
}
void CEmulatedInstrument::GetSweepTime(double* value) {
    *value = s.sweepTime;
}

// Start and stop are not exchanged when the direction changes, so the span keeps its sign.
void CEmulatedInstrument::SetSweepDirection(SweepDirection value, int32_t) {
    s.sweepDirection = value;
}
void CEmulatedInstrument::GetSweepDirection(SweepDirection* value) {
    *value = s.sweepDirection;
}

void CEmulatedInstrument::SetReferenceSource(ReferenceSource value, int32_t) {
    s.referenceSource = value;
}
void CEmulatedInstrument::GetReferenceSource(ReferenceSource* value) {
    *value = s.referenceSource;
}

// Stored whichever reference source is selected, so the source and its frequency can be set in
// either order.
void CEmulatedInstrument::SetReferenceExternalFrequency(double value, int32_t) {
    s.referenceExternalFrequency = value;
}
void CEmulatedInstrument::GetReferenceExternalFrequency(double* value) {
    *value = s.referenceExternalFrequency;
}

void CEmulatedInstrument::SetAmState(OnOff value, int32_t) {
    s.amState = value;
}
void CEmulatedInstrument::GetAmState(OnOff* value) {
    *value = s.amState;
}

// The counterpart of SetPhaseModulationState with a field of its own; a caller has to read back
// through the getter that matches the setter it used.
void CEmulatedInstrument::SetPmState(OnOff value, int32_t) {
    s.pmStateNumeric = value;
}
void CEmulatedInstrument::GetPmState(OnOff* value) {
    *value = s.pmStateNumeric;
}

void CEmulatedInstrument::SetOutputImpedance(OutputImpedance value, int32_t) {
    s.outputImpedance = value;
}
void CEmulatedInstrument::GetOutputImpedance(OutputImpedance* value) {
    *value = s.outputImpedance;
}

// Load and output impedance are independent fields, and neither rescales the stored voltage.
void CEmulatedInstrument::SetOutputLoad(OutputLoad value, int32_t) {
    s.outputLoad = value;
}
void CEmulatedInstrument::GetOutputLoad(OutputLoad* value) {
    *value = s.outputLoad;
}

void CEmulatedInstrument::SetFskSource(FskSource value, int32_t) {
    s.fskSource = value;
}
void CEmulatedInstrument::GetFskSource(FskSource* value) {
    *value = s.fskSource;
}

void CEmulatedInstrument::SetOutputFilter(OutputFilter value, int32_t) {
    s.outputFilter = value;
}
void CEmulatedInstrument::GetOutputFilter(OutputFilter* value) {
    *value = s.outputFilter;
}

void CEmulatedInstrument::SetInput1Impedance(InputImpedance value, int32_t) {
    s.input1Impedance = value;
}
void CEmulatedInstrument::GetInput1Impedance(InputImpedance* value) {
    *value = s.input1Impedance;
}

void CEmulatedInstrument::SetInput2Impedance(InputImpedance value, int32_t) {
    s.input2Impedance = value;
}
void CEmulatedInstrument::GetInput2Impedance(InputImpedance* value) {
    *value = s.input2Impedance;
}

// Output 2 takes a type of its own, where outputs 3 and 4 share OutputImpedance with the main
// output.
void CEmulatedInstrument::SetOutput2Impedance(Output2Impedance value, int32_t) {
    s.output2Impedance = value;
}
void CEmulatedInstrument::GetOutput2Impedance(Output2Impedance* value) {
    *value = s.output2Impedance;
}

void CEmulatedInstrument::SetOutput3Impedance(OutputImpedance value, int32_t) {
    s.output3Impedance = value;
}
void CEmulatedInstrument::GetOutput3Impedance(OutputImpedance* value) {
    *value = s.output3Impedance;
}

void CEmulatedInstrument::SetOutput4Impedance(OutputImpedance value, int32_t) {
    s.output4Impedance = value;
}
void CEmulatedInstrument::GetOutput4Impedance(OutputImpedance* value) {
    *value = s.output4Impedance;
}

void CEmulatedInstrument::SetOutput2Attenuation(Attenuation value, int32_t) {
    s.output2Attenuation = value;
}
void CEmulatedInstrument::GetOutput2Attenuation(Attenuation* value) {
    *value = s.output2Attenuation;
}

// The input attenuations are plain numbers, unlike output 2, which takes the Attenuation type.
void CEmulatedInstrument::SetInput1Attenuation(int16_t value, int32_t) {
    s.input1Attenuation = value;
}
void CEmulatedInstrument::GetInput1Attenuation(int16_t* value) {
    *value = s.input1Attenuation;
}

void CEmulatedInstrument::SetInput2Attenuation(int16_t value, int32_t) {
    s.input2Attenuation = value;
}
void CEmulatedInstrument::GetInput2Attenuation(int16_t* value) {
    *value = s.input2Attenuation;
}

void CEmulatedInstrument::SetOutput2State(OnOff value, int32_t) {
    s.output2State = value;
}
void CEmulatedInstrument::GetOutput2State(OnOff* value) {
    *value = s.output2State;
}

// Sweep frequencies: each setter stores its own quantity, then the two
// quantities outside the kept pair are recomputed from the pair, so setting a
// quantity that is not kept has no lasting effect.
void CEmulatedInstrument::CoupleSweep(SweepPairMode pairMode) {
    // References into `s`, so the assignments below change the settings directly.
    double& start = s.sweepStart;
    double& stop = s.sweepStop;
    double& center = s.sweepCenter;
    double& span = s.sweepSpan;
    switch (pairMode) {
    case SweepPairMode::StartStop: // start and stop
        // Start 100 and stop 500 give center 300 and span 400; the cases below arrive at the same
        // four numbers from their own pairs.
        center = (start + stop) * 0.5;
        span = stop - start;
        break;
    case SweepPairMode::StartCenter: // start and center
        // Stop lies as far above center as start lies below it: 100 + (300 - 100) * 2 = 500. The
        // span needs this new stop, so it comes second.
        stop = start + (center - start) * 2;
        span = stop - start;
        break;
    case SweepPairMode::StartSpan: // start and span
        stop = start + span;
        center = start + span * 0.5;
        break;
    case SweepPairMode::CenterSpan: // center and span
        // Nothing is clamped: center 100 with span 400 gives a start of -100.
        start = center - span * 0.5;
        stop = center + span * 0.5;
        break;
    case SweepPairMode::CenterStop: // center and stop
        // The span has to come first, since start is taken from it: (500 - 300) * 2 = 400, then
        // 500 - 400 = 100.
        span = (stop - center) * 2;
        start = stop - span;
        break;
    case SweepPairMode::StopSpan: // stop and span
        start = stop - span;
        center = stop - span * 0.5;
        break;
    // Only the setter's own value has changed here, so the four may disagree until a later call
    // names a pair.
    default: // no pair: the value stays as stored
        break;
    }
}

// With center 300 and span 400 as the kept pair, setting start to 200 ends with start back at 100.
void CEmulatedInstrument::SetFrequencyStart(double value, SweepPairMode pairMode, int32_t) {
    s.sweepStart = value;
    CoupleSweep(pairMode);
}
void CEmulatedInstrument::GetFrequencyStart(double* value) {
    *value = s.sweepStart;
}

// A stop below the start is accepted: with start 500 as the other half of the pair, stop 100 gives
// span -400 and center 300.
void CEmulatedInstrument::SetFrequencyStop(double value, SweepPairMode pairMode, int32_t) {
    s.sweepStop = value;
    CoupleSweep(pairMode);
}
void CEmulatedInstrument::GetFrequencyStop(double* value) {
    *value = s.sweepStop;
}

// The pair decides what moves. From 100 to 500, a new center of 200 gives 0 to 400 when the span
// is kept, but 100 to 300 when the start is kept.
void CEmulatedInstrument::SetFrequencyCenter(double value, SweepPairMode pairMode, int32_t) {
    s.sweepCenter = value;
    CoupleSweep(pairMode);
}
void CEmulatedInstrument::GetFrequencyCenter(double* value) {
    *value = s.sweepCenter;
}

// From 100 to 500, a new span of 200 gives 100 to 300 with start kept, 300 to 500 with stop kept,
// and 200 to 400 with center kept.
void CEmulatedInstrument::SetFrequencySpan(double value, SweepPairMode pairMode, int32_t) {
    s.sweepSpan = value;
    CoupleSweep(pairMode);
}
void CEmulatedInstrument::GetFrequencySpan(double* value) {
    *value = s.sweepSpan;
}

// Fixed limits.
void CEmulatedInstrument::GetVoltageMax(double* value) {
    *value = kVoltageMax;
}
// The voltage limits are the same for every unit, function and load.
void CEmulatedInstrument::GetVoltageMin(double* value) {
    *value = kVoltageMin;
}
void CEmulatedInstrument::GetFrequencyMin(double* value) {
    *value = kFrequencyMin;
}
void CEmulatedInstrument::GetFrequencyMax(double* value) {
    *value = kFrequencyMax;
}
// The offset limits do not narrow as the stored voltage grows.
void CEmulatedInstrument::GetVoltageOffsetMin(double* value) {
    *value = kVoltageOffsetMin;
}
void CEmulatedInstrument::GetVoltageOffsetMax(double* value) {
    *value = kVoltageOffsetMax;
}
void CEmulatedInstrument::GetSweepTimeMin(double* value) {
    *value = kSweepTimeMin;
}
void CEmulatedInstrument::GetSweepTimeMax(double* value) {
    *value = kSweepTimeMax;
}

// The maximum comes first and the minimum second, here and in the three queries below; both are
// double pointers, so swapped arguments would still compile.
void CEmulatedInstrument::GetFrequencyStopLimits(double* max, double* min) {
    *max = kSweepFrequencyMax;
    *min = kSweepFrequencyMin;
}
void CEmulatedInstrument::GetFrequencyStartLimits(double* max, double* min) {
    *max = kSweepFrequencyMax;
    *min = kSweepFrequencyMin;
}
void CEmulatedInstrument::GetFrequencyCenterLimits(double* max, double* min) {
    *max = kSweepFrequencyMax;
    *min = kSweepFrequencyMin;
}
// The span answers the same bounds as the frequencies, but CoupleSweep does not enforce them, so a
// computed span can lie outside.
void CEmulatedInstrument::GetFrequencySpanLimits(double* max, double* min) {
    *max = kSweepFrequencyMax;
    *min = kSweepFrequencyMin;
}
