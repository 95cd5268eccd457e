// The live instrument: every operation becomes a call of the instrument
// driver with an SCPI command or query. The driver's status is kept in
// lastStatus; a negative one raises InstrumentError (with the few exceptions
// noted at the operations). Many settings are also cached here: a get
// operation writes the cached value into its output before it asks the
// instrument, so the caller holds a sensible value even when the query fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "instrument/DriverBinding.h"
#include "instrument/DriverCalls.h"
#include "instrument/Instrument.h"
#include "instrument/InstrumentLink.h"
#include "instrument/VisaBinding.h"
#include "settings/Codes.h"

class CLiveInstrument : public CInstrument, public CLinkOwner {
public:
    // `vi` is the session kvx7720_init opened; `visa` supplies viWrite and
    // viRead for the option probe, which talks to `vi` directly.
    // `functionCode` is where the program keeps the function in use (the
    // settings record's field): a DC output has no frequency to send or ask.
    // The driver calls run on a worker thread of the instrument's own
    // (Mode::Direct: on the caller's thread); `waiter` (the operator) waits
    // for those that take long, and must outlive the instrument.
    CLiveInstrument(ViSession vi, const DriverBinding& driver, const VisaBinding& visa,
                    const FunctionCode& functionCode, CCallWaiter& waiter,
                    CInstrumentLink::Mode mode = CInstrumentLink::Mode::Worker);
    ~CLiveInstrument() override;

    // The resource the session was opened on, and the I/O time-out set on
    // it, for Reopen.
    void SetResource(const std::string& descriptor, int32_t timeoutMs);
    CInstrumentLink& Link() override { return link; }
    std::string Reopen() override;

    void Reset() override;
    const char* ErrorQuery(int32_t* code) override;
    const char* ErrorMessage(int32_t status) override;
    const char* SelfTest(int32_t* result) override;
    void ClearStatus() override;
    void QueryOperationComplete(int16_t* complete) override;
    void ReadStatusByte(int16_t* statusByte) override;
    void SetArmStartCountInfinite() override;
    void SetArmSweepCountInfinite() override;
    void SetSweepTriggerSource(TriggerSource code, int32_t flag) override;
    void SetSweepTriggerTimer(double value, int32_t flag) override;
    void SetFunction(FunctionCode code, int32_t flag) override;
    void GetFunction(FunctionCode* code) override;
    void SetUserFunction(const char* name, int32_t flag) override;
    void SetFrequencyMode(FrequencyMode code, int32_t flag) override;
    void GetFrequencyMode(FrequencyMode* code) override;
    void SetFrequency(double value, int32_t flag) override;
    void GetFrequency(double* value) override;
    void SetFrequencyCw(double value, int32_t flag) override;
    void SelectSequence(const char* name, int32_t flag) override;
    void DeleteSelectedSequence() override;
    void DefineSequenceLength(int16_t length, int32_t flag) override;
    void SelectSegment(const char* name, int32_t flag) override;
    void GetSegmentCatalog(char* buffer) override;
    void GetSequenceCatalog(char* buffer) override;
    void SetSequenceDwellCounts(const char* list, int32_t flag) override;
    void SetSequenceSegments(const char* list, int32_t flag) override;
    void DefineSegmentLength(int32_t length, int32_t flag) override;
    void SetFrequencyListPoints(const char* list, int32_t flag) override;
    void SetFrequencyListFormat(const char* format, int32_t flag) override;
    void SetSegmentVoltages(const char* list, int32_t flag) override;
    void DeleteSelectedSegment() override;
    void SetOutputState(OnOff code, int32_t flag) override;
    void GetOutputState(OnOff* state) override;
    void SetOutputAmplitude(int16_t value, int32_t flag) override;
    void GetOutputAmplitude(int16_t* value) override;
    void SetRampPolarity(Polarity code, int32_t flag) override;
    void GetRampPolarity(Polarity* code) override;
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
    void Initiate() override;
    void Abort() override;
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
    void SetFskSource(FskSource code, int32_t flag) override;
    void GetFskSource(FskSource* code) override;
    void SetFskFrequencies(double f1, double f2, int32_t flag) override;
    void GetFskFrequencies(double* f1, double* f2) override;
    void SetOutputFilter(OutputFilter code, int32_t flag) override;
    void GetOutputFilter(OutputFilter* code) override;
    void QueryOperationCondition(int16_t* running) override;
    void SetInput1Impedance(InputImpedance code, int32_t flag) override;
    void SetInput2Impedance(InputImpedance code, int32_t flag) override;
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
    int32_t QueryOptions() override;
    const char* QueryIdentity() override;
    void GetSegmentVoltages(std::string* list) override;
    void GetSequenceSegments(std::string* list) override;
    void GetSequenceDwellCounts(std::string* list) override;
    void GetFrequencyListPoints(std::string* list) override;
    const char* GetDriverRevision() override;
    const char* GetFirmwareRevision() override;
    void SendCommandLine(const char* command) override;
    void QueryCommandLine(const char* query, std::string& reply, bool& cut) override;

    // The status stored when the driver lacks the function an operation
    // needs, when a code has no keyword, and when a catalog does not fit the
    // caller's buffer.
    static constexpr int32_t kStatusMissingFunction = ::kStatusMissingFunction;
    static constexpr int32_t kStatusInvalidCode = ::kStatusInvalidCode;
    static constexpr int32_t kStatusCatalogTooLong = ::kStatusCatalogTooLong;

    // The last value set for each cached setting, with its default. Codes
    // are kept by their numbers.
    struct Cache {
        int16_t function = CodeNumber(FunctionCode::Sine);
        int16_t frequencyMode = CodeNumber(FrequencyMode::Cw);
        double frequency = 0.0;
        double cwFrequency = 1000.0;
        int16_t outputState = CodeNumber(OnOff::Off);
        int16_t outputAmplitude = 0;
        double amplitude = 0.0;
        double offset = 0.0;
        double secondaryOffset = 0.0;
        int16_t voltageUnit = CodeNumber(VoltageUnit::Dbm);
        double start = 1000.0;
        double stop = 2000.0;
        double center = 1500.0;
        double span = 1000.0;
        double sweepTime = 1.0;
        int16_t direction = CodeNumber(SweepDirection::Up);
        int16_t referenceSource = CodeNumber(ReferenceSource::Internal1);
        double externalReference = 1.0;
        int16_t amState = CodeNumber(OnOff::Off);
        int16_t pmState = CodeNumber(OnOff::Off);
        double maximumAmplitude = 5.12;
        int16_t outputImpedance = CodeNumber(OutputImpedance::Ohms50);
        int16_t outputLoad = CodeNumber(OutputLoad::Ohms50);
        int16_t fskSource = CodeNumber(FskSource::Ttlt0);
        int16_t input1Attenuation = 0;
        int16_t input2Attenuation = 0;
        int16_t output2State = CodeNumber(OnOff::On);
        // The companion module's power-on settings.
        int16_t input1Impedance = CodeNumber(InputImpedance::Ohms75);
        int16_t input2Impedance = CodeNumber(InputImpedance::Ohms75);
        int16_t output2Impedance = CodeNumber(Output2Impedance::Ohms50);
        int16_t output3Impedance = CodeNumber(OutputImpedance::Ohms50);
        int16_t output4Impedance = CodeNumber(OutputImpedance::Ohms50);
    };
    const Cache& cached() const { return cache; }

    // The I/O trace that records each driver call from now on; null: none.
    void SetTrace(CTraceRecorder* trace) { calls.SetTrace(trace); }
    CTraceRecorder* Trace() const { return calls.Trace(); }
    // The program message of the last command or query sent ("SOUR:FUNC:USER
    // NOSEG"), so that an error read after it can name it.
    const std::string& LastCommand() const { return lastCommand; }

    // The text "*IDN?" leaves when the instrument does not answer.
    static constexpr const char* kNoIdentityText =
        "<Unable to get IDN string.  Exit SFP as soon as possible.  Set 7720 servant area to 0, "
        "remove any 7721's.  Rerun SFP, do 'About' in menu.>";

    // The rows of the command table, one per operation that it drives.
    enum class Op : uint8_t;

private:
    std::string lastCommand;
    // Notes `command` with `parameter` as the last one sent.
    void NoteCommand(const char* command, const std::string& parameter = {});
    // Stores the status; a negative one raises InstrumentError.
    void Check(int32_t status);

    // The table's operations. A set caches its value first (a keyword only
    // once the code is known to have one), then sends; a get writes the
    // cached value into its output first, then asks.
    void Send(Op op);
    void SendNumber(Op op, int32_t number, int32_t flag);
    void SendReal(Op op, double value, int32_t flag);
    void SendText(Op op, const char* text, int32_t flag);
    void AskNumber(Op op, int16_t& number);
    void AskReal(Op op, double* value);
    // A code (or a plain 16-bit value) by its number.
    template <class T> void SetNumber(Op op, T value, int32_t flag);
    template <class T> void GetNumber(Op op, T* value);
    // Two limits, into `max` and then into `min`.
    void AskLimits(Op maxOp, Op minOp, double* max, double* min);

    // The driver calls, each with its operation's name and command text.
    void CommandString(Op op, const char* parameter, int32_t flag);
    void QueryInt16(Op op, int16_t* value);
    void QueryReal(Op op, double* value);
    // Reads the reply into a buffer of `size` characters, always terminated.
    void QueryText(Op op, char* buffer, std::size_t size);
    // A catalog into the caller's buffer of kCatalogBufferSize: only a whole
    // catalog, and only when the query succeeds.
    void QueryCatalog(Op op, char* buffer);
    // A list query's whole reply, without its line feed.
    void QueryList(Op op, std::string* list);
    // The driver's revision texts.
    const char* Revision(bool firmware);

    // Takes the driver calls off the caller's thread; declared before the
    // calls, so that it outlives them.
    CInstrumentLink link;
    // Every driver call passes here.
    CDriverCalls calls;
    std::string resource;
    int32_t reopenTimeoutMs = 12000;
    const FunctionCode& functionCode;
    Cache cache;
};
