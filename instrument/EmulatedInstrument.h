// The in-memory generator used whenever no driver session could be opened.
//
// A set operation stores its value and the matching get operation returns
// it; the limit queries answer fixed ranges; the four sweep-frequency setters
// keep start, stop, center and span consistent as the generator does. It
// fails only where the live instrument refuses before sending anything: a
// text that would split its command (see CommandText.h) raises
// InstrumentError with the same status. Everything not overridden here keeps
// the null behaviour of CInstrument.
#pragma once

#include <cstdint>

#include "instrument/Instrument.h"

// Stands in for the generator by keeping its settings in one private struct, so panels written
// against CInstrument see their own changes come back without a driver. Calls arrive through the
// base class's virtual operations; each value set lands in the struct s, and the limit queries
// draw on the constants at the top instead. The four sweep setters share a private coupling step,
// since a change to one sweep quantity moves two others. Refusals follow the base class
// convention: the exception itself is empty, so a catcher learns the reason from lastStatus and
// ErrorMessage. Copying is ruled out, because CInstrument deletes its copy operations.
class CEmulatedInstrument : public CInstrument {
public:
    // Fixed limits.
    static constexpr double kVoltageMin = -5.12;
    // Wider than the offset range below: 5.12 is accepted as a voltage limit, while an offset ends
    // at 5.0, so the two pairs cannot be swapped for each other.
    static constexpr double kVoltageMax = 5.12;
    static constexpr double kFrequencyMin = 1e-6;
    static constexpr double kFrequencyMax = 60000000.0;
    static constexpr double kVoltageOffsetMin = -5.0;
    static constexpr double kVoltageOffsetMax = 5.0;
    // Well below kFrequencyMax: a sweep ends at 10.7 million, a plain frequency at 60 million. No
    // separate constants exist for start, stop, center and span.
    static constexpr double kSweepFrequencyMax = 10700000.0;
    // Zero here, unlike kFrequencyMin, which is 1e-6; a sweep quantity such as the span can be
    // zero when start equals stop.
    static constexpr double kSweepFrequencyMin = 0.0;
    static constexpr double kSweepTimeMin = 0.0;
    static constexpr double kSweepTimeMax = 1000000.0;

    CEmulatedInstrument();

    void Reset() override;

    // The null version writes nothing, which would leave a caller looking at its own initial
    // value; this override and the status byte below exist to give an answer. Settings has no
    // field for either.
    void QueryOperationComplete(int16_t* complete) override;
    void ReadStatusByte(int16_t* statusByte) override;
    void SetFunction(FunctionCode code, int32_t flag) override;
    void GetFunction(FunctionCode* code) override;
    void SetFrequencyMode(FrequencyMode code, int32_t flag) override;
    void GetFrequencyMode(FrequencyMode* code) override;
    void SetFrequency(double value, int32_t flag) override;
    void GetFrequency(double* value) override;
    // Kept in a field apart from the one for SetFrequency. CInstrument declares no get for it, so
    // a caller cannot read this value back through the interface.
    void SetFrequencyCw(double value, int32_t flag) override;
    // The texts are checked as the live instrument checks them, then dropped.
    void SetUserFunction(const char* name, int32_t flag) override;
    // The selected name is not kept, and Settings has no room for lists either. The list queries
    // of CInstrument, such as GetSequenceSegments, are not overridden, so a caller's string stays
    // as it was even after a list was set.
    void SelectSequence(const char* name, int32_t flag) override;
    void SelectSegment(const char* name, int32_t flag) override;
    void SetSequenceDwellCounts(const char* list, int32_t flag) override;
    void SetSequenceSegments(const char* list, int32_t flag) override;
    void SetFrequencyListPoints(const char* list, int32_t flag) override;
    void SetFrequencyListFormat(const char* format, int32_t flag) override;
    void SetSegmentVoltages(const char* list, int32_t flag) override;
    void SetOutputState(OnOff code, int32_t flag) override;
    void GetOutputState(OnOff* state) override;
    void SetOutputAmplitude(int16_t value, int32_t flag) override;
    void GetOutputAmplitude(int16_t* value) override;
    void SetRampPolarity(Polarity code, int32_t flag) override;
    void GetRampPolarity(Polarity* code) override;
    // These operations and SetPmState further down are separate slots of the interface, and
    // Settings holds two PM on/off fields, so one switch must not be assumed to show the state of
    // the other.
    void SetPhaseModulationUnits(PmUnits code, int32_t flag) override;
    void GetPhaseModulationUnits(PmUnits* code) override;
    void SetPhaseModulationDeviation(double value, int32_t flag) override;
    void GetPhaseModulationDeviation(double* value) override;
    void SetPhaseModulationState(OnOff code, int32_t flag) override;
    void GetPhaseModulationState(OnOff* state) override;
    void SetPhaseModulationSource(PmSource code, int32_t flag) override;
    void GetPhaseModulationSource(PmSource* code) override;
    void SetSweepSpacing(SweepSpacing code, int32_t flag) override;
    void GetSweepSpacing(SweepSpacing* code) override;
    void SetVoltage(double value, int32_t flag) override;
    void GetVoltage(double* value) override;
    void SetVoltageOffset(double value, int32_t flag) override;
    void GetVoltageOffset(double* value) override;
    void SetSecondaryOffset(double value, int32_t flag) override;
    void GetSecondaryOffset(double* value) override;
    void SetVoltageUnit(VoltageUnit code, int32_t flag) override;
    void GetVoltageUnit(VoltageUnit* code) override;
    // pairMode tells which pair stays fixed, start with stop or center with span; the other pair
    // is derived from it.
    void SetFrequencyStart(double value, SweepPairMode pairMode, int32_t flag) override;
    void GetFrequencyStart(double* value) override;
    void SetFrequencyStop(double value, SweepPairMode pairMode, int32_t flag) override;
    void GetFrequencyStop(double* value) override;
    void SetFrequencyCenter(double value, SweepPairMode pairMode, int32_t flag) override;
    void GetFrequencyCenter(double* value) override;
    void SetFrequencySpan(double value, SweepPairMode pairMode, int32_t flag) override;
    void GetFrequencySpan(double* value) override;
    void SetFrequencyRange(int16_t value, int32_t flag) override;
    void GetFrequencyRange(int16_t* value) override;
    void SetSweepTime(double value, int32_t flag) override;
    void GetSweepTime(double* value) override;
    void SetSweepDirection(SweepDirection code, int32_t flag) override;
    void GetSweepDirection(SweepDirection* code) override;
    void SetReferenceSource(ReferenceSource code, int32_t flag) override;
    void GetReferenceSource(ReferenceSource* code) override;
    void SetReferenceExternalFrequency(double value, int32_t flag) override;
    void GetReferenceExternalFrequency(double* value) override;
    void SetAmState(OnOff code, int32_t flag) override;
    void GetAmState(OnOff* state) override;
    void SetPmState(OnOff code, int32_t flag) override;
    void GetPmState(OnOff* state) override;
    void GetVoltageMax(double* value) override;
    void GetVoltageMin(double* value) override;
    void GetFrequencyMin(double* value) override;
    void GetFrequencyMax(double* value) override;
    // Maximum comes first, then minimum, in all four limit queries. Both are double pointers, so
    // swapped arguments compile without complaint.
    void GetFrequencyStopLimits(double* max, double* min) override;
    void GetFrequencyStartLimits(double* max, double* min) override;
    void GetFrequencyCenterLimits(double* max, double* min) override;
    void GetFrequencySpanLimits(double* max, double* min) override;
    void GetSweepTimeMin(double* value) override;
    void GetSweepTimeMax(double* value) override;
    void GetVoltageOffsetMin(double* value) override;
    void GetVoltageOffsetMax(double* value) override;
    void SetOutputImpedance(OutputImpedance code, int32_t flag) override;
    void GetOutputImpedance(OutputImpedance* code) override;
    void SetOutputLoad(OutputLoad code, int32_t flag) override;
    void GetOutputLoad(OutputLoad* code) override;
    // Only the source is kept. SetFskFrequencies and GetFskFrequencies are not overridden, so
    // frequencies set are dropped and the get leaves its two outputs unchanged.
    void SetFskSource(FskSource code, int32_t flag) override;
    void GetFskSource(FskSource* code) override;
    void SetOutputFilter(OutputFilter code, int32_t flag) override;
    void GetOutputFilter(OutputFilter* code) override;
    // Has no field in Settings, so the answer does not depend on what was set before.
    void QueryOperationCondition(int16_t* running) override;
    void SetInput1Impedance(InputImpedance code, int32_t flag) override;
    void SetInput2Impedance(InputImpedance code, int32_t flag) override;
    // Output 2 has an impedance type of its own, while outputs 3 and 4 share OutputImpedance with
    // the main output; the compiler rejects a mix-up.
    void SetOutput2Impedance(Output2Impedance code, int32_t flag) override;
    void SetOutput3Impedance(OutputImpedance code, int32_t flag) override;
    void SetOutput4Impedance(OutputImpedance code, int32_t flag) override;
    void GetInput1Impedance(InputImpedance* code) override;
    void GetInput2Impedance(InputImpedance* code) override;
    void GetOutput2Impedance(Output2Impedance* code) override;
    void GetOutput3Impedance(OutputImpedance* code) override;
    void GetOutput4Impedance(OutputImpedance* code) override;
    void SetOutput2Attenuation(Attenuation code, int32_t flag) override;
    void GetOutput2Attenuation(Attenuation* code) override;
    void SetInput1Attenuation(int16_t value, int32_t flag) override;
    void SetInput2Attenuation(int16_t value, int32_t flag) override;
    void GetInput1Attenuation(int16_t* value) override;
    void GetInput2Attenuation(int16_t* value) override;
    void SetOutput2State(OnOff code, int32_t flag) override;
    void GetOutput2State(OnOff* state) override;

private:
    // Every stored setting, with its power-on value.
    struct Settings {
        FunctionCode functionCode = FunctionCode::Sine;
        FrequencyMode frequencyMode = FrequencyMode::Cw;
        double frequency = 0.0;
        double frequencyCw = 0.0; // stored, never read back
        OnOff outputState = OnOff::Off;
        Polarity rampPolarity = Polarity::Normal;
        PmSource pmSource = PmSource::Internal;
        PmUnits pmUnits = PmUnits::Degrees;
        OnOff pmStateKeyword = OnOff::Off;
        SweepSpacing sweepSpacing = SweepSpacing::Log;
        int16_t outputAmplitude = 0;
        double voltage = 0.0;
        double voltageOffset = 0.0;
        double pmDeviation = 0.0;
        VoltageUnit voltageUnit = VoltageUnit::Dbm;
        // These four must always agree: center is (start + stop) / 2 and span is stop - start. The
        // defaults do: (1000 + 2000) / 2 = 1500 and 2000 - 1000 = 1000. Changing one default means
        // changing others with it.
        double sweepStart = 1000.0;
        double sweepStop = 2000.0;
        double sweepCenter = 1500.0;
        double sweepSpan = 1000.0;
        int16_t frequencyRange = 0;
        double sweepTime = 1.0;
        SweepDirection sweepDirection = SweepDirection::Up;
        ReferenceSource referenceSource = ReferenceSource::Internal1;
        double referenceExternalFrequency = 1.0;
        OnOff amState = OnOff::Off;
        OnOff pmStateNumeric = OnOff::Off;
        OutputImpedance outputImpedance = OutputImpedance::Ohms50;
        OutputLoad outputLoad = OutputLoad::Ohms50;
        FskSource fskSource = FskSource::External;
        OutputFilter outputFilter = OutputFilter::Off;
        InputImpedance input1Impedance = InputImpedance::Ohms75;
        InputImpedance input2Impedance = InputImpedance::Ohms75;
        Output2Impedance output2Impedance = Output2Impedance::Ohms50;
        OutputImpedance output3Impedance = OutputImpedance::Ohms50;
        OutputImpedance output4Impedance = OutputImpedance::Ohms50;
        Attenuation output2Attenuation = Attenuation::Db0;
        int16_t input1Attenuation = 0;
        int16_t input2Attenuation = 0;
        double secondaryOffset = 0.0;
        // The one on/off setting that starts as On; the main output, AM and both PM states start
        // as Off.
        OnOff output2State = OnOff::On;
    };

    // Recomputes the two sweep quantities that follow from the kept pair.
    void CoupleSweep(SweepPairMode pairMode);

    // Each member of Settings has an initializer, so a fresh Settings{} is a complete power-on
    // state. A new setting needs one too, or it would start out indeterminate.
    Settings s;
};
