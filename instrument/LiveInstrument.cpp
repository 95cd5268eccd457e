#include "instrument/LiveInstrument.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keyword lists: a code is the position of its keyword.
constexpr std::array<const char*, 4> kTriggerSources{"BUS", "HOLD", "LINK", "TIM"};
constexpr std::array<const char*, 6> kFunctions{"DC", "SIN", "SQU", "TRI", "RAMP", "USER"};
constexpr std::array<const char*, 5> kFrequencyModes{"CW", "FIX", "SWE", "LIST", "FSK"};
constexpr std::array<const char*, 2> kPolarities{"NORM", "INV"};
constexpr std::array<const char*, 2> kPhaseUnits{"DEG", "RAD"};
constexpr std::array<const char*, 2> kOffOn{"OFF", "ON"};
constexpr std::array<const char*, 2> kZeroOne{"0", "1"};
constexpr std::array<const char*, 4> kModulationSources{"DPOR", "INT", "VXI", "LBUS"};
constexpr std::array<const char*, 2> kSpacings{"LOG", "LIN"};
constexpr std::array<const char*, 6> kVoltageUnits{"DBM", "V", "VPK", "VPP", "VRMS", "W"};
constexpr std::array<const char*, 2> kDirections{"UP", "DOWN"};
constexpr std::array<const char*, 6> kReferenceSources{"INT1",  "INT2",  "EXT",
                                                       "CLK10", "ECLT0", "ECLT1"};
// The instrument answers the internal reference as "INT".
constexpr std::array<const char*, 6> kReferenceReplies{"INT",   "INT2",  "EXT",
                                                       "CLK10", "ECLT0", "ECLT1"};
constexpr std::array<const char*, 2> kImpedances{"50", "75"};
constexpr std::array<const char*, 2> kImpedanceReplies{"+5.00000000E+001", "+7.50000000E+001"};
constexpr std::array<const char*, 3> kLoads{"50", "75", "INF"};
constexpr std::array<const char*, 3> kLoadReplies{"+5.00000000E+001", "+7.50000000E+001",
                                                  "+9.90000000E+037"};
constexpr std::array<const char*, 9> kFskSources{"EXT",   "TTLT0", "TTLT1", "TTLT2", "TTLT3",
                                                 "TTLT4", "TTLT5", "TTLT6", "TTLT7"};
constexpr std::array<const char*, 3> kInputImpedances{"50", "75", "1E6"};
constexpr std::array<const char*, 3> kOutput2Impedances{"0", "50", "75"};

constexpr std::array<double, 3> kInputOhms{50.0, 75.0, 1000000.0};
constexpr std::array<double, 3> kOutput2Ohms{0.0, 50.0, 75.0};
constexpr std::array<double, 2> kOutputOhms{50.0, 75.0};

// Reply buffers.
constexpr std::size_t kKeywordReply = 20;
constexpr std::size_t kFskSourceReply = 100;
constexpr std::size_t kFskFrequenciesReply = 50;
// The driver's message and revision texts.
constexpr std::size_t kMessageSize = 256;
// The option probe's reply.
constexpr std::size_t kOptionReply = 100;

// Removes one trailing line feed, the end of the instrument's message.
void StripLineFeed(char* text) {
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = '\0';
}

// The driver's functions take the command text as a plain char pointer but
// never write through it.
char* Text(const char* s) {
    return const_cast<char*>(s);
}

} // namespace

CLiveInstrument::CLiveInstrument(ViSession session_, const DriverBinding& driver_,
                                 const VisaBinding& visa_, const FunctionCode& functionCode_)
    : vi(session_), driver(driver_), visa(visa_), functionCode(functionCode_) {
    session = vi;
    live = 1;
}

CLiveInstrument::~CLiveInstrument() {
    if (driver.close)
        driver.close(vi);
}

void CLiveInstrument::Check(int32_t status) {
    lastStatus = status;
    if (status < 0)
        throw InstrumentError();
}

void CLiveInstrument::RequireKeyword(Keywords keywords, int16_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= keywords.size())
        Check(kStatusInvalidCode);
}

void CLiveInstrument::Command(const char* command) {
    Check(driver.cmd ? driver.cmd(vi, Text(command)) : kStatusMissingFunction);
}

void CLiveInstrument::CommandInt(const char* command, int32_t value, int32_t flag) {
    Check(driver.cmdInt ? driver.cmdInt(vi, Text(command), value, flag) : kStatusMissingFunction);
}

int32_t CLiveInstrument::CommandRealStatus(const char* command, double value, int32_t flag) {
    return driver.cmdReal ? driver.cmdReal(vi, Text(command), value, flag) : kStatusMissingFunction;
}

void CLiveInstrument::CommandReal(const char* command, double value, int32_t flag) {
    Check(CommandRealStatus(command, value, flag));
}

void CLiveInstrument::CommandString(const char* command, const char* parameter, int32_t flag) {
    Check(driver.cmdString ? driver.cmdString(vi, Text(command), Text(parameter), flag)
                           : kStatusMissingFunction);
}

void CLiveInstrument::CommandKeyword(const char* command, Keywords keywords, int16_t code,
                                     int32_t flag) {
    RequireKeyword(keywords, code);
    CommandString(command, keywords[static_cast<std::size_t>(code)], flag);
}

void CLiveInstrument::QueryInt16(const char* query, int16_t* value) {
    Check(driver.cmdInt16_Q ? driver.cmdInt16_Q(vi, Text(query), value) : kStatusMissingFunction);
}

void CLiveInstrument::QueryReal(const char* query, double* value) {
    Check(driver.cmdReal64_Q ? driver.cmdReal64_Q(vi, Text(query), value) : kStatusMissingFunction);
}

void CLiveInstrument::QueryText(const char* query, char* buffer, std::size_t size) {
    buffer[0] = '\0';
    const int32_t status =
        driver.cmdString_Q ? driver.cmdString_Q(vi, Text(query), static_cast<ViInt32>(size), buffer)
                           : kStatusMissingFunction;
    // Whatever the driver wrote, the text ends inside the buffer.
    buffer[size - 1] = '\0';
    Check(status);
}

int16_t CLiveInstrument::QueryKeywordNumber(const char* query, Keywords keywords,
                                            std::size_t size) {
    std::array<char, kFskSourceReply> buffer{};
    QueryText(query, buffer.data(), std::min(size, buffer.size()));
    StripLineFeed(buffer.data());
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (std::strcmp(buffer.data(), keywords[i]) == 0)
            return static_cast<int16_t>(i);
    }
    return -1;
}

void CLiveInstrument::QueryLimits(const char* maxQuery, const char* minQuery, double* max,
                                  double* min) {
    QueryReal(maxQuery, max);
    QueryReal(minQuery, min);
}

int16_t CLiveInstrument::QueryImpedanceNumber(const char* query, std::span<const double> ohms,
                                              int16_t cached) {
    double reply = -1.0;
    QueryReal(query, &reply);
    for (std::size_t i = 0; i < ohms.size(); ++i) {
        if (reply == ohms[i])
            return static_cast<int16_t>(i);
    }
    return cached;
}

// ---------------------------------------------------------------------------
// Session, status and error queue

void CLiveInstrument::Reset() {
    cache = Cache{};
    if (driver.reset)
        driver.reset(vi);
}

const char* CLiveInstrument::ErrorQuery(int32_t* code) {
    if (!driver.error_query)
        return nullptr;
    std::array<char, kMessageSize> message{};
    ViInt32 number = 0;
    const int32_t status = driver.error_query(vi, &number, message.data());
    if (status < 0)
        return nullptr;
    message.back() = '\0';
    *code = number;
    text = message.data();
    return text.c_str();
}

// Without the driver's function there is no message to show.
const char* CLiveInstrument::ErrorMessage(int32_t status) {
    if (!driver.error_message)
        return nullptr;
    std::array<char, kMessageSize> message{};
    driver.error_message(vi, status, message.data());
    message.back() = '\0';
    text = message.data();
    return text.c_str();
}

const char* CLiveInstrument::SelfTest(int32_t* result) {
    std::array<char, kMessageSize> message{};
    ViInt16 outcome = 0;
    const int32_t status =
        driver.self_test ? driver.self_test(vi, &outcome, message.data()) : kStatusMissingFunction;
    message.back() = '\0';
    *result = outcome;
    text = message.data();
    Check(status);
    return text.c_str();
}

void CLiveInstrument::ClearStatus() {
    Command("*CLS");
}

void CLiveInstrument::QueryOperationComplete(int16_t* complete) {
    // The driver's flag is an unsigned 16-bit boolean of the same size.
    Check(driver.opc_Q ? driver.opc_Q(vi, reinterpret_cast<ViPBoolean>(complete))
                       : kStatusMissingFunction);
}

void CLiveInstrument::ReadStatusByte(int16_t* statusByte) {
    Check(driver.readStatusByte_Q ? driver.readStatusByte_Q(vi, statusByte)
                                  : kStatusMissingFunction);
}

// ---------------------------------------------------------------------------
// Trigger, function and frequency

void CLiveInstrument::SetArmStartCountInfinite() {
    Command("ARM:STAR:LAY1:COUN INF");
}

void CLiveInstrument::SetArmSweepCountInfinite() {
    Command("ARM:SWE:COUN INF");
}

void CLiveInstrument::SetSweepTriggerSource(TriggerSource code, int32_t flag) {
    CommandKeyword("TRIG:SWE:SOUR ", kTriggerSources, CodeNumber(code), flag);
}

void CLiveInstrument::SetSweepTriggerTimer(double value, int32_t flag) {
    CommandReal("TRIG:SWE:TIM ", value, flag);
}

void CLiveInstrument::SetFunction(FunctionCode code, int32_t flag) {
    RequireKeyword(kFunctions, CodeNumber(code));
    cache.function = code;
    CommandKeyword("SOUR:FUNC ", kFunctions, CodeNumber(code), flag);
}

void CLiveInstrument::GetFunction(FunctionCode* code) {
    *code = cache.function;
    QueryKeyword("SOUR:FUNC?", kFunctions, kKeywordReply, code);
}

void CLiveInstrument::SetUserFunction(const char* name, int32_t flag) {
    CommandString("SOUR:FUNC:USER ", name, flag);
}

void CLiveInstrument::SetFrequencyMode(FrequencyMode code, int32_t flag) {
    RequireKeyword(kFrequencyModes, CodeNumber(code));
    cache.frequencyMode = code;
    CommandKeyword("SOUR:FREQ:MODE ", kFrequencyModes, CodeNumber(code), flag);
}

void CLiveInstrument::GetFrequencyMode(FrequencyMode* code) {
    *code = cache.frequencyMode;
    QueryKeyword("SOUR:FREQ:MODE? ", kFrequencyModes, kKeywordReply, code);
}

// A DC output has no frequency: nothing is sent, and the frequency reads 0.
void CLiveInstrument::SetFrequency(double value, int32_t flag) {
    if (functionCode == FunctionCode::Dc) {
        cache.frequency = 0.0;
        return;
    }
    cache.frequency = value;
    CommandReal("SOUR:FREQ ", value, flag);
}

void CLiveInstrument::GetFrequency(double* value) {
    *value = cache.frequency;
    if (functionCode != FunctionCode::Dc)
        QueryReal("SOUR:FREQ? ", value);
}

void CLiveInstrument::SetFrequencyCw(double value, int32_t flag) {
    cache.cwFrequency = value;
    CommandReal("SOUR:FREQ1:CW ", value, flag);
}

// ---------------------------------------------------------------------------
// Segments, sequences and lists

void CLiveInstrument::SelectSequence(const char* name, int32_t flag) {
    CommandString("SOUR:LIST:SSEQ:SEL ", name, flag);
}

void CLiveInstrument::DeleteSelectedSequence() {
    Command("SOUR:LIST:SSEQ:DEL:SEL ");
}

void CLiveInstrument::DefineSequenceLength(int16_t length, int32_t flag) {
    CommandInt("SOUR:LIST:SSEQ:DEF ", length, flag);
}

void CLiveInstrument::SelectSegment(const char* name, int32_t flag) {
    CommandString("SOUR:LIST:SEGM:SEL ", name, flag);
}

// The line feed that ends the reply is no part of the last name.
void CLiveInstrument::GetSegmentCatalog(char* buffer) {
    QueryText("SOUR:LIST:SEGM:CAT? ", buffer, kCatalogBufferSize);
    StripLineFeed(buffer);
}

void CLiveInstrument::GetSequenceCatalog(char* buffer) {
    QueryText("SOUR:LIST:SSEQ:CAT?", buffer, kCatalogBufferSize);
    StripLineFeed(buffer);
}

void CLiveInstrument::SetSequenceDwellCounts(const char* list, int32_t flag) {
    CommandString("SOUR:LIST:SSEQ:DWEL:COUN ", list, flag);
}

void CLiveInstrument::SetSequenceSegments(const char* list, int32_t flag) {
    CommandString("SOUR:LIST:SSEQ:SEQ", list, flag);
}

void CLiveInstrument::DefineSegmentLength(int16_t length, int32_t flag) {
    CommandInt("SOUR:LIST:SEGM:DEF ", length, flag);
}

void CLiveInstrument::SetFrequencyListPoints(const char* list, int32_t flag) {
    CommandString("SOUR:LIST2:FREQ ", list, flag);
}

void CLiveInstrument::SetFrequencyListFormat(const char* format, int32_t flag) {
    CommandString("SOUR:LIST2:FORM ", format, flag);
}

void CLiveInstrument::SetSegmentVoltages(const char* list, int32_t flag) {
    CommandString("SOUR:LIST:SEGM:VOLT ", list, flag);
}

void CLiveInstrument::DeleteSelectedSegment() {
    Command("SOUR:LIST:SEGM:DEL:SEL ");
}

// ---------------------------------------------------------------------------
// Output, modulation and voltage

void CLiveInstrument::SetOutputState(OnOff code, int32_t flag) {
    cache.outputState = code;
    CommandInt("OUTP:STAT ", CodeNumber(code), flag);
}

void CLiveInstrument::GetOutputState(OnOff* state) {
    *state = cache.outputState;
    QueryCodeNumber("OUTP:STAT?", state);
}

void CLiveInstrument::SetOutputAmplitude(int16_t value, int32_t flag) {
    cache.outputAmplitude = value;
    CommandInt("OUTP:AMPL ", value, flag);
}

void CLiveInstrument::GetOutputAmplitude(int16_t* value) {
    *value = cache.outputAmplitude;
    QueryInt16("OUTP:AMPL?", value);
}

void CLiveInstrument::SetRampPolarity(Polarity code, int32_t flag) {
    CommandKeyword("SOUR:RAMP:POL", kPolarities, CodeNumber(code), flag);
}

void CLiveInstrument::GetRampPolarity(Polarity* code) {
    QueryKeyword("SOUR:RAMP:POL?", kPolarities, kKeywordReply, code);
}

void CLiveInstrument::SetPhaseModulationUnits(PmUnits code, int32_t flag) {
    CommandKeyword("SOUR:PM:UNIT", kPhaseUnits, CodeNumber(code), flag);
}

void CLiveInstrument::GetPhaseModulationUnits(PmUnits* code) {
    QueryKeyword("SOUR:PM:UNIT?", kPhaseUnits, kKeywordReply, code);
}

void CLiveInstrument::SetPhaseModulationDeviation(double value, int32_t flag) {
    CommandReal("SOUR:PM:DEV ", value, flag);
}

void CLiveInstrument::GetPhaseModulationDeviation(double* value) {
    QueryReal("SOUR:PM:DEV? ", value);
}

void CLiveInstrument::SetPhaseModulationState(OnOff code, int32_t flag) {
    CommandKeyword("SOUR:PM:STAT", kOffOn, CodeNumber(code), flag);
}

void CLiveInstrument::GetPhaseModulationState(OnOff* state) {
    QueryKeyword("SOUR:PM:STAT?", kZeroOne, kKeywordReply, state);
}

void CLiveInstrument::SetPhaseModulationSource(PmSource code, int32_t flag) {
    CommandKeyword("SOUR:PM:SOUR", kModulationSources, CodeNumber(code), flag);
}

void CLiveInstrument::GetPhaseModulationSource(PmSource* code) {
    QueryKeyword("SOUR:PM:SOUR?", kModulationSources, kKeywordReply, code);
}

void CLiveInstrument::SetSweepSpacing(SweepSpacing code, int32_t flag) {
    CommandKeyword("SOUR:SWE:SPAC", kSpacings, CodeNumber(code), flag);
}

void CLiveInstrument::GetSweepSpacing(SweepSpacing* code) {
    QueryKeyword("SOUR:SWE:SPAC?", kSpacings, kKeywordReply, code);
}

void CLiveInstrument::SetVoltage(double value, int32_t flag) {
    cache.amplitude = value;
    CommandReal("VOLT", value, flag);
}

void CLiveInstrument::GetVoltage(double* value) {
    *value = cache.amplitude;
    QueryReal("VOLT?", value);
}

// The two offsets keep their status for the caller to inspect but never
// raise: the panels re-read the offset whatever happened.
void CLiveInstrument::SetVoltageOffset(double value, int32_t /*flag*/) {
    cache.offset = value;
    lastStatus = CommandRealStatus("VOLT:OFFSET", value, 1);
}

void CLiveInstrument::GetVoltageOffset(double* value) {
    *value = cache.offset;
    QueryReal("VOLT:OFFSET?", value);
}

void CLiveInstrument::SetSecondaryOffset(double value, int32_t /*flag*/) {
    cache.secondaryOffset = value;
    lastStatus = CommandRealStatus("SOUR2:VOLT:LEV:IMM:OFFS", value, 1);
}

void CLiveInstrument::GetSecondaryOffset(double* value) {
    *value = cache.secondaryOffset;
    QueryReal("SOUR2:VOLT:LEV:IMM:OFFS?", value);
}

void CLiveInstrument::SetVoltageUnit(VoltageUnit code, int32_t flag) {
    RequireKeyword(kVoltageUnits, CodeNumber(code));
    cache.voltageUnit = code;
    CommandKeyword("SOUR:VOLT:UNIT", kVoltageUnits, CodeNumber(code), flag);
}

void CLiveInstrument::GetVoltageUnit(VoltageUnit* code) {
    *code = cache.voltageUnit;
    QueryKeyword("SOUR:VOLT:UNIT?", kVoltageUnits, kKeywordReply, code);
}

// ---------------------------------------------------------------------------
// Sweep. The instrument couples the four sweep quantities itself, so the
// pair mode is not sent.

void CLiveInstrument::SetFrequencyStart(double value, SweepPairMode /*pairMode*/, int32_t flag) {
    cache.start = value;
    CommandReal("SOUR:FREQ:STAR", value, flag);
}

void CLiveInstrument::GetFrequencyStart(double* value) {
    *value = cache.start;
    QueryReal("SOUR:FREQ:STAR?", value);
}

void CLiveInstrument::SetFrequencyStop(double value, SweepPairMode /*pairMode*/, int32_t flag) {
    cache.stop = value;
    CommandReal("SOUR:FREQ:STOP", value, flag);
}

void CLiveInstrument::GetFrequencyStop(double* value) {
    *value = cache.stop;
    QueryReal("SOUR:FREQ:STOP?", value);
}

void CLiveInstrument::SetFrequencyCenter(double value, SweepPairMode /*pairMode*/, int32_t flag) {
    cache.center = value;
    CommandReal("SOUR:FREQ:CENT", value, flag);
}

void CLiveInstrument::GetFrequencyCenter(double* value) {
    *value = cache.center;
    QueryReal("SOUR:FREQ:CENT?", value);
}

void CLiveInstrument::SetFrequencySpan(double value, SweepPairMode /*pairMode*/, int32_t flag) {
    cache.span = value;
    CommandReal("SOUR:FREQ:SPAN", value, flag);
}

void CLiveInstrument::GetFrequencySpan(double* value) {
    *value = cache.span;
    QueryReal("SOUR:FREQ:SPAN?", value);
}

void CLiveInstrument::SetFrequencyRange(int16_t value, int32_t flag) {
    CommandInt("SOUR:FREQ:RANG ", value, flag);
}

void CLiveInstrument::GetFrequencyRange(int16_t* value) {
    QueryInt16("SOUR:FREQ:RANG? ", value);
}

void CLiveInstrument::SetSweepTime(double value, int32_t flag) {
    cache.sweepTime = value;
    CommandReal("SOUR:SWE:TIME", value, flag);
}

void CLiveInstrument::GetSweepTime(double* value) {
    *value = cache.sweepTime;
    QueryReal("SOUR:SWE:TIME?", value);
}

void CLiveInstrument::SetSweepDirection(SweepDirection code, int32_t flag) {
    RequireKeyword(kDirections, CodeNumber(code));
    cache.direction = code;
    CommandKeyword("SOUR:SWE:DIR ", kDirections, CodeNumber(code), flag);
}

void CLiveInstrument::GetSweepDirection(SweepDirection* code) {
    *code = cache.direction;
    QueryKeyword("SOUR:SWE:DIR? ", kDirections, kKeywordReply, code);
}

// Starting a generator that already runs would restart its signal, so a
// running instrument is left alone.
void CLiveInstrument::Initiate() {
    int16_t running = 0;
    QueryOperationCondition(&running);
    if (running == 1)
        return;
    Command("INIT:IMM");
}

void CLiveInstrument::Abort() {
    Command("ABOR");
}

// ---------------------------------------------------------------------------
// Reference oscillator and modulation states

void CLiveInstrument::SetReferenceSource(ReferenceSource code, int32_t flag) {
    RequireKeyword(kReferenceSources, CodeNumber(code));
    cache.referenceSource = code;
    CommandKeyword("SOUR:ROSC:SOUR", kReferenceSources, CodeNumber(code), flag);
}

void CLiveInstrument::GetReferenceSource(ReferenceSource* code) {
    *code = cache.referenceSource;
    QueryKeyword("SOUR:ROSC:SOUR?", kReferenceReplies, kKeywordReply, code);
}

void CLiveInstrument::SetReferenceExternalFrequency(double value, int32_t flag) {
    cache.externalReference = value;
    CommandReal("SOUR:ROSC:FREQ:EXT", value, flag);
}

void CLiveInstrument::GetReferenceExternalFrequency(double* value) {
    *value = cache.externalReference;
    QueryReal("SOUR:ROSC:FREQ:EXT?", value);
}

void CLiveInstrument::SetAmState(OnOff code, int32_t flag) {
    cache.amState = code;
    CommandInt("SOUR:AM:STAT", CodeNumber(code), flag);
}

void CLiveInstrument::GetAmState(OnOff* state) {
    *state = cache.amState;
    QueryCodeNumber("SOUR:AM:STAT?", state);
}

void CLiveInstrument::SetPmState(OnOff code, int32_t flag) {
    cache.pmState = code;
    CommandInt("SOUR:PM:STAT", CodeNumber(code), flag);
}

void CLiveInstrument::GetPmState(OnOff* state) {
    *state = cache.pmState;
    QueryCodeNumber("SOUR:PM:STAT?", state);
}

// ---------------------------------------------------------------------------
// Limits

void CLiveInstrument::GetVoltageMax(double* value) {
    *value = cache.maximumAmplitude;
    QueryReal("VOLT? MAX", value);
    cache.maximumAmplitude = *value;
}

void CLiveInstrument::GetVoltageMin(double* value) {
    QueryReal("VOLT? MIN", value);
}

void CLiveInstrument::GetFrequencyMin(double* value) {
    QueryReal("FREQ? MIN", value);
}

void CLiveInstrument::GetFrequencyMax(double* value) {
    QueryReal("FREQ? MAX", value);
}

void CLiveInstrument::GetFrequencyStopLimits(double* max, double* min) {
    QueryLimits("SOUR:FREQ:STOP? MAX", "SOUR:FREQ:STOP? MIN", max, min);
}

void CLiveInstrument::GetFrequencyStartLimits(double* max, double* min) {
    QueryLimits("SOUR:FREQ:STAR? MAX", "SOUR:FREQ:STAR? MIN", max, min);
}

void CLiveInstrument::GetFrequencyCenterLimits(double* max, double* min) {
    QueryLimits("SOUR:FREQ:CENT? MAX", "SOUR:FREQ:CENT? MIN", max, min);
}

void CLiveInstrument::GetFrequencySpanLimits(double* max, double* min) {
    QueryLimits("SOUR:FREQ:SPAN? MAX", "SOUR:FREQ:SPAN? MIN", max, min);
}

void CLiveInstrument::GetSweepTimeMin(double* value) {
    QueryReal("SOUR:SWE:TIME? MIN", value);
}

void CLiveInstrument::GetSweepTimeMax(double* value) {
    QueryReal("SOUR:SWE:TIME? MAX", value);
}

void CLiveInstrument::GetVoltageOffsetMin(double* value) {
    QueryReal("VOLT:OFFS? MIN", value);
}

void CLiveInstrument::GetVoltageOffsetMax(double* value) {
    QueryReal("VOLT:OFFS? MAX", value);
}

// ---------------------------------------------------------------------------
// Output impedance, load, FSK and filter

void CLiveInstrument::SetOutputImpedance(OutputImpedance code, int32_t flag) {
    RequireKeyword(kImpedances, CodeNumber(code));
    cache.outputImpedance = code;
    CommandKeyword("OUTP:IMP ", kImpedances, CodeNumber(code), flag);
}

void CLiveInstrument::GetOutputImpedance(OutputImpedance* code) {
    *code = cache.outputImpedance;
    QueryKeyword("OUTP:IMP?", kImpedanceReplies, kKeywordReply, code);
}

void CLiveInstrument::SetOutputLoad(OutputLoad code, int32_t flag) {
    RequireKeyword(kLoads, CodeNumber(code));
    cache.outputLoad = code;
    CommandKeyword("OUTP:LOAD ", kLoads, CodeNumber(code), flag);
}

void CLiveInstrument::GetOutputLoad(OutputLoad* code) {
    *code = cache.outputLoad;
    QueryKeyword("OUTP:LOAD?", kLoadReplies, kKeywordReply, code);
}

void CLiveInstrument::SetFskSource(FskSource code, int32_t flag) {
    RequireKeyword(kFskSources, CodeNumber(code));
    cache.fskSource = code;
    CommandKeyword("SOUR:FREQ:FSK:SOUR ", kFskSources, CodeNumber(code), flag);
}

void CLiveInstrument::GetFskSource(FskSource* code) {
    *code = cache.fskSource;
    QueryKeyword("FREQ:FSK:SOUR? ", kFskSources, kFskSourceReply, code);
}

void CLiveInstrument::SetFskFrequencies(double f1, double f2, int32_t /*flag*/) {
    char parameter[81];
    std::snprintf(parameter, sizeof parameter, "%g,%g", f1, f2);
    CommandString("SOUR:FREQ:FSK ", parameter, 1);
}

// "f1,f2": the second number follows the first comma; a reply without one
// leaves f2 as it was.
void CLiveInstrument::GetFskFrequencies(double* f1, double* f2) {
    std::array<char, kFskFrequenciesReply> reply{};
    QueryText("SOUR:FREQ:FSK? ", reply.data(), reply.size());
    *f1 = std::strtod(reply.data(), nullptr);
    if (const char* comma = std::strchr(reply.data(), ','))
        *f2 = std::strtod(comma + 1, nullptr);
}

void CLiveInstrument::SetOutputFilter(OutputFilter code, int32_t flag) {
    switch (code) {
    case OutputFilter::Off:
        CommandString("OUTP:FILT:LPAS:STAT ", "0", flag);
        break;
    case OutputFilter::Cutoff250kHz:
    case OutputFilter::Cutoff10MHz:
        CommandString("OUTP:FILT:LPAS:FREQ ", code == OutputFilter::Cutoff250kHz ? "MIN" : "MAX",
                      flag);
        CommandString("OUTP:FILT:LPAS:STAT ", "1", flag);
        break;
    default:
        Check(kStatusInvalidCode);
    }
}

// Off reads as 0; on reads as 1 or 2 by its cut-off, and a cut-off of any
// other value leaves the code as it was.
void CLiveInstrument::GetOutputFilter(OutputFilter* code) {
    double value = -1.0;
    QueryReal("OUTP:FILT:LPAS:STAT?", &value);
    if (value == 1.0)
        QueryReal("OUTP:FILT:LPAS:FREQ? ", &value);
    if (value == 0.0)
        *code = OutputFilter::Off;
    else if (value == 250000.0)
        *code = OutputFilter::Cutoff250kHz;
    else if (value == 10000000.0)
        *code = OutputFilter::Cutoff10MHz;
}

// Bit 8 of the operation condition register is set while the generator runs.
void CLiveInstrument::QueryOperationCondition(int16_t* running) {
    int16_t condition = 0;
    QueryInt16("STAT:OPER:COND?", &condition);
    *running = static_cast<int16_t>((condition >> 8) & 1);
}

// ---------------------------------------------------------------------------
// Companion module

void CLiveInstrument::SetInput1Impedance(InputImpedance code, int32_t flag) {
    RequireKeyword(kInputImpedances, CodeNumber(code));
    cache.input1Impedance = code;
    CommandKeyword("INP1:IMP", kInputImpedances, CodeNumber(code), flag);
}

void CLiveInstrument::SetInput2Impedance(InputImpedance code, int32_t flag) {
    RequireKeyword(kInputImpedances, CodeNumber(code));
    cache.input2Impedance = code;
    CommandKeyword("INP2:IMP", kInputImpedances, CodeNumber(code), flag);
}

void CLiveInstrument::SetOutput2Impedance(Output2Impedance code, int32_t flag) {
    RequireKeyword(kOutput2Impedances, CodeNumber(code));
    cache.output2Impedance = code;
    CommandKeyword("OUTP2:IMP", kOutput2Impedances, CodeNumber(code), flag);
}

void CLiveInstrument::SetOutput3Impedance(OutputImpedance code, int32_t flag) {
    RequireKeyword(kImpedances, CodeNumber(code));
    cache.output3Impedance = code;
    CommandKeyword("OUTP3:IMP", kImpedances, CodeNumber(code), flag);
}

void CLiveInstrument::SetOutput4Impedance(OutputImpedance code, int32_t flag) {
    RequireKeyword(kImpedances, CodeNumber(code));
    cache.output4Impedance = code;
    CommandKeyword("OUTP4:IMP", kImpedances, CodeNumber(code), flag);
}

void CLiveInstrument::GetInput1Impedance(InputImpedance* code) {
    *code = cache.input1Impedance;
    *code = CodeFromNumber<std::remove_pointer_t<decltype(code)>>(
        QueryImpedanceNumber("INP1:IMP?", kInputOhms, CodeNumber(cache.input1Impedance)));
}

void CLiveInstrument::GetInput2Impedance(InputImpedance* code) {
    *code = cache.input2Impedance;
    *code = CodeFromNumber<std::remove_pointer_t<decltype(code)>>(
        QueryImpedanceNumber("INP2:IMP?", kInputOhms, CodeNumber(cache.input2Impedance)));
}

void CLiveInstrument::GetOutput2Impedance(Output2Impedance* code) {
    *code = cache.output2Impedance;
    *code = CodeFromNumber<std::remove_pointer_t<decltype(code)>>(
        QueryImpedanceNumber("OUTP2:IMP?", kOutput2Ohms, CodeNumber(cache.output2Impedance)));
}

void CLiveInstrument::GetOutput3Impedance(OutputImpedance* code) {
    *code = cache.output3Impedance;
    *code = CodeFromNumber<std::remove_pointer_t<decltype(code)>>(
        QueryImpedanceNumber("OUTP3:IMP?", kOutputOhms, CodeNumber(cache.output3Impedance)));
}

void CLiveInstrument::GetOutput4Impedance(OutputImpedance* code) {
    *code = cache.output4Impedance;
    *code = CodeFromNumber<std::remove_pointer_t<decltype(code)>>(
        QueryImpedanceNumber("OUTP4:IMP?", kOutputOhms, CodeNumber(cache.output4Impedance)));
}

// The attenuator works in steps of 20 dB; the code counts the steps.
void CLiveInstrument::SetOutput2Attenuation(Attenuation code, int32_t flag) {
    CommandInt("OUTP2:ATT ", CodeNumber(code) * 20, flag);
}

void CLiveInstrument::GetOutput2Attenuation(Attenuation* code) {
    int16_t decibels = static_cast<int16_t>(CodeNumber(*code) * 20);
    QueryInt16("OUTP2:ATT? ", &decibels);
    *code = CodeFromNumber<Attenuation>(decibels / 20);
}

void CLiveInstrument::SetInput1Attenuation(int16_t value, int32_t flag) {
    cache.input1Attenuation = value;
    CommandInt("INP1:ATT ", value, flag);
}

void CLiveInstrument::SetInput2Attenuation(int16_t value, int32_t flag) {
    cache.input2Attenuation = value;
    CommandInt("INP2:ATT ", value, flag);
}

void CLiveInstrument::GetInput1Attenuation(int16_t* value) {
    *value = cache.input1Attenuation;
    QueryInt16("INP1:ATT?", value);
}

void CLiveInstrument::GetInput2Attenuation(int16_t* value) {
    *value = cache.input2Attenuation;
    QueryInt16("INP2:ATT?", value);
}

void CLiveInstrument::SetOutput2State(OnOff code, int32_t flag) {
    cache.output2State = code;
    CommandInt("OUTP2:STAT ", CodeNumber(code), flag);
}

void CLiveInstrument::GetOutput2State(OnOff* state) {
    *state = cache.output2State;
    QueryCodeNumber("OUTP2:STAT:ACT?", state);
}

// ---------------------------------------------------------------------------
// Identity, options and revisions

// Straight on the VISA session, past the driver: the option list is read as
// raw bytes and only the presence of option 1 matters.
int32_t CLiveInstrument::QueryOptions() {
    if (!visa.write || !visa.read)
        return 0;
    static constexpr char kQuery[] = "*OPT?\n";
    ViUInt32 written = 0;
    visa.write(vi, reinterpret_cast<ViConstBuf>(kQuery), sizeof kQuery - 1, &written);
    std::array<char, kOptionReply + 1> reply{};
    ViUInt32 count = 0;
    visa.read(vi, reinterpret_cast<ViPBuf>(reply.data()), kOptionReply, &count);
    for (std::size_t i = 0; i < kOptionReply; ++i) {
        if (reply[i] == '\0' || reply[i] == '\n')
            return 0;
        if (reply[i] == '1')
            return 1;
    }
    return 0;
}

const char* CLiveInstrument::QueryIdentity() {
    std::array<char, kMessageSize> reply{};
    std::strncpy(reply.data(), kNoIdentityText, reply.size() - 1);
    if (driver.cmdString_Q)
        driver.cmdString_Q(vi, Text("*IDN?"), static_cast<ViInt32>(reply.size()), reply.data());
    reply.back() = '\0';
    text = reply.data();
    return text.c_str();
}

const char* CLiveInstrument::GetDriverRevision() {
    std::array<char, kMessageSize> driverRevision{};
    std::array<char, kMessageSize> firmwareRevision{};
    const int32_t status = driver.revision_query ? driver.revision_query(vi, driverRevision.data(),
                                                                         firmwareRevision.data())
                                                 : kStatusMissingFunction;
    driverRevision.back() = '\0';
    text = driverRevision.data();
    Check(status);
    return text.c_str();
}

const char* CLiveInstrument::GetFirmwareRevision() {
    std::array<char, kMessageSize> driverRevision{};
    std::array<char, kMessageSize> firmwareRevision{};
    const int32_t status = driver.revision_query ? driver.revision_query(vi, driverRevision.data(),
                                                                         firmwareRevision.data())
                                                 : kStatusMissingFunction;
    firmwareRevision.back() = '\0';
    text = firmwareRevision.data();
    Check(status);
    return text.c_str();
}
