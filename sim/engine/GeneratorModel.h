// The simulated generator and its companion module: every setting with its
// limits and couplings, the arbitrary-waveform lists and the running state.
// Setters check their values and throw scpi::Error; adjustments that a
// changed limit forces on other settings are reported through `warn`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class GeneratorModel {
public:
    enum Function { kDc, kSine, kSquare, kTriangle, kRamp, kUser };
    enum FrequencyMode { kCw, kFixed, kSweep, kList, kFsk };
    enum VoltageUnit { kDbm, kVolt, kVpk, kVpp, kVrms, kWatt };
    enum ReferenceSource { kInt1, kInt2, kExt, kClk10, kEclt0, kEclt1 };

    // Fixed figures of the simulated hardware.
    static constexpr double kInt1Reference = 40e6;
    static constexpr double kInt2Reference = 42949672.96;
    static constexpr double kClk10Reference = 10e6;
    static constexpr double kExternalReferenceMin = 1.0;
    static constexpr double kExternalReferenceMax = 42949672.96;
    static constexpr double kMaxAmplitudeMatched = 5.12; // volts peak into a 50 or 75 ohm load
    static constexpr double kMinAcAmplitude = 1.5625e-4; // volts peak, one step of 5.12 V / 32768
    static constexpr double kMaxOffsetMatched = 5.0;
    static constexpr double kSweepTimeMin = 1e-3;
    static constexpr double kSweepTimeMax = 1e6;
    static constexpr double kSecondaryOffsetLimit = 10.0;
    static constexpr int kMaxAttenuation = 31;
    static constexpr double kFilterLow = 250e3;
    static constexpr double kFilterHigh = 10e6;
    static constexpr size_t kMaxSegments = 256;
    static constexpr size_t kMaxSequences = 128;
    static constexpr size_t kMaxTotalPoints = 262144;
    static constexpr size_t kMaxSequenceEntries = 1024;
    static constexpr int kMaxDwellCount = 4096;
    static constexpr size_t kMaxFrequencyListPoints = 256;

    struct Segment {
        std::string name;
        size_t reserved = 0;
        std::vector<double> points;
    };
    struct Sequence {
        std::string name;
        size_t reserved = 0;
        std::vector<std::string> segments;
        std::vector<int> dwell;
    };

    // Settings that *RST restores.
    struct Settings {
        int function = kSine;
        int frequencyMode = kCw;
        double frequency = 1000.0;
        double start = 1000.0, stop = 2000.0, center = 1500.0, span = 1000.0;
        double sweepTime = 1.0;
        int sweepDirection = 0; // UP, DOWN
        int sweepSpacing = 0;   // LOG, LIN
        int frequencyRange = 0; // 0 low, 1 high
        int referenceSource = kInt1;
        double externalReference = 10e6;
        double fsk1 = 1000.0, fsk2 = 2000.0;
        int fskSource = 1;          // EXT, TTLT0..TTLT7
        int sweepTriggerSource = 3; // BUS, HOLD, LINK, TIM
        double sweepTimer = 1e-3;
        double armStartCount = 1.0, armSweepCount = 1.0;
        std::string userFunction;

        int outputState = 0;
        int outputAmplitude = 0;
        double amplitudeVpk = 0.31622776601683794; // 0 dBm sine into 50 ohms
        double offset = 0.0;
        int voltageUnit = kDbm;
        double outputImpedance = 50.0;
        double outputLoad = 50.0; // 9.9e37: no load compensation
        int filterState = 0;
        double filterFrequency = kFilterHigh;
        int rampPolarity = 0; // NORM, INV
        int amState = 0;
        int pmState = 0;
        int pmSource = 1; // DPOR, INT, VXI, LBUS
        int pmUnits = 0;  // DEG, RAD
        double pmDeviationDegrees = 0.0;
        int listFormat = 0; // ASC, PACK

        // Companion module.
        double secondaryOffset = 0.0;
        double input1Impedance = 75.0, input2Impedance = 75.0;
        double output2Impedance = 50.0, output3Impedance = 50.0, output4Impedance = 50.0;
        int output2Attenuation = 0; // dB: 0 or 20
        int input1Attenuation = 0, input2Attenuation = 0;
        int output2State = 1;
    };

    explicit GeneratorModel(std::function<void(int)> warn) : warn_(std::move(warn)) {}

    Settings s;
    bool running = false;

    void Reset(); // *RST: settings to power-on, generation stopped; lists are kept

    // Limits in the units the settings are kept in.
    double ReferenceFrequency() const;
    double FrequencyMax() const; // depends on function, range and reference
    double MaxAmplitudeVpk() const;
    double LoadForPower() const; // ohms the power units refer to
    double CrestFactor() const;

    // Amplitude in the current or a given unit.
    double AmplitudeIn(int unit) const { return VpkToUnit(s.amplitudeVpk, unit); }
    double VpkToUnit(double vpk, int unit) const;
    double UnitToVpk(double value, int unit) const; // throws -222 for impossible values
    double AmplitudeMinIn(int unit) const;
    double AmplitudeMaxIn(int unit) const;
    double OffsetMax() const;

    // Setters with their checks.
    void SetFunction(int f);
    void SetFrequencyMode(int m);
    void SetFrequency(double f);
    void SetStart(double f);
    void SetStop(double f);
    void SetCenter(double f);
    void SetSpan(double f);
    void SetFrequencyRange(int r);
    void SetSweepTime(double t);
    void SetReferenceSource(int r);
    void SetExternalReference(double f);
    void SetFsk(double f1, double f2);
    void SetAmplitude(double value, int unit);
    void SetOffset(double v);
    void SetVoltageUnit(int u);
    void SetOutputLoad(double ohms);
    void SetUserFunction(const std::string& name);

    void Initiate();
    void Abort() { running = false; }

    // Lists.
    std::vector<Segment> segments;
    std::vector<Sequence> sequences;
    std::vector<double> frequencyList;
    std::string selectedSegment, selectedSequence;

    static std::string CheckName(const std::string& name); // upper-cased, or throws -224
    Segment* FindSegment(const std::string& name);
    Sequence* FindSequence(const std::string& name);
    void SelectSegment(const std::string& name);
    void DefineSegment(long length);
    void SetSegmentVoltages(std::vector<double> points);
    void DeleteSelectedSegment();
    void DeleteAllSegments();
    void SelectSequence(const std::string& name);
    void DefineSequence(long length);
    void SetSequenceSegments(const std::vector<std::string>& names);
    void SetSequenceDwell(const std::vector<long>& counts);
    void DeleteSelectedSequence();
    void DeleteAllSequences();
    void SetFrequencyList(const std::vector<double>& points);
    size_t TotalPoints() const;
    Segment& SelectedSegment();
    Sequence& SelectedSequence();

    // Throws -221 while generating: settings the hardware cannot change on the fly.
    void RequireStopped() const;

private:
    void CheckFrequency(double f) const;
    void ApplyLimits(); // clips settings a lowered limit leaves outside; warns -221
    bool SegmentPlaying(const std::string& name) const;
    bool SequencePlaying(const std::string& name) const;

    std::function<void(int)> warn_;
};
