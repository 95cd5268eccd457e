// The in-memory generator used whenever no driver session could be opened.
//
// A set operation stores its value and the matching get operation returns
// it; the limit queries answer fixed ranges; the four sweep-frequency setters
// keep start, stop, center and span consistent as the generator does. It
// never fails, stores no status and never raises InstrumentError. Everything
// not overridden here keeps the null behaviour of CInstrument.
#pragma once

#include <cstdint>

#include "instrument/Instrument.h"

class CEmulatedInstrument : public CInstrument {
public:
    // Fixed limits.
    static constexpr double kVoltageMin = -5.12;
    static constexpr double kVoltageMax = 5.12;
    static constexpr double kFrequencyMin = 1e-6;
    static constexpr double kFrequencyMax = 60000000.0;
    static constexpr double kVoltageOffsetMin = -5.0;
    static constexpr double kVoltageOffsetMax = 5.0;
    static constexpr double kSweepFrequencyMax = 10700000.0;
    static constexpr double kSweepFrequencyMin = 0.0;
    static constexpr double kSweepTimeMin = 0.0;
    static constexpr double kSweepTimeMax = 1000000.0;

    CEmulatedInstrument();

    void Reset() override;

    void QueryOperationComplete(int16_t* complete) override;
    void ReadStatusByte(int16_t* statusByte) override;
    void SetFunction(int16_t code, int32_t flag) override;
    void GetFunction(int16_t* code) override;
    void SetFrequencyMode(int16_t code, int32_t flag) override;
    void GetFrequencyMode(int16_t* code) override;
    void SetFrequency(double value, int32_t flag) override;
    void GetFrequency(double* value) override;
    void SetFrequencyCw(double value, int32_t flag) override;
    void SetOutputState(int16_t code, int32_t flag) override;
    void GetOutputState(int16_t* state) override;
    void SetOutputAmplitude(int16_t value, int32_t flag) override;
    void GetOutputAmplitude(int16_t* value) override;
    void SetRampPolarity(int16_t code, int32_t flag) override;
    void GetRampPolarity(int16_t* code) override;
    void SetPhaseModulationUnits(int16_t code, int32_t flag) override;
    void GetPhaseModulationUnits(int16_t* code) override;
    void SetPhaseModulationDeviation(double value, int32_t flag) override;
    void GetPhaseModulationDeviation(double* value) override;
    void SetPhaseModulationState(int16_t code, int32_t flag) override;
    void GetPhaseModulationState(int16_t* state) override;
    void SetPhaseModulationSource(int16_t code, int32_t flag) override;
    void GetPhaseModulationSource(int16_t* code) override;
    void SetSweepSpacing(int16_t code, int32_t flag) override;
    void GetSweepSpacing(int16_t* code) override;
    void SetVoltage(double value, int32_t flag) override;
    void GetVoltage(double* value) override;
    void SetVoltageOffset(double value, int32_t flag) override;
    void GetVoltageOffset(double* value) override;
    void SetSecondaryOffset(double value, int32_t flag) override;
    void GetSecondaryOffset(double* value) override;
    void SetVoltageUnit(int16_t code, int32_t flag) override;
    void GetVoltageUnit(int16_t* code) override;
    void SetFrequencyStart(double value, int16_t pairMode, int32_t flag) override;
    void GetFrequencyStart(double* value) override;
    void SetFrequencyStop(double value, int16_t pairMode, int32_t flag) override;
    void GetFrequencyStop(double* value) override;
    void SetFrequencyCenter(double value, int16_t pairMode, int32_t flag) override;
    void GetFrequencyCenter(double* value) override;
    void SetFrequencySpan(double value, int16_t pairMode, int32_t flag) override;
    void GetFrequencySpan(double* value) override;
    void SetFrequencyRange(int16_t value, int32_t flag) override;
    void GetFrequencyRange(int16_t* value) override;
    void SetSweepTime(double value, int32_t flag) override;
    void GetSweepTime(double* value) override;
    void SetSweepDirection(int16_t code, int32_t flag) override;
    void GetSweepDirection(int16_t* code) override;
    void SetReferenceSource(int16_t code, int32_t flag) override;
    void GetReferenceSource(int16_t* code) override;
    void SetReferenceExternalFrequency(double value, int32_t flag) override;
    void GetReferenceExternalFrequency(double* value) override;
    void SetAmState(int16_t code, int32_t flag) override;
    void GetAmState(int16_t* state) override;
    void SetPmState(int16_t code, int32_t flag) override;
    void GetPmState(int16_t* state) override;
    void GetVoltageMax(double* value) override;
    void GetVoltageMin(double* value) override;
    void GetFrequencyMin(double* value) override;
    void GetFrequencyMax(double* value) override;
    void GetFrequencyStopLimits(double* max, double* min) override;
    void GetFrequencyStartLimits(double* max, double* min) override;
    void GetFrequencyCenterLimits(double* max, double* min) override;
    void GetFrequencySpanLimits(double* max, double* min) override;
    void GetSweepTimeMin(double* value) override;
    void GetSweepTimeMax(double* value) override;
    void GetVoltageOffsetMin(double* value) override;
    void GetVoltageOffsetMax(double* value) override;
    void SetOutputImpedance(int16_t code, int32_t flag) override;
    void GetOutputImpedance(int16_t* code) override;
    void SetOutputLoad(int16_t code, int32_t flag) override;
    void GetOutputLoad(int16_t* code) override;
    void SetFskSource(int16_t code, int32_t flag) override;
    void GetFskSource(int16_t* code) override;
    void SetOutputFilter(int16_t code, int32_t flag) override;
    void GetOutputFilter(int16_t* code) override;
    void QueryOperationCondition(int16_t* running) override;
    void SetInput1Impedance(int16_t code, int32_t flag) override;
    void SetInput2Impedance(int16_t code, int32_t flag) override;
    void SetOutput2Impedance(int16_t code, int32_t flag) override;
    void SetOutput3Impedance(int16_t code, int32_t flag) override;
    void SetOutput4Impedance(int16_t code, int32_t flag) override;
    void GetInput1Impedance(int16_t* code) override;
    void GetInput2Impedance(int16_t* code) override;
    void GetOutput2Impedance(int16_t* code) override;
    void GetOutput3Impedance(int16_t* code) override;
    void GetOutput4Impedance(int16_t* code) override;
    void SetOutput2Attenuation(int16_t code, int32_t flag) override;
    void GetOutput2Attenuation(int16_t* code) override;
    void SetInput1Attenuation(int16_t value, int32_t flag) override;
    void SetInput2Attenuation(int16_t value, int32_t flag) override;
    void GetInput1Attenuation(int16_t* value) override;
    void GetInput2Attenuation(int16_t* value) override;
    void SetOutput2State(int16_t code, int32_t flag) override;
    void GetOutput2State(int16_t* state) override;

private:
    // Every stored setting, with its power-on value.
    struct Settings {
        int16_t functionCode = 1;  // SIN
        int16_t frequencyMode = 0; // CW
        double frequency = 0.0;
        double frequencyCw = 0.0; // stored, never read back
        int16_t outputState = 0;
        int16_t rampPolarity = 0; // NORM
        int16_t pmSource = 1;     // INT
        int16_t pmUnits = 0;      // DEG
        int16_t pmStateKeyword = 0;
        int16_t sweepSpacing = 0; // LOG
        int16_t outputAmplitude = 0;
        double voltage = 0.0;
        double voltageOffset = 0.0;
        double pmDeviation = 0.0;
        int16_t voltageUnit = 0; // DBM
        double sweepStart = 1000.0;
        double sweepStop = 2000.0;
        double sweepCenter = 1500.0;
        double sweepSpan = 1000.0;
        int16_t frequencyRange = 0;
        double sweepTime = 1.0;
        int16_t sweepDirection = 0;  // UP
        int16_t referenceSource = 0; // INT1
        double referenceExternalFrequency = 1.0;
        int16_t amState = 0;
        int16_t pmStateNumeric = 0;
        int16_t outputImpedance = 0;  // 50 ohms
        int16_t outputLoad = 0;       // 50 ohms
        int16_t fskSource = 0;        // EXT
        int16_t outputFilter = 0;     // off
        int16_t input1Impedance = 1;  // 75 ohms
        int16_t input2Impedance = 1;  // 75 ohms
        int16_t output2Impedance = 1; // 50 ohms
        int16_t output3Impedance = 0; // 50 ohms
        int16_t output4Impedance = 0; // 50 ohms
        int16_t output2Attenuation = 0;
        int16_t input1Attenuation = 0;
        int16_t input2Attenuation = 0;
        double secondaryOffset = 0.0;
        int16_t output2State = 1;
    };

    // Recomputes the two sweep quantities that follow from the kept pair.
    void CoupleSweep(int16_t pairMode);

    Settings s;
};
