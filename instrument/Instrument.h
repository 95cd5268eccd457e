// The one interface through which every panel reaches the generator.
//
// CInstrument is a complete null instrument: every operation has a harmless
// default, and CLiveInstrument and CEmulatedInstrument override what they
// support. The operations stay in this order; the order is part of the
// interface. Get operations write through the pointer they are given and
// leave it unchanged when they have nothing to say, so callers initialise it
// first. Every set operation takes a final flag that a live instrument passes
// on to the driver unchanged.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "instrument/Status.h"
#include "settings/Codes.h"

// Raised by a live operation whose driver call returned a negative status.
// It carries nothing: the status stays in the instrument's lastStatus.
class InstrumentError : public std::exception {
public:
    const char* what() const noexcept override { return "instrument error"; }
};

// A text that would split the command it is put into (a name with a
// semicolon or a control character) is refused with this status before
// anything is sent; every instrument describes it with this message.
inline constexpr const char* kTextSplitsCommandMessage =
    "A name cannot hold a semicolon or a control character: nothing was sent.";

// A command line sent where there is no instrument (the emulation), and
// what every instrument says of it.
inline constexpr int32_t kStatusNoInstrument = static_cast<int32_t>(0xBFFC0F03u);
inline constexpr const char* kNoInstrumentMessage =
    "In emulation there is no instrument to talk to: nothing was sent.";
// The most of a command line's reply that is kept: a whole segment in the
// comma format (about 3 MB) with room to spare.
inline constexpr int32_t kCommandLineReplyBytes = 16 << 20;
// A warning: the reply was longer than the buffer and was cut.
inline constexpr int32_t kStatusReplyCut = static_cast<int32_t>(0x3FFC0D01u);

// Buffer size for the catalog queries: the largest catalog, 256 names of up
// to 12 characters with their commas, and room to spare.
inline constexpr int kCatalogBufferSize = 4096;

class CInstrument {
public:
    CInstrument() = default;
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    /*  0 */ virtual ~CInstrument() = default;
    /*  1 */ virtual void Reset() {}
    /*  2 */ virtual int32_t Reserved2(int32_t) { return 0; }
    /*  3 */ virtual int32_t Reserved3(int32_t) { return 0; }
    /*  4 */ virtual int32_t Reserved4(int32_t) { return 0; }
    /*  5 */ virtual int32_t Reserved5(int32_t) { return 0; }
    /*  6 */ virtual void Reserved6() {}
    /*  7 */ virtual void Reserved7() {}
    /*  8 */ virtual void Reserved8() {}
    // Kept with its call: the error report calls it before it reads the
    // queue or says "Time Out !", the one place where an instrument that must
    // settle its link first (end a transfer, drop a pending read) can do so.
    // Ours have nothing to settle.
    /*  9 */ virtual void Reserved9() {}
    /* 10 */ virtual int32_t Reserved10() { return 0; }
    /* 11 */ virtual void Reserved11() {}
    /* 12 */ virtual void Reserved12(int32_t) {}
    /* 13 */ virtual int32_t Reserved13() { return 0; }
    // Next entry of the error queue: its number into code (0: queue empty)
    // and its message as result; null when the query itself failed.
    /* 14 */ virtual const char* ErrorQuery(int32_t* code) {
        *code = 0;
        return "";
    }
    /* 15 */ virtual int32_t GetLastStatus() { return lastStatus; }
    /* 16 */ virtual int32_t Reserved16() { return -1; }
    /* 17 */ virtual int32_t Reserved17() { return -1; }
    // The driver's text for a status, or null when there is none.
    /* 18 */ virtual const char* ErrorMessage(int32_t status) {
        if (status == kStatusNoInstrument)
            return kNoInstrumentMessage;
        return status == kStatusTextSplitsCommand ? kTextSplitsCommandMessage : nullptr;
    }
    /* 19 */ virtual const char* SelfTest(int32_t* result) {
        *result = 0;
        return "Self Test Passed";
    }
    /* 20 */ virtual void ClearStatus() {}
    /* 21 */ virtual void QueryOperationComplete(int16_t* /*complete*/) {}
    /* 22 */ virtual void ReadStatusByte(int16_t* /*statusByte*/) {}
    /* 23 */ virtual void SetArmStartCountInfinite() {}
    /* 24 */ virtual void SetArmSweepCountInfinite() {}
    /* 25 */ virtual void SetSweepTriggerSource(TriggerSource /*code*/, int32_t /*flag*/) {}
    /* 26 */ virtual void SetSweepTriggerTimer(double /*value*/, int32_t /*flag*/) {}
    /* 27 */ virtual void SetFunction(FunctionCode /*code*/, int32_t /*flag*/) {}
    /* 28 */ virtual void GetFunction(FunctionCode* /*code*/) {}
    /* 29 */ virtual void SetUserFunction(const char* /*name*/, int32_t /*flag*/) {}
    /* 30 */ virtual void SetFrequencyMode(FrequencyMode /*code*/, int32_t /*flag*/) {}
    /* 31 */ virtual void GetFrequencyMode(FrequencyMode* /*code*/) {}
    /* 32 */ virtual void SetFrequency(double /*value*/, int32_t /*flag*/) {}
    /* 33 */ virtual void GetFrequency(double* /*value*/) {}
    /* 34 */ virtual void SetFrequencyCw(double /*value*/, int32_t /*flag*/) {}
    /* 35 */ virtual void Reserved35(int32_t) {}
    /* 36 */ virtual void SelectSequence(const char* /*name*/, int32_t /*flag*/) {}
    /* 37 */ virtual void DeleteSelectedSequence() {}
    /* 38 */ virtual void DefineSequenceLength(int16_t /*length*/, int32_t /*flag*/) {}
    /* 39 */ virtual void SelectSegment(const char* /*name*/, int32_t /*flag*/) {}
    /* 40 */ virtual void GetSegmentCatalog(char* /*buffer of kCatalogBufferSize*/) {}
    /* 41 */ virtual void GetSequenceCatalog(char* /*buffer of kCatalogBufferSize*/) {}
    /* 42 */ virtual void SetSequenceDwellCounts(const char* /*list*/, int32_t /*flag*/) {}
    /* 43 */ virtual void SetSequenceSegments(const char* /*list*/, int32_t /*flag*/) {}
    // A length up to the generator's whole memory (262,144 points), so
    // wider than the other lengths.
    /* 44 */ virtual void DefineSegmentLength(int32_t /*length*/, int32_t /*flag*/) {}
    /* 45 */ virtual void SetFrequencyListPoints(const char* /*list*/, int32_t /*flag*/) {}
    /* 46 */ virtual void SetFrequencyListFormat(const char* /*format*/, int32_t /*flag*/) {}
    /* 47 */ virtual void SetSegmentVoltages(const char* /*list*/, int32_t /*flag*/) {}
    /* 48 */ virtual void DeleteSelectedSegment() {}
    /* 49 */ virtual void SetOutputState(OnOff /*code*/, int32_t /*flag*/) {}
    /* 50 */ virtual void GetOutputState(OnOff* /*state*/) {}
    /* 51 */ virtual void SetOutputAmplitude(int16_t /*value*/, int32_t /*flag*/) {}
    /* 52 */ virtual void GetOutputAmplitude(int16_t* /*value*/) {}
    /* 53 */ virtual void SetRampPolarity(Polarity /*code*/, int32_t /*flag*/) {}
    /* 54 */ virtual void GetRampPolarity(Polarity* /*code*/) {}
    /* 55 */ virtual void SetPhaseModulationUnits(PmUnits /*code*/, int32_t /*flag*/) {}
    /* 56 */ virtual void GetPhaseModulationUnits(PmUnits* /*code*/) {}
    /* 57 */ virtual void SetPhaseModulationDeviation(double /*value*/, int32_t /*flag*/) {}
    /* 58 */ virtual void GetPhaseModulationDeviation(double* /*value*/) {}
    /* 59 */ virtual void SetPhaseModulationState(OnOff /*code*/, int32_t /*flag*/) {}
    /* 60 */ virtual void GetPhaseModulationState(OnOff* /*state*/) {}
    /* 61 */ virtual void SetPhaseModulationSource(PmSource /*code*/, int32_t /*flag*/) {}
    /* 62 */ virtual void GetPhaseModulationSource(PmSource* /*code*/) {}
    /* 63 */ virtual void SetSweepSpacing(SweepSpacing /*code*/, int32_t /*flag*/) {}
    /* 64 */ virtual void GetSweepSpacing(SweepSpacing* /*code*/) {}
    /* 65 */ virtual void SetVoltage(double /*value*/, int32_t /*flag*/) {}
    /* 66 */ virtual void GetVoltage(double* /*value*/) {}
    /* 67 */ virtual void SetVoltageOffset(double /*value*/, int32_t /*flag*/) {}
    /* 68 */ virtual void GetVoltageOffset(double* /*value*/) {}
    /* 69 */ virtual void SetSecondaryOffset(double /*value*/, int32_t /*flag*/) {}
    /* 70 */ virtual void GetSecondaryOffset(double* /*value*/) {}
    /* 71 */ virtual void SetVoltageUnit(VoltageUnit /*code*/, int32_t /*flag*/) {}
    /* 72 */ virtual void GetVoltageUnit(VoltageUnit* /*code*/) {}
    /* 73 */ virtual void SetFrequencyStart(double /*value*/, SweepPairMode /*pairMode*/,
                                            int32_t /*flag*/) {}
    /* 74 */ virtual void GetFrequencyStart(double* /*value*/) {}
    /* 75 */ virtual void SetFrequencyStop(double /*value*/, SweepPairMode /*pairMode*/,
                                           int32_t /*flag*/) {}
    /* 76 */ virtual void GetFrequencyStop(double* /*value*/) {}
    /* 77 */ virtual void SetFrequencyCenter(double /*value*/, SweepPairMode /*pairMode*/,
                                             int32_t /*flag*/) {}
    /* 78 */ virtual void GetFrequencyCenter(double* /*value*/) {}
    /* 79 */ virtual void SetFrequencySpan(double /*value*/, SweepPairMode /*pairMode*/,
                                           int32_t /*flag*/) {}
    /* 80 */ virtual void GetFrequencySpan(double* /*value*/) {}
    /* 81 */ virtual void SetFrequencyRange(int16_t /*value*/, int32_t /*flag*/) {}
    /* 82 */ virtual void GetFrequencyRange(int16_t* /*value*/) {}
    /* 83 */ virtual void SetSweepTime(double /*value*/, int32_t /*flag*/) {}
    /* 84 */ virtual void GetSweepTime(double* /*value*/) {}
    /* 85 */ virtual void SetSweepDirection(SweepDirection /*code*/, int32_t /*flag*/) {}
    /* 86 */ virtual void GetSweepDirection(SweepDirection* /*code*/) {}
    /* 87 */ virtual void Initiate() {}
    /* 88 */ virtual void Abort() {}
    /* 89 */ virtual void SetReferenceSource(ReferenceSource /*code*/, int32_t /*flag*/) {}
    /* 90 */ virtual void GetReferenceSource(ReferenceSource* /*code*/) {}
    /* 91 */ virtual void SetReferenceExternalFrequency(double /*value*/, int32_t /*flag*/) {}
    /* 92 */ virtual void GetReferenceExternalFrequency(double* /*value*/) {}
    /* 93 */ virtual void SetAmState(OnOff /*code*/, int32_t /*flag*/) {}
    /* 94 */ virtual void GetAmState(OnOff* /*state*/) {}
    /* 95 */ virtual void SetPmState(OnOff /*code*/, int32_t /*flag*/) {}
    /* 96 */ virtual void GetPmState(OnOff* /*state*/) {}
    /* 97 */ virtual void GetVoltageMax(double* /*value*/) {}
    /* 98 */ virtual void GetVoltageMin(double* /*value*/) {}
    /* 99 */ virtual void GetFrequencyMin(double* /*value*/) {}
    /*100 */ virtual void GetFrequencyMax(double* /*value*/) {}
    /*101 */ virtual void GetFrequencyStopLimits(double* /*max*/, double* /*min*/) {}
    /*102 */ virtual void GetFrequencyStartLimits(double* /*max*/, double* /*min*/) {}
    /*103 */ virtual void GetFrequencyCenterLimits(double* /*max*/, double* /*min*/) {}
    /*104 */ virtual void GetFrequencySpanLimits(double* /*max*/, double* /*min*/) {}
    /*105 */ virtual void GetSweepTimeMin(double* /*value*/) {}
    /*106 */ virtual void GetSweepTimeMax(double* /*value*/) {}
    /*107 */ virtual void GetVoltageOffsetMin(double* /*value*/) {}
    /*108 */ virtual void GetVoltageOffsetMax(double* /*value*/) {}
    /*109 */ virtual void SetOutputImpedance(OutputImpedance /*code*/, int32_t /*flag*/) {}
    /*110 */ virtual void GetOutputImpedance(OutputImpedance* /*code*/) {}
    /*111 */ virtual void SetOutputLoad(OutputLoad /*code*/, int32_t /*flag*/) {}
    /*112 */ virtual void GetOutputLoad(OutputLoad* /*code*/) {}
    /*113 */ virtual void SetFskSource(FskSource /*code*/, int32_t /*flag*/) {}
    /*114 */ virtual void GetFskSource(FskSource* /*code*/) {}
    /*115 */ virtual void SetFskFrequencies(double /*f1*/, double /*f2*/, int32_t /*flag*/) {}
    /*116 */ virtual void GetFskFrequencies(double* /*f1*/, double* /*f2*/) {}
    /*117 */ virtual void SetOutputFilter(OutputFilter /*code*/, int32_t /*flag*/) {}
    /*118 */ virtual void GetOutputFilter(OutputFilter* /*code*/) {}
    /*119 */ virtual void QueryOperationCondition(int16_t* /*running*/) {}
    /*120 */ virtual void SetInput1Impedance(InputImpedance /*code*/, int32_t /*flag*/) {}
    /*121 */ virtual void SetInput2Impedance(InputImpedance /*code*/, int32_t /*flag*/) {}
    /*122 */ virtual void SetOutput2Impedance(Output2Impedance /*code*/, int32_t /*flag*/) {}
    /*123 */ virtual void SetOutput3Impedance(OutputImpedance /*code*/, int32_t /*flag*/) {}
    /*124 */ virtual void SetOutput4Impedance(OutputImpedance /*code*/, int32_t /*flag*/) {}
    /*125 */ virtual void GetInput1Impedance(InputImpedance* /*code*/) {}
    /*126 */ virtual void GetInput2Impedance(InputImpedance* /*code*/) {}
    /*127 */ virtual void GetOutput2Impedance(Output2Impedance* /*code*/) {}
    /*128 */ virtual void GetOutput3Impedance(OutputImpedance* /*code*/) {}
    /*129 */ virtual void GetOutput4Impedance(OutputImpedance* /*code*/) {}
    /*130 */ virtual void SetOutput2Attenuation(Attenuation /*code*/, int32_t /*flag*/) {}
    /*131 */ virtual void GetOutput2Attenuation(Attenuation* /*code*/) {}
    /*132 */ virtual void SetInput1Attenuation(int16_t /*value*/, int32_t /*flag*/) {}
    /*133 */ virtual void SetInput2Attenuation(int16_t /*value*/, int32_t /*flag*/) {}
    /*134 */ virtual void GetInput1Attenuation(int16_t* /*value*/) {}
    /*135 */ virtual void GetInput2Attenuation(int16_t* /*value*/) {}
    /*136 */ virtual void SetOutput2State(OnOff /*code*/, int32_t /*flag*/) {}
    /*137 */ virtual void GetOutput2State(OnOff* /*state*/) {}
    /*138 */ virtual int32_t QueryOptions() { return 1; }
    /*139 */ virtual const char* QueryIdentity() { return text.c_str(); }
    /*140 */ virtual const char* GetDriverRevision() { return "Emulated"; }
    /*141 */ virtual const char* GetFirmwareRevision() { return "Emulated"; }
    // The contents of the lists defined in the instrument, for a setup: the
    // selected segment's voltages, the selected sequence's segment names and
    // dwell counts, and the frequency list's points, each as the instrument's
    // comma-separated reply.
    /*142 */ virtual void GetSegmentVoltages(std::string* /*list*/) {}
    /*143 */ virtual void GetSequenceSegments(std::string* /*list*/) {}
    /*144 */ virtual void GetSequenceDwellCounts(std::string* /*list*/) {}
    /*145 */ virtual void GetFrequencyListPoints(std::string* /*list*/) {}
    // One line of SCPI as the operator typed it, sent as it is: a command,
    // or a query whose reply goes into `reply` (at most
    // kCommandLineReplyBytes of it; `cut` tells whether there was more).
    // Only a live instrument has anyone to send it to: the others refuse
    // with kStatusNoInstrument.
    /*146 */ virtual void SendCommandLine(const char* /*command*/) { RefuseCommandLine(); }
    /*147 */ virtual void QueryCommandLine(const char* /*query*/, std::string& /*reply*/,
                                           bool& /*cut*/) {
        RefuseCommandLine();
    }

    // The driver session of a live instrument; 0 in the emulation.
    uint32_t session = 0;
    // 1 in a live instrument, 0 otherwise.
    int32_t live = 0;
    // Holds text results; a returned text stays valid until the next
    // operation that returns text.
    std::string text;
    // The status stored by the last operation that stores one.
    int32_t lastStatus = 0;

private:
    void RefuseCommandLine() {
        lastStatus = kStatusNoInstrument;
        throw InstrumentError();
    }
};
