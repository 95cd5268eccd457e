#include "instrument/LiveInstrument.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "instrument/CommandText.h"

namespace {

using Keywords = std::span<const char* const>;
using Ohms = std::span<const double>;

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

// The companion's impedances as the instrument reads them back, in ohms.
constexpr std::array<double, 3> kInputOhms{50.0, 75.0, 1000000.0};
constexpr std::array<double, 3> kOutput2Ohms{0.0, 50.0, 75.0};
constexpr std::array<double, 2> kOutputOhms{50.0, 75.0};

// Reply buffers.
constexpr std::size_t kKeywordReply = 20;
constexpr std::size_t kFskSourceReply = 100;
constexpr std::size_t kFskFrequenciesReply = 50;
// A catalog is read into twice the caller's buffer, so that one that does
// not fit shows by its length whatever the driver does with a long reply.
constexpr std::size_t kCatalogReadSize = 2 * kCatalogBufferSize;
// Replies of the list queries: a real takes at most 16 characters and its
// comma, a name at most 12; the largest segment fills the generator's memory
// (262,144 points), a sequence and the frequency list hold a few thousand.
constexpr std::size_t kSegmentReplySize = 262144 * 17 + 2;
constexpr std::size_t kSequenceReplySize = 8192 * 13 + 2;
constexpr std::size_t kFrequencyListReplySize = 8192 * 17 + 2;
// The driver's message and revision texts.
constexpr std::size_t kMessageSize = 256;
// The option probe's reply.
constexpr std::size_t kOptionReply = 100;

// How an operation's value travels.
enum class Form : uint8_t {
    Plain,   // the command alone (kvx7720_cmd)
    Keyword, // the code's keyword (cmdString); the reply mapped on `keywords` (cmdString_Q)
    Int,     // the number (cmdInt); the reply as is (cmdInt16_Q)
    Steps20, // the code times 20 (cmdInt); the reply divided by 20 (cmdInt16_Q)
    Real,    // the value (cmdReal); the reply as is (cmdReal64_Q)
    Ohms,    // the reply in ohms (cmdReal64_Q), mapped on `ohms`
    Text,    // the caller's text (cmdString); the reply as text (cmdString_Q)
};

using Cache = CLiveInstrument::Cache;

} // namespace

// One row per operation that the command table drives, in the table's order.
enum class CLiveInstrument::Op : uint8_t {
    ClearStatus,
    ArmStartInfinite,
    ArmSweepInfinite,
    SetSweepTriggerSource,
    SetSweepTriggerTimer,
    SetFunction,
    GetFunction,
    SetUserFunction,
    SetFrequencyMode,
    GetFrequencyMode,
    SetFrequency,
    GetFrequency,
    SetFrequencyCw,
    SelectSequence,
    DeleteSelectedSequence,
    DefineSequenceLength,
    SelectSegment,
    GetSegmentCatalog,
    GetSequenceCatalog,
    SetSequenceDwellCounts,
    SetSequenceSegments,
    DefineSegmentLength,
    SetFrequencyListPoints,
    SetFrequencyListFormat,
    SetSegmentVoltages,
    DeleteSelectedSegment,
    SetOutputState,
    GetOutputState,
    SetOutputAmplitude,
    GetOutputAmplitude,
    SetRampPolarity,
    GetRampPolarity,
    SetPhaseModulationUnits,
    GetPhaseModulationUnits,
    SetPhaseModulationDeviation,
    GetPhaseModulationDeviation,
    SetPhaseModulationState,
    GetPhaseModulationState,
    SetPhaseModulationSource,
    GetPhaseModulationSource,
    SetSweepSpacing,
    GetSweepSpacing,
    SetVoltage,
    GetVoltage,
    SetVoltageOffset,
    GetVoltageOffset,
    SetSecondaryOffset,
    GetSecondaryOffset,
    SetVoltageUnit,
    GetVoltageUnit,
    SetFrequencyStart,
    GetFrequencyStart,
    SetFrequencyStop,
    GetFrequencyStop,
    SetFrequencyCenter,
    GetFrequencyCenter,
    SetFrequencySpan,
    GetFrequencySpan,
    SetFrequencyRange,
    GetFrequencyRange,
    SetSweepTime,
    GetSweepTime,
    SetSweepDirection,
    GetSweepDirection,
    Initiate,
    Abort,
    SetReferenceSource,
    GetReferenceSource,
    SetReferenceExternalFrequency,
    GetReferenceExternalFrequency,
    SetAmState,
    GetAmState,
    SetPmState,
    GetPmState,
    GetVoltageMax,
    GetVoltageMin,
    GetFrequencyMin,
    GetFrequencyMax,
    GetFrequencyStopMax,
    GetFrequencyStopMin,
    GetFrequencyStartMax,
    GetFrequencyStartMin,
    GetFrequencyCenterMax,
    GetFrequencyCenterMin,
    GetFrequencySpanMax,
    GetFrequencySpanMin,
    GetSweepTimeMin,
    GetSweepTimeMax,
    GetVoltageOffsetMin,
    GetVoltageOffsetMax,
    SetOutputImpedance,
    GetOutputImpedance,
    SetOutputLoad,
    GetOutputLoad,
    SetFskSource,
    GetFskSource,
    SetFskFrequencies,
    GetFskFrequencies,
    SetFilterState,
    SetFilterFrequency,
    GetFilterState,
    GetFilterFrequency,
    GetOperationCondition,
    SetInput1Impedance,
    SetInput2Impedance,
    SetOutput2Impedance,
    SetOutput3Impedance,
    SetOutput4Impedance,
    GetInput1Impedance,
    GetInput2Impedance,
    GetOutput2Impedance,
    GetOutput3Impedance,
    GetOutput4Impedance,
    SetOutput2Attenuation,
    GetOutput2Attenuation,
    SetInput1Attenuation,
    SetInput2Attenuation,
    GetInput1Attenuation,
    GetInput2Attenuation,
    SetOutput2State,
    GetOutput2State,
    QueryIdentity,
    GetSegmentVoltages,
    GetSequenceSegments,
    GetSequenceDwellCounts,
    GetFrequencyListPoints,
    Count
};

namespace {

using Op = CLiveInstrument::Op;

// One operation: its command or query text (trailing blanks are part of it),
// how its value travels, the keywords or ohms it maps on, its reply buffer,
// and the cache field it fills first.
struct Operation {
    Op op;
    const char* command;
    Form form;
    Keywords keywords{};
    Ohms ohms{};
    std::size_t replySize = 0;
    int16_t Cache::*codeCache = nullptr;
    double Cache::*realCache = nullptr;
    // The driver is always given the flag 1, whatever the caller passes.
    bool flagAlways1 = false;
};

constexpr Operation Row(Op op, const char* command, Form form) {
    return {op, command, form};
}
constexpr Operation Coded(Op op, const char* command, Keywords keywords,
                          int16_t Cache::*cache = nullptr, std::size_t replySize = kKeywordReply) {
    return {op, command, Form::Keyword, keywords, {}, replySize, cache};
}
constexpr Operation Int(Op op, const char* command, int16_t Cache::*cache = nullptr) {
    return {op, command, Form::Int, {}, {}, 0, cache};
}
constexpr Operation Real(Op op, const char* command, double Cache::*cache = nullptr,
                         bool flagAlways1 = false) {
    return {op, command, Form::Real, {}, {}, 0, nullptr, cache, flagAlways1};
}
constexpr Operation Impedance(Op op, const char* command, Ohms ohms, int16_t Cache::*cache) {
    return {op, command, Form::Ohms, {}, ohms, 0, cache};
}

// The instrument's vocabulary.
constexpr Operation kTable[] = {
    Row(Op::ClearStatus, "*CLS", Form::Plain),
    Row(Op::ArmStartInfinite, "ARM:STAR:LAY1:COUN INF", Form::Plain),
    Row(Op::ArmSweepInfinite, "ARM:SWE:COUN INF", Form::Plain),
    Coded(Op::SetSweepTriggerSource, "TRIG:SWE:SOUR ", kTriggerSources),
    Real(Op::SetSweepTriggerTimer, "TRIG:SWE:TIM "),
    Coded(Op::SetFunction, "SOUR:FUNC ", kFunctions, &Cache::function),
    Coded(Op::GetFunction, "SOUR:FUNC?", kFunctions, &Cache::function),
    Row(Op::SetUserFunction, "SOUR:FUNC:USER ", Form::Text),
    Coded(Op::SetFrequencyMode, "SOUR:FREQ:MODE ", kFrequencyModes, &Cache::frequencyMode),
    Coded(Op::GetFrequencyMode, "SOUR:FREQ:MODE? ", kFrequencyModes, &Cache::frequencyMode),
    Real(Op::SetFrequency, "SOUR:FREQ ", &Cache::frequency),
    Real(Op::GetFrequency, "SOUR:FREQ? ", &Cache::frequency),
    Real(Op::SetFrequencyCw, "SOUR:FREQ1:CW ", &Cache::cwFrequency),
    Row(Op::SelectSequence, "SOUR:LIST:SSEQ:SEL ", Form::Text),
    Row(Op::DeleteSelectedSequence, "SOUR:LIST:SSEQ:DEL:SEL ", Form::Plain),
    Int(Op::DefineSequenceLength, "SOUR:LIST:SSEQ:DEF "),
    Row(Op::SelectSegment, "SOUR:LIST:SEGM:SEL ", Form::Text),
    Row(Op::GetSegmentCatalog, "SOUR:LIST:SEGM:CAT? ", Form::Text),
    Row(Op::GetSequenceCatalog, "SOUR:LIST:SSEQ:CAT?", Form::Text),
    Row(Op::SetSequenceDwellCounts, "SOUR:LIST:SSEQ:DWEL:COUN ", Form::Text),
    Row(Op::SetSequenceSegments, "SOUR:LIST:SSEQ:SEQ", Form::Text),
    Int(Op::DefineSegmentLength, "SOUR:LIST:SEGM:DEF "),
    Row(Op::SetFrequencyListPoints, "SOUR:LIST2:FREQ ", Form::Text),
    Row(Op::SetFrequencyListFormat, "SOUR:LIST2:FORM ", Form::Text),
    Row(Op::SetSegmentVoltages, "SOUR:LIST:SEGM:VOLT ", Form::Text),
    Row(Op::DeleteSelectedSegment, "SOUR:LIST:SEGM:DEL:SEL ", Form::Plain),
    Int(Op::SetOutputState, "OUTP:STAT ", &Cache::outputState),
    Int(Op::GetOutputState, "OUTP:STAT?", &Cache::outputState),
    Int(Op::SetOutputAmplitude, "OUTP:AMPL ", &Cache::outputAmplitude),
    Int(Op::GetOutputAmplitude, "OUTP:AMPL?", &Cache::outputAmplitude),
    Coded(Op::SetRampPolarity, "SOUR:RAMP:POL", kPolarities),
    Coded(Op::GetRampPolarity, "SOUR:RAMP:POL?", kPolarities),
    Coded(Op::SetPhaseModulationUnits, "SOUR:PM:UNIT", kPhaseUnits),
    Coded(Op::GetPhaseModulationUnits, "SOUR:PM:UNIT?", kPhaseUnits),
    Real(Op::SetPhaseModulationDeviation, "SOUR:PM:DEV "),
    Real(Op::GetPhaseModulationDeviation, "SOUR:PM:DEV? "),
    Coded(Op::SetPhaseModulationState, "SOUR:PM:STAT", kOffOn),
    Coded(Op::GetPhaseModulationState, "SOUR:PM:STAT?", kZeroOne),
    Coded(Op::SetPhaseModulationSource, "SOUR:PM:SOUR", kModulationSources),
    Coded(Op::GetPhaseModulationSource, "SOUR:PM:SOUR?", kModulationSources),
    Coded(Op::SetSweepSpacing, "SOUR:SWE:SPAC", kSpacings),
    Coded(Op::GetSweepSpacing, "SOUR:SWE:SPAC?", kSpacings),
    Real(Op::SetVoltage, "VOLT", &Cache::amplitude),
    Real(Op::GetVoltage, "VOLT?", &Cache::amplitude),
    Real(Op::SetVoltageOffset, "VOLT:OFFSET", &Cache::offset, true),
    Real(Op::GetVoltageOffset, "VOLT:OFFSET?", &Cache::offset),
    Real(Op::SetSecondaryOffset, "SOUR2:VOLT:LEV:IMM:OFFS", &Cache::secondaryOffset, true),
    Real(Op::GetSecondaryOffset, "SOUR2:VOLT:LEV:IMM:OFFS?", &Cache::secondaryOffset),
    Coded(Op::SetVoltageUnit, "SOUR:VOLT:UNIT", kVoltageUnits, &Cache::voltageUnit),
    Coded(Op::GetVoltageUnit, "SOUR:VOLT:UNIT?", kVoltageUnits, &Cache::voltageUnit),
    // The instrument couples the four sweep quantities itself, so the pair
    // mode is not sent.
    Real(Op::SetFrequencyStart, "SOUR:FREQ:STAR", &Cache::start),
    Real(Op::GetFrequencyStart, "SOUR:FREQ:STAR?", &Cache::start),
    Real(Op::SetFrequencyStop, "SOUR:FREQ:STOP", &Cache::stop),
    Real(Op::GetFrequencyStop, "SOUR:FREQ:STOP?", &Cache::stop),
    Real(Op::SetFrequencyCenter, "SOUR:FREQ:CENT", &Cache::center),
    Real(Op::GetFrequencyCenter, "SOUR:FREQ:CENT?", &Cache::center),
    Real(Op::SetFrequencySpan, "SOUR:FREQ:SPAN", &Cache::span),
    Real(Op::GetFrequencySpan, "SOUR:FREQ:SPAN?", &Cache::span),
    Int(Op::SetFrequencyRange, "SOUR:FREQ:RANG "),
    Int(Op::GetFrequencyRange, "SOUR:FREQ:RANG? "),
    Real(Op::SetSweepTime, "SOUR:SWE:TIME", &Cache::sweepTime),
    Real(Op::GetSweepTime, "SOUR:SWE:TIME?", &Cache::sweepTime),
    Coded(Op::SetSweepDirection, "SOUR:SWE:DIR ", kDirections, &Cache::direction),
    Coded(Op::GetSweepDirection, "SOUR:SWE:DIR? ", kDirections, &Cache::direction),
    Row(Op::Initiate, "INIT:IMM", Form::Plain),
    Row(Op::Abort, "ABOR", Form::Plain),
    Coded(Op::SetReferenceSource, "SOUR:ROSC:SOUR", kReferenceSources, &Cache::referenceSource),
    Coded(Op::GetReferenceSource, "SOUR:ROSC:SOUR?", kReferenceReplies, &Cache::referenceSource),
    Real(Op::SetReferenceExternalFrequency, "SOUR:ROSC:FREQ:EXT", &Cache::externalReference),
    Real(Op::GetReferenceExternalFrequency, "SOUR:ROSC:FREQ:EXT?", &Cache::externalReference),
    Int(Op::SetAmState, "SOUR:AM:STAT", &Cache::amState),
    Int(Op::GetAmState, "SOUR:AM:STAT?", &Cache::amState),
    Int(Op::SetPmState, "SOUR:PM:STAT", &Cache::pmState),
    Int(Op::GetPmState, "SOUR:PM:STAT?", &Cache::pmState),
    Real(Op::GetVoltageMax, "VOLT? MAX", &Cache::maximumAmplitude),
    Real(Op::GetVoltageMin, "VOLT? MIN"),
    Real(Op::GetFrequencyMin, "FREQ? MIN"),
    Real(Op::GetFrequencyMax, "FREQ? MAX"),
    Real(Op::GetFrequencyStopMax, "SOUR:FREQ:STOP? MAX"),
    Real(Op::GetFrequencyStopMin, "SOUR:FREQ:STOP? MIN"),
    Real(Op::GetFrequencyStartMax, "SOUR:FREQ:STAR? MAX"),
    Real(Op::GetFrequencyStartMin, "SOUR:FREQ:STAR? MIN"),
    Real(Op::GetFrequencyCenterMax, "SOUR:FREQ:CENT? MAX"),
    Real(Op::GetFrequencyCenterMin, "SOUR:FREQ:CENT? MIN"),
    Real(Op::GetFrequencySpanMax, "SOUR:FREQ:SPAN? MAX"),
    Real(Op::GetFrequencySpanMin, "SOUR:FREQ:SPAN? MIN"),
    Real(Op::GetSweepTimeMin, "SOUR:SWE:TIME? MIN"),
    Real(Op::GetSweepTimeMax, "SOUR:SWE:TIME? MAX"),
    Real(Op::GetVoltageOffsetMin, "VOLT:OFFS? MIN"),
    Real(Op::GetVoltageOffsetMax, "VOLT:OFFS? MAX"),
    Coded(Op::SetOutputImpedance, "OUTP:IMP ", kImpedances, &Cache::outputImpedance),
    Coded(Op::GetOutputImpedance, "OUTP:IMP?", kImpedanceReplies, &Cache::outputImpedance),
    Coded(Op::SetOutputLoad, "OUTP:LOAD ", kLoads, &Cache::outputLoad),
    Coded(Op::GetOutputLoad, "OUTP:LOAD?", kLoadReplies, &Cache::outputLoad),
    Coded(Op::SetFskSource, "SOUR:FREQ:FSK:SOUR ", kFskSources, &Cache::fskSource),
    Coded(Op::GetFskSource, "FREQ:FSK:SOUR? ", kFskSources, &Cache::fskSource, kFskSourceReply),
    {Op::SetFskFrequencies, "SOUR:FREQ:FSK ", Form::Text, {}, {}, 0, nullptr, nullptr, true},
    {Op::GetFskFrequencies, "SOUR:FREQ:FSK? ", Form::Text, {}, {}, kFskFrequenciesReply},
    Row(Op::SetFilterState, "OUTP:FILT:LPAS:STAT ", Form::Text),
    Row(Op::SetFilterFrequency, "OUTP:FILT:LPAS:FREQ ", Form::Text),
    Real(Op::GetFilterState, "OUTP:FILT:LPAS:STAT?"),
    Real(Op::GetFilterFrequency, "OUTP:FILT:LPAS:FREQ? "),
    Int(Op::GetOperationCondition, "STAT:OPER:COND?"),
    Coded(Op::SetInput1Impedance, "INP1:IMP", kInputImpedances, &Cache::input1Impedance),
    Coded(Op::SetInput2Impedance, "INP2:IMP", kInputImpedances, &Cache::input2Impedance),
    Coded(Op::SetOutput2Impedance, "OUTP2:IMP", kOutput2Impedances, &Cache::output2Impedance),
    Coded(Op::SetOutput3Impedance, "OUTP3:IMP", kImpedances, &Cache::output3Impedance),
    Coded(Op::SetOutput4Impedance, "OUTP4:IMP", kImpedances, &Cache::output4Impedance),
    Impedance(Op::GetInput1Impedance, "INP1:IMP?", kInputOhms, &Cache::input1Impedance),
    Impedance(Op::GetInput2Impedance, "INP2:IMP?", kInputOhms, &Cache::input2Impedance),
    Impedance(Op::GetOutput2Impedance, "OUTP2:IMP?", kOutput2Ohms, &Cache::output2Impedance),
    Impedance(Op::GetOutput3Impedance, "OUTP3:IMP?", kOutputOhms, &Cache::output3Impedance),
    Impedance(Op::GetOutput4Impedance, "OUTP4:IMP?", kOutputOhms, &Cache::output4Impedance),
    // The attenuator works in steps of 20 dB; the code counts the steps.
    Row(Op::SetOutput2Attenuation, "OUTP2:ATT ", Form::Steps20),
    Row(Op::GetOutput2Attenuation, "OUTP2:ATT? ", Form::Steps20),
    Int(Op::SetInput1Attenuation, "INP1:ATT ", &Cache::input1Attenuation),
    Int(Op::SetInput2Attenuation, "INP2:ATT ", &Cache::input2Attenuation),
    Int(Op::GetInput1Attenuation, "INP1:ATT?", &Cache::input1Attenuation),
    Int(Op::GetInput2Attenuation, "INP2:ATT?", &Cache::input2Attenuation),
    Int(Op::SetOutput2State, "OUTP2:STAT ", &Cache::output2State),
    Int(Op::GetOutput2State, "OUTP2:STAT:ACT?", &Cache::output2State),
    {Op::QueryIdentity, "*IDN?", Form::Text, {}, {}, kMessageSize},
    {Op::GetSegmentVoltages, "SOUR:LIST:SEGM:VOLT?", Form::Text, {}, {}, kSegmentReplySize},
    {Op::GetSequenceSegments, "SOUR:LIST:SSEQ:SEQ?", Form::Text, {}, {}, kSequenceReplySize},
    {Op::GetSequenceDwellCounts,
     "SOUR:LIST:SSEQ:DWEL:COUN?",
     Form::Text,
     {},
     {},
     kSequenceReplySize},
    {Op::GetFrequencyListPoints, "SOUR:LIST2:FREQ?", Form::Text, {}, {}, kFrequencyListReplySize},
};

constexpr bool RowsInOrder() {
    if (std::size(kTable) != static_cast<std::size_t>(Op::Count))
        return false;
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].op != static_cast<Op>(i))
            return false;
    return true;
}
static_assert(RowsInOrder(), "every operation has its row, in the order of Op");

const Operation& RowOf(Op op) {
    return kTable[static_cast<std::size_t>(op)];
}

// The instrument operation each row belongs to, as the I/O trace names it.
constexpr std::pair<Op, const char*> kOperationNames[] = {
    {Op::ClearStatus, "ClearStatus"},
    {Op::ArmStartInfinite, "SetArmStartCountInfinite"},
    {Op::ArmSweepInfinite, "SetArmSweepCountInfinite"},
    {Op::SetSweepTriggerSource, "SetSweepTriggerSource"},
    {Op::SetSweepTriggerTimer, "SetSweepTriggerTimer"},
    {Op::SetFunction, "SetFunction"},
    {Op::GetFunction, "GetFunction"},
    {Op::SetUserFunction, "SetUserFunction"},
    {Op::SetFrequencyMode, "SetFrequencyMode"},
    {Op::GetFrequencyMode, "GetFrequencyMode"},
    {Op::SetFrequency, "SetFrequency"},
    {Op::GetFrequency, "GetFrequency"},
    {Op::SetFrequencyCw, "SetFrequencyCw"},
    {Op::SelectSequence, "SelectSequence"},
    {Op::DeleteSelectedSequence, "DeleteSelectedSequence"},
    {Op::DefineSequenceLength, "DefineSequenceLength"},
    {Op::SelectSegment, "SelectSegment"},
    {Op::GetSegmentCatalog, "GetSegmentCatalog"},
    {Op::GetSequenceCatalog, "GetSequenceCatalog"},
    {Op::SetSequenceDwellCounts, "SetSequenceDwellCounts"},
    {Op::SetSequenceSegments, "SetSequenceSegments"},
    {Op::DefineSegmentLength, "DefineSegmentLength"},
    {Op::SetFrequencyListPoints, "SetFrequencyListPoints"},
    {Op::SetFrequencyListFormat, "SetFrequencyListFormat"},
    {Op::SetSegmentVoltages, "SetSegmentVoltages"},
    {Op::DeleteSelectedSegment, "DeleteSelectedSegment"},
    {Op::SetOutputState, "SetOutputState"},
    {Op::GetOutputState, "GetOutputState"},
    {Op::SetOutputAmplitude, "SetOutputAmplitude"},
    {Op::GetOutputAmplitude, "GetOutputAmplitude"},
    {Op::SetRampPolarity, "SetRampPolarity"},
    {Op::GetRampPolarity, "GetRampPolarity"},
    {Op::SetPhaseModulationUnits, "SetPhaseModulationUnits"},
    {Op::GetPhaseModulationUnits, "GetPhaseModulationUnits"},
    {Op::SetPhaseModulationDeviation, "SetPhaseModulationDeviation"},
    {Op::GetPhaseModulationDeviation, "GetPhaseModulationDeviation"},
    {Op::SetPhaseModulationState, "SetPhaseModulationState"},
    {Op::GetPhaseModulationState, "GetPhaseModulationState"},
    {Op::SetPhaseModulationSource, "SetPhaseModulationSource"},
    {Op::GetPhaseModulationSource, "GetPhaseModulationSource"},
    {Op::SetSweepSpacing, "SetSweepSpacing"},
    {Op::GetSweepSpacing, "GetSweepSpacing"},
    {Op::SetVoltage, "SetVoltage"},
    {Op::GetVoltage, "GetVoltage"},
    {Op::SetVoltageOffset, "SetVoltageOffset"},
    {Op::GetVoltageOffset, "GetVoltageOffset"},
    {Op::SetSecondaryOffset, "SetSecondaryOffset"},
    {Op::GetSecondaryOffset, "GetSecondaryOffset"},
    {Op::SetVoltageUnit, "SetVoltageUnit"},
    {Op::GetVoltageUnit, "GetVoltageUnit"},
    {Op::SetFrequencyStart, "SetFrequencyStart"},
    {Op::GetFrequencyStart, "GetFrequencyStart"},
    {Op::SetFrequencyStop, "SetFrequencyStop"},
    {Op::GetFrequencyStop, "GetFrequencyStop"},
    {Op::SetFrequencyCenter, "SetFrequencyCenter"},
    {Op::GetFrequencyCenter, "GetFrequencyCenter"},
    {Op::SetFrequencySpan, "SetFrequencySpan"},
    {Op::GetFrequencySpan, "GetFrequencySpan"},
    {Op::SetFrequencyRange, "SetFrequencyRange"},
    {Op::GetFrequencyRange, "GetFrequencyRange"},
    {Op::SetSweepTime, "SetSweepTime"},
    {Op::GetSweepTime, "GetSweepTime"},
    {Op::SetSweepDirection, "SetSweepDirection"},
    {Op::GetSweepDirection, "GetSweepDirection"},
    {Op::Initiate, "Initiate"},
    {Op::Abort, "Abort"},
    {Op::SetReferenceSource, "SetReferenceSource"},
    {Op::GetReferenceSource, "GetReferenceSource"},
    {Op::SetReferenceExternalFrequency, "SetReferenceExternalFrequency"},
    {Op::GetReferenceExternalFrequency, "GetReferenceExternalFrequency"},
    {Op::SetAmState, "SetAmState"},
    {Op::GetAmState, "GetAmState"},
    {Op::SetPmState, "SetPmState"},
    {Op::GetPmState, "GetPmState"},
    {Op::GetVoltageMax, "GetVoltageMax"},
    {Op::GetVoltageMin, "GetVoltageMin"},
    {Op::GetFrequencyMin, "GetFrequencyMin"},
    {Op::GetFrequencyMax, "GetFrequencyMax"},
    {Op::GetFrequencyStopMax, "GetFrequencyStopLimits"},
    {Op::GetFrequencyStopMin, "GetFrequencyStopLimits"},
    {Op::GetFrequencyStartMax, "GetFrequencyStartLimits"},
    {Op::GetFrequencyStartMin, "GetFrequencyStartLimits"},
    {Op::GetFrequencyCenterMax, "GetFrequencyCenterLimits"},
    {Op::GetFrequencyCenterMin, "GetFrequencyCenterLimits"},
    {Op::GetFrequencySpanMax, "GetFrequencySpanLimits"},
    {Op::GetFrequencySpanMin, "GetFrequencySpanLimits"},
    {Op::GetSweepTimeMin, "GetSweepTimeMin"},
    {Op::GetSweepTimeMax, "GetSweepTimeMax"},
    {Op::GetVoltageOffsetMin, "GetVoltageOffsetMin"},
    {Op::GetVoltageOffsetMax, "GetVoltageOffsetMax"},
    {Op::SetOutputImpedance, "SetOutputImpedance"},
    {Op::GetOutputImpedance, "GetOutputImpedance"},
    {Op::SetOutputLoad, "SetOutputLoad"},
    {Op::GetOutputLoad, "GetOutputLoad"},
    {Op::SetFskSource, "SetFskSource"},
    {Op::GetFskSource, "GetFskSource"},
    {Op::SetFskFrequencies, "SetFskFrequencies"},
    {Op::GetFskFrequencies, "GetFskFrequencies"},
    {Op::SetFilterState, "SetOutputFilter"},
    {Op::SetFilterFrequency, "SetOutputFilter"},
    {Op::GetFilterState, "GetOutputFilter"},
    {Op::GetFilterFrequency, "GetOutputFilter"},
    {Op::GetOperationCondition, "QueryOperationCondition"},
    {Op::SetInput1Impedance, "SetInput1Impedance"},
    {Op::SetInput2Impedance, "SetInput2Impedance"},
    {Op::SetOutput2Impedance, "SetOutput2Impedance"},
    {Op::SetOutput3Impedance, "SetOutput3Impedance"},
    {Op::SetOutput4Impedance, "SetOutput4Impedance"},
    {Op::GetInput1Impedance, "GetInput1Impedance"},
    {Op::GetInput2Impedance, "GetInput2Impedance"},
    {Op::GetOutput2Impedance, "GetOutput2Impedance"},
    {Op::GetOutput3Impedance, "GetOutput3Impedance"},
    {Op::GetOutput4Impedance, "GetOutput4Impedance"},
    {Op::SetOutput2Attenuation, "SetOutput2Attenuation"},
    {Op::GetOutput2Attenuation, "GetOutput2Attenuation"},
    {Op::SetInput1Attenuation, "SetInput1Attenuation"},
    {Op::SetInput2Attenuation, "SetInput2Attenuation"},
    {Op::GetInput1Attenuation, "GetInput1Attenuation"},
    {Op::GetInput2Attenuation, "GetInput2Attenuation"},
    {Op::SetOutput2State, "SetOutput2State"},
    {Op::GetOutput2State, "GetOutput2State"},
    {Op::QueryIdentity, "QueryIdentity"},
    {Op::GetSegmentVoltages, "GetSegmentVoltages"},
    {Op::GetSequenceSegments, "GetSequenceSegments"},
    {Op::GetSequenceDwellCounts, "GetSequenceDwellCounts"},
    {Op::GetFrequencyListPoints, "GetFrequencyListPoints"},
};

constexpr bool NamesInOrder() {
    if (std::size(kOperationNames) != static_cast<std::size_t>(Op::Count))
        return false;
    for (std::size_t i = 0; i < std::size(kOperationNames); ++i)
        if (kOperationNames[i].first != static_cast<Op>(i))
            return false;
    return true;
}
static_assert(NamesInOrder(), "every operation has its name, in the order of Op");

const char* OperationName(Op op) {
    return kOperationNames[static_cast<std::size_t>(op)].second;
}

// Removes one trailing line feed, the end of the instrument's message.
void StripLineFeed(char* text) {
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = '\0';
}

template <class T> int16_t ToNumber(T value) {
    if constexpr (std::is_enum_v<T>)
        return CodeNumber(value);
    else
        return value;
}

template <class T> T FromNumber(int16_t number) {
    if constexpr (std::is_enum_v<T>)
        return CodeFromNumber<T>(number);
    else
        return number;
}

// The shortest text that reads back as the same double, in the C locale's
// form whatever the program's locale; -0 as 0, and infinities and NaN as the
// instrument's 9.9E37 and 9.91E37.
std::string ShortestReal(double value) {
    if (std::isnan(value))
        return "9.91E37";
    if (std::isinf(value))
        return value > 0 ? "9.9E37" : "-9.9E37";
    if (value == 0.0)
        value = 0.0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The number at the start of `text` (blanks and a '+' allowed before it), in
// the C locale's form whatever the program's locale; 0 when there is none.
double LeadingReal(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+' && text[1] != '-')
        ++text;
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

CLiveInstrument::CLiveInstrument(ViSession session_, const DriverBinding& driver_,
                                 const VisaBinding& visa_, const FunctionCode& functionCode_,
                                 CCallWaiter& waiter, CInstrumentLink::Mode mode)
    : link(waiter, mode), calls(session_, driver_, visa_), functionCode(functionCode_) {
    calls.SetLink(&link);
    session = session_;
    live = 1;
}

void CLiveInstrument::SetResource(const std::string& descriptor, int32_t timeoutMs) {
    resource = descriptor;
    reopenTimeoutMs = timeoutMs;
}

std::string CLiveInstrument::Reopen() {
    if (resource.empty())
        return "The instrument's resource is not known.";
    calls.SetOperation("Reopen");
    const int32_t status = calls.Reopen(resource.c_str(), reopenTimeoutMs);
    if (status != 0) {
        // The old session is kept, but the instrument behind it is not to be
        // trusted: the link counts as lost (the caller's report says so), so
        // that later actions fail at once instead of each reporting its own
        // failure.
        link.Gate().LinkLostAgain();
        char text[64];
        std::snprintf(text, sizeof text, " (status 0x%08X).", static_cast<unsigned>(status));
        return "Unable to open " + resource + " again" + text;
    }
    session = calls.Session();
    cache = Cache{};
    link.Gate().LinkRestored();
    return {};
}

CLiveInstrument::~CLiveInstrument() {
    calls.SetOperation("Close");
    calls.Close();
}

// ---------------------------------------------------------------------------
// The table's operations

void CLiveInstrument::Check(int32_t status) {
    lastStatus = status;
    if (status < 0)
        throw InstrumentError();
}

void CLiveInstrument::Send(Op op) {
    calls.SetOperation(OperationName(op));
    Check(calls.Cmd(RowOf(op).command));
}

void CLiveInstrument::SendNumber(Op op, int32_t number, int32_t flag) {
    calls.SetOperation(OperationName(op));
    const Operation& row = RowOf(op);
    if (row.form == Form::Keyword &&
        (number < 0 || static_cast<std::size_t>(number) >= row.keywords.size())) {
        // A code without a keyword is neither cached nor sent.
        Check(kStatusInvalidCode);
    }
    if (row.codeCache)
        cache.*row.codeCache = static_cast<int16_t>(number);
    if (row.form == Form::Keyword) {
        CommandString(row.command, row.keywords[static_cast<std::size_t>(number)], flag);
        return;
    }
    const int32_t value = row.form == Form::Steps20 ? number * 20 : number;
    Check(calls.CmdInt(row.command, value, flag));
}

void CLiveInstrument::SendReal(Op op, double value, int32_t flag) {
    calls.SetOperation(OperationName(op));
    const Operation& row = RowOf(op);
    // A negative zero goes out as 0.
    if (value == 0.0)
        value = 0.0;
    if (row.realCache)
        cache.*row.realCache = value;
    const int32_t sentFlag = row.flagAlways1 ? 1 : flag;
    Check(calls.CmdReal(row.command, value, sentFlag));
}

// A text that would split the command is refused here, before the driver
// sees it, whichever panel or file it came from.
void CLiveInstrument::SendText(Op op, const char* text, int32_t flag) {
    calls.SetOperation(OperationName(op));
    const Operation& row = RowOf(op);
    CheckCommandText(*this, text ? text : "");
    CommandString(row.command, text, row.flagAlways1 ? 1 : flag);
}

void CLiveInstrument::AskNumber(Op op, int16_t& number) {
    calls.SetOperation(OperationName(op));
    const Operation& row = RowOf(op);
    if (row.codeCache)
        number = cache.*row.codeCache;
    switch (row.form) {
    case Form::Keyword: {
        std::array<char, kFskSourceReply> reply{};
        QueryText(row.command, reply.data(), std::min(row.replySize, reply.size()));
        StripLineFeed(reply.data());
        number = -1;
        for (std::size_t i = 0; i < row.keywords.size(); ++i) {
            if (std::strcmp(reply.data(), row.keywords[i]) == 0) {
                number = static_cast<int16_t>(i);
                break;
            }
        }
        break;
    }
    case Form::Steps20: {
        auto decibels = static_cast<int16_t>(number * 20);
        QueryInt16(row.command, &decibels);
        number = static_cast<int16_t>(decibels / 20);
        break;
    }
    case Form::Ohms: {
        // A value that is not in the list leaves the code as it was.
        double ohms = -1.0;
        QueryReal(row.command, &ohms);
        const auto found = std::find(row.ohms.begin(), row.ohms.end(), ohms);
        if (found != row.ohms.end())
            number = static_cast<int16_t>(found - row.ohms.begin());
        break;
    }
    default:
        QueryInt16(row.command, &number);
        break;
    }
}

void CLiveInstrument::AskReal(Op op, double* value) {
    calls.SetOperation(OperationName(op));
    const Operation& row = RowOf(op);
    if (row.realCache)
        *value = cache.*row.realCache;
    QueryReal(row.command, value);
}

template <class T> void CLiveInstrument::SetNumber(Op op, T value, int32_t flag) {
    SendNumber(op, ToNumber(value), flag);
}

// The output holds the cached value even when the query raises.
template <class T> void CLiveInstrument::GetNumber(Op op, T* value) {
    int16_t number = ToNumber(*value);
    try {
        AskNumber(op, number);
    } catch (const InstrumentError&) {
        *value = FromNumber<T>(number);
        throw;
    }
    *value = FromNumber<T>(number);
}

void CLiveInstrument::AskLimits(Op maxOp, Op minOp, double* max, double* min) {
    AskReal(maxOp, max);
    AskReal(minOp, min);
}

// ---------------------------------------------------------------------------
// Driver calls

void CLiveInstrument::CommandString(const char* command, const char* parameter, int32_t flag) {
    Check(calls.CmdString(command, parameter, flag));
}

void CLiveInstrument::QueryInt16(const char* query, int16_t* value) {
    Check(calls.CmdInt16Q(query, value));
}

void CLiveInstrument::QueryReal(const char* query, double* value) {
    Check(calls.CmdReal64Q(query, value));
}

void CLiveInstrument::QueryText(const char* query, char* buffer, std::size_t size) {
    buffer[0] = '\0';
    const int32_t status = calls.CmdStringQ(query, static_cast<ViInt32>(size), buffer);
    // Whatever the driver wrote, the text ends inside the buffer.
    buffer[size - 1] = '\0';
    Check(status);
}

// The line feed that ends the reply is no part of the last name. A catalog
// that does not fit is refused whole rather than cut inside a name.
void CLiveInstrument::QueryCatalog(const char* query, char* buffer) {
    std::vector<char> reply(kCatalogReadSize);
    QueryText(query, reply.data(), reply.size());
    StripLineFeed(reply.data());
    const std::size_t length = std::strlen(reply.data());
    if (length >= static_cast<std::size_t>(kCatalogBufferSize))
        Check(kStatusCatalogTooLong);
    std::memcpy(buffer, reply.data(), length + 1);
}

// ---------------------------------------------------------------------------
// Session, status and error queue

void CLiveInstrument::Reset() {
    cache = Cache{};
    calls.SetOperation("Reset");
    calls.Reset();
}

const char* CLiveInstrument::ErrorQuery(int32_t* code) {
    std::array<char, kMessageSize> message{};
    ViInt32 number = 0;
    calls.SetOperation("ErrorQuery");
    const int32_t status = calls.ErrorQuery(&number, message.data());
    if (status < 0)
        return nullptr;
    message.back() = '\0';
    *code = number;
    text = message.data();
    return text.c_str();
}

// The live instrument's own statuses are described here; the driver's text
// for the rest, and without the driver's function there is none.
const char* CLiveInstrument::ErrorMessage(int32_t status) {
    if (status == kStatusTextSplitsCommand)
        return kTextSplitsCommandMessage;
    if (status == kStatusCatalogTooLong) {
        text = "The instrument's catalog is longer than " + std::to_string(kCatalogBufferSize - 1) +
               " characters; it was not read.";
        return text.c_str();
    }
    if (!calls.Driver().error_message)
        return nullptr;
    std::array<char, kMessageSize> message{};
    calls.SetOperation("ErrorMessage");
    calls.ErrorMessage(status, message.data());
    message.back() = '\0';
    text = message.data();
    return text.c_str();
}

const char* CLiveInstrument::SelfTest(int32_t* result) {
    std::array<char, kMessageSize> message{};
    ViInt16 outcome = 0;
    calls.SetOperation("SelfTest");
    const int32_t status = calls.SelfTest(&outcome, message.data());
    message.back() = '\0';
    *result = outcome;
    text = message.data();
    Check(status);
    return text.c_str();
}

void CLiveInstrument::ClearStatus() {
    Send(Op::ClearStatus);
}

void CLiveInstrument::QueryOperationComplete(int16_t* complete) {
    // The driver's flag is an unsigned 16-bit boolean of the same size.
    calls.SetOperation("QueryOperationComplete");
    Check(calls.OpcQ(reinterpret_cast<ViPBoolean>(complete)));
}

void CLiveInstrument::ReadStatusByte(int16_t* statusByte) {
    calls.SetOperation("ReadStatusByte");
    Check(calls.ReadStatusByteQ(statusByte));
}

// ---------------------------------------------------------------------------
// Trigger, function and frequency

void CLiveInstrument::SetArmStartCountInfinite() {
    Send(Op::ArmStartInfinite);
}
void CLiveInstrument::SetArmSweepCountInfinite() {
    Send(Op::ArmSweepInfinite);
}
void CLiveInstrument::SetSweepTriggerSource(TriggerSource code, int32_t flag) {
    SetNumber(Op::SetSweepTriggerSource, code, flag);
}
void CLiveInstrument::SetSweepTriggerTimer(double value, int32_t flag) {
    SendReal(Op::SetSweepTriggerTimer, value, flag);
}
void CLiveInstrument::SetFunction(FunctionCode code, int32_t flag) {
    SetNumber(Op::SetFunction, code, flag);
}
void CLiveInstrument::GetFunction(FunctionCode* code) {
    GetNumber(Op::GetFunction, code);
}
void CLiveInstrument::SetUserFunction(const char* name, int32_t flag) {
    SendText(Op::SetUserFunction, name, flag);
}
void CLiveInstrument::SetFrequencyMode(FrequencyMode code, int32_t flag) {
    SetNumber(Op::SetFrequencyMode, code, flag);
}
void CLiveInstrument::GetFrequencyMode(FrequencyMode* code) {
    GetNumber(Op::GetFrequencyMode, code);
}

// A DC output has no frequency: nothing is sent, and the frequency reads 0.
void CLiveInstrument::SetFrequency(double value, int32_t flag) {
    if (functionCode == FunctionCode::Dc) {
        cache.frequency = 0.0;
        return;
    }
    SendReal(Op::SetFrequency, value, flag);
}

void CLiveInstrument::GetFrequency(double* value) {
    if (functionCode == FunctionCode::Dc)
        *value = cache.frequency;
    else
        AskReal(Op::GetFrequency, value);
}

void CLiveInstrument::SetFrequencyCw(double value, int32_t flag) {
    SendReal(Op::SetFrequencyCw, value, flag);
}

// ---------------------------------------------------------------------------
// Segments, sequences and lists

void CLiveInstrument::SelectSequence(const char* name, int32_t flag) {
    SendText(Op::SelectSequence, name, flag);
}
void CLiveInstrument::DeleteSelectedSequence() {
    Send(Op::DeleteSelectedSequence);
}
void CLiveInstrument::DefineSequenceLength(int16_t length, int32_t flag) {
    SetNumber(Op::DefineSequenceLength, length, flag);
}
void CLiveInstrument::SelectSegment(const char* name, int32_t flag) {
    SendText(Op::SelectSegment, name, flag);
}
void CLiveInstrument::GetSegmentCatalog(char* buffer) {
    QueryCatalog(RowOf(Op::GetSegmentCatalog).command, buffer);
}
void CLiveInstrument::GetSequenceCatalog(char* buffer) {
    QueryCatalog(RowOf(Op::GetSequenceCatalog).command, buffer);
}
void CLiveInstrument::SetSequenceDwellCounts(const char* list, int32_t flag) {
    SendText(Op::SetSequenceDwellCounts, list, flag);
}
void CLiveInstrument::SetSequenceSegments(const char* list, int32_t flag) {
    SendText(Op::SetSequenceSegments, list, flag);
}
void CLiveInstrument::DefineSegmentLength(int32_t length, int32_t flag) {
    SendNumber(Op::DefineSegmentLength, length, flag);
}
void CLiveInstrument::SetFrequencyListPoints(const char* list, int32_t flag) {
    SendText(Op::SetFrequencyListPoints, list, flag);
}
void CLiveInstrument::SetFrequencyListFormat(const char* format, int32_t flag) {
    SendText(Op::SetFrequencyListFormat, format, flag);
}
void CLiveInstrument::SetSegmentVoltages(const char* list, int32_t flag) {
    SendText(Op::SetSegmentVoltages, list, flag);
}
void CLiveInstrument::DeleteSelectedSegment() {
    Send(Op::DeleteSelectedSegment);
}

// ---------------------------------------------------------------------------
// Output, modulation, voltage and sweep

void CLiveInstrument::SetOutputState(OnOff code, int32_t flag) {
    SetNumber(Op::SetOutputState, code, flag);
}
void CLiveInstrument::GetOutputState(OnOff* state) {
    GetNumber(Op::GetOutputState, state);
}
void CLiveInstrument::SetOutputAmplitude(int16_t value, int32_t flag) {
    SetNumber(Op::SetOutputAmplitude, value, flag);
}
void CLiveInstrument::GetOutputAmplitude(int16_t* value) {
    GetNumber(Op::GetOutputAmplitude, value);
}
void CLiveInstrument::SetRampPolarity(Polarity code, int32_t flag) {
    SetNumber(Op::SetRampPolarity, code, flag);
}
void CLiveInstrument::GetRampPolarity(Polarity* code) {
    GetNumber(Op::GetRampPolarity, code);
}
void CLiveInstrument::SetPhaseModulationUnits(PmUnits code, int32_t flag) {
    SetNumber(Op::SetPhaseModulationUnits, code, flag);
}
void CLiveInstrument::GetPhaseModulationUnits(PmUnits* code) {
    GetNumber(Op::GetPhaseModulationUnits, code);
}
void CLiveInstrument::SetPhaseModulationDeviation(double value, int32_t flag) {
    SendReal(Op::SetPhaseModulationDeviation, value, flag);
}
void CLiveInstrument::GetPhaseModulationDeviation(double* value) {
    AskReal(Op::GetPhaseModulationDeviation, value);
}
void CLiveInstrument::SetPhaseModulationState(OnOff code, int32_t flag) {
    SetNumber(Op::SetPhaseModulationState, code, flag);
}
void CLiveInstrument::GetPhaseModulationState(OnOff* state) {
    GetNumber(Op::GetPhaseModulationState, state);
}
void CLiveInstrument::SetPhaseModulationSource(PmSource code, int32_t flag) {
    SetNumber(Op::SetPhaseModulationSource, code, flag);
}
void CLiveInstrument::GetPhaseModulationSource(PmSource* code) {
    GetNumber(Op::GetPhaseModulationSource, code);
}
void CLiveInstrument::SetSweepSpacing(SweepSpacing code, int32_t flag) {
    SetNumber(Op::SetSweepSpacing, code, flag);
}
void CLiveInstrument::GetSweepSpacing(SweepSpacing* code) {
    GetNumber(Op::GetSweepSpacing, code);
}
void CLiveInstrument::SetVoltage(double value, int32_t flag) {
    SendReal(Op::SetVoltage, value, flag);
}
void CLiveInstrument::GetVoltage(double* value) {
    AskReal(Op::GetVoltage, value);
}
void CLiveInstrument::SetVoltageOffset(double value, int32_t flag) {
    SendReal(Op::SetVoltageOffset, value, flag);
}
void CLiveInstrument::GetVoltageOffset(double* value) {
    AskReal(Op::GetVoltageOffset, value);
}
void CLiveInstrument::SetSecondaryOffset(double value, int32_t flag) {
    SendReal(Op::SetSecondaryOffset, value, flag);
}
void CLiveInstrument::GetSecondaryOffset(double* value) {
    AskReal(Op::GetSecondaryOffset, value);
}
void CLiveInstrument::SetVoltageUnit(VoltageUnit code, int32_t flag) {
    SetNumber(Op::SetVoltageUnit, code, flag);
}
void CLiveInstrument::GetVoltageUnit(VoltageUnit* code) {
    GetNumber(Op::GetVoltageUnit, code);
}
void CLiveInstrument::SetFrequencyStart(double value, SweepPairMode, int32_t flag) {
    SendReal(Op::SetFrequencyStart, value, flag);
}
void CLiveInstrument::GetFrequencyStart(double* value) {
    AskReal(Op::GetFrequencyStart, value);
}
void CLiveInstrument::SetFrequencyStop(double value, SweepPairMode, int32_t flag) {
    SendReal(Op::SetFrequencyStop, value, flag);
}
void CLiveInstrument::GetFrequencyStop(double* value) {
    AskReal(Op::GetFrequencyStop, value);
}
void CLiveInstrument::SetFrequencyCenter(double value, SweepPairMode, int32_t flag) {
    SendReal(Op::SetFrequencyCenter, value, flag);
}
void CLiveInstrument::GetFrequencyCenter(double* value) {
    AskReal(Op::GetFrequencyCenter, value);
}
void CLiveInstrument::SetFrequencySpan(double value, SweepPairMode, int32_t flag) {
    SendReal(Op::SetFrequencySpan, value, flag);
}
void CLiveInstrument::GetFrequencySpan(double* value) {
    AskReal(Op::GetFrequencySpan, value);
}
void CLiveInstrument::SetFrequencyRange(int16_t value, int32_t flag) {
    SetNumber(Op::SetFrequencyRange, value, flag);
}
void CLiveInstrument::GetFrequencyRange(int16_t* value) {
    GetNumber(Op::GetFrequencyRange, value);
}
void CLiveInstrument::SetSweepTime(double value, int32_t flag) {
    SendReal(Op::SetSweepTime, value, flag);
}
void CLiveInstrument::GetSweepTime(double* value) {
    AskReal(Op::GetSweepTime, value);
}
void CLiveInstrument::SetSweepDirection(SweepDirection code, int32_t flag) {
    SetNumber(Op::SetSweepDirection, code, flag);
}
void CLiveInstrument::GetSweepDirection(SweepDirection* code) {
    GetNumber(Op::GetSweepDirection, code);
}

// Starting a generator that already runs would restart its signal, so a
// running instrument is left alone.
void CLiveInstrument::Initiate() {
    int16_t running = 0;
    QueryOperationCondition(&running);
    if (running == 1)
        return;
    Send(Op::Initiate);
}

void CLiveInstrument::Abort() {
    Send(Op::Abort);
}

// ---------------------------------------------------------------------------
// Reference oscillator and modulation states

void CLiveInstrument::SetReferenceSource(ReferenceSource code, int32_t flag) {
    SetNumber(Op::SetReferenceSource, code, flag);
}
void CLiveInstrument::GetReferenceSource(ReferenceSource* code) {
    GetNumber(Op::GetReferenceSource, code);
}
void CLiveInstrument::SetReferenceExternalFrequency(double value, int32_t flag) {
    SendReal(Op::SetReferenceExternalFrequency, value, flag);
}
void CLiveInstrument::GetReferenceExternalFrequency(double* value) {
    AskReal(Op::GetReferenceExternalFrequency, value);
}
void CLiveInstrument::SetAmState(OnOff code, int32_t flag) {
    SetNumber(Op::SetAmState, code, flag);
}
void CLiveInstrument::GetAmState(OnOff* state) {
    GetNumber(Op::GetAmState, state);
}
void CLiveInstrument::SetPmState(OnOff code, int32_t flag) {
    SetNumber(Op::SetPmState, code, flag);
}
void CLiveInstrument::GetPmState(OnOff* state) {
    GetNumber(Op::GetPmState, state);
}

// ---------------------------------------------------------------------------
// Limits

// The reply becomes the cached maximum.
void CLiveInstrument::GetVoltageMax(double* value) {
    AskReal(Op::GetVoltageMax, value);
    cache.maximumAmplitude = *value;
}
void CLiveInstrument::GetVoltageMin(double* value) {
    AskReal(Op::GetVoltageMin, value);
}
void CLiveInstrument::GetFrequencyMin(double* value) {
    AskReal(Op::GetFrequencyMin, value);
}
void CLiveInstrument::GetFrequencyMax(double* value) {
    AskReal(Op::GetFrequencyMax, value);
}
void CLiveInstrument::GetFrequencyStopLimits(double* max, double* min) {
    AskLimits(Op::GetFrequencyStopMax, Op::GetFrequencyStopMin, max, min);
}
void CLiveInstrument::GetFrequencyStartLimits(double* max, double* min) {
    AskLimits(Op::GetFrequencyStartMax, Op::GetFrequencyStartMin, max, min);
}
void CLiveInstrument::GetFrequencyCenterLimits(double* max, double* min) {
    AskLimits(Op::GetFrequencyCenterMax, Op::GetFrequencyCenterMin, max, min);
}
void CLiveInstrument::GetFrequencySpanLimits(double* max, double* min) {
    AskLimits(Op::GetFrequencySpanMax, Op::GetFrequencySpanMin, max, min);
}
void CLiveInstrument::GetSweepTimeMin(double* value) {
    AskReal(Op::GetSweepTimeMin, value);
}
void CLiveInstrument::GetSweepTimeMax(double* value) {
    AskReal(Op::GetSweepTimeMax, value);
}
void CLiveInstrument::GetVoltageOffsetMin(double* value) {
    AskReal(Op::GetVoltageOffsetMin, value);
}
void CLiveInstrument::GetVoltageOffsetMax(double* value) {
    AskReal(Op::GetVoltageOffsetMax, value);
}

// ---------------------------------------------------------------------------
// Output impedance, load, FSK and filter

void CLiveInstrument::SetOutputImpedance(OutputImpedance code, int32_t flag) {
    SetNumber(Op::SetOutputImpedance, code, flag);
}
void CLiveInstrument::GetOutputImpedance(OutputImpedance* code) {
    GetNumber(Op::GetOutputImpedance, code);
}
void CLiveInstrument::SetOutputLoad(OutputLoad code, int32_t flag) {
    SetNumber(Op::SetOutputLoad, code, flag);
}
void CLiveInstrument::GetOutputLoad(OutputLoad* code) {
    GetNumber(Op::GetOutputLoad, code);
}
void CLiveInstrument::SetFskSource(FskSource code, int32_t flag) {
    SetNumber(Op::SetFskSource, code, flag);
}
void CLiveInstrument::GetFskSource(FskSource* code) {
    GetNumber(Op::GetFskSource, code);
}

// "f1,f2", each the shortest text that reads back exactly.
void CLiveInstrument::SetFskFrequencies(double f1, double f2, int32_t flag) {
    const std::string parameter = ShortestReal(f1) + "," + ShortestReal(f2);
    SendText(Op::SetFskFrequencies, parameter.c_str(), flag);
}

// "f1,f2": the second number follows the first comma; a reply without one
// leaves f2 as it was.
void CLiveInstrument::GetFskFrequencies(double* f1, double* f2) {
    const Operation& row = RowOf(Op::GetFskFrequencies);
    calls.SetOperation(OperationName(Op::GetFskFrequencies));
    std::array<char, kFskFrequenciesReply> reply{};
    QueryText(row.command, reply.data(), std::min(row.replySize, reply.size()));
    *f1 = LeadingReal(reply.data());
    if (const char* comma = std::strchr(reply.data(), ','))
        *f2 = LeadingReal(comma + 1);
}

void CLiveInstrument::SetOutputFilter(OutputFilter code, int32_t flag) {
    switch (code) {
    case OutputFilter::Off:
        SendText(Op::SetFilterState, "0", flag);
        break;
    case OutputFilter::Cutoff250kHz:
    case OutputFilter::Cutoff10MHz:
        SendText(Op::SetFilterFrequency, code == OutputFilter::Cutoff250kHz ? "MIN" : "MAX", flag);
        SendText(Op::SetFilterState, "1", flag);
        break;
    default:
        Check(kStatusInvalidCode);
    }
}

// Off reads as 0; on reads as 1 or 2 by its cut-off, and a cut-off of any
// other value leaves the code as it was.
void CLiveInstrument::GetOutputFilter(OutputFilter* code) {
    double value = -1.0;
    AskReal(Op::GetFilterState, &value);
    if (value == 1.0)
        AskReal(Op::GetFilterFrequency, &value);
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
    AskNumber(Op::GetOperationCondition, condition);
    *running = static_cast<int16_t>((condition >> 8) & 1);
}

// ---------------------------------------------------------------------------
// Companion module

void CLiveInstrument::SetInput1Impedance(InputImpedance code, int32_t flag) {
    SetNumber(Op::SetInput1Impedance, code, flag);
}
void CLiveInstrument::SetInput2Impedance(InputImpedance code, int32_t flag) {
    SetNumber(Op::SetInput2Impedance, code, flag);
}
void CLiveInstrument::SetOutput2Impedance(Output2Impedance code, int32_t flag) {
    SetNumber(Op::SetOutput2Impedance, code, flag);
}
void CLiveInstrument::SetOutput3Impedance(OutputImpedance code, int32_t flag) {
    SetNumber(Op::SetOutput3Impedance, code, flag);
}
void CLiveInstrument::SetOutput4Impedance(OutputImpedance code, int32_t flag) {
    SetNumber(Op::SetOutput4Impedance, code, flag);
}
void CLiveInstrument::GetInput1Impedance(InputImpedance* code) {
    GetNumber(Op::GetInput1Impedance, code);
}
void CLiveInstrument::GetInput2Impedance(InputImpedance* code) {
    GetNumber(Op::GetInput2Impedance, code);
}
void CLiveInstrument::GetOutput2Impedance(Output2Impedance* code) {
    GetNumber(Op::GetOutput2Impedance, code);
}
void CLiveInstrument::GetOutput3Impedance(OutputImpedance* code) {
    GetNumber(Op::GetOutput3Impedance, code);
}
void CLiveInstrument::GetOutput4Impedance(OutputImpedance* code) {
    GetNumber(Op::GetOutput4Impedance, code);
}
void CLiveInstrument::SetOutput2Attenuation(Attenuation code, int32_t flag) {
    SetNumber(Op::SetOutput2Attenuation, code, flag);
}
void CLiveInstrument::GetOutput2Attenuation(Attenuation* code) {
    GetNumber(Op::GetOutput2Attenuation, code);
}
void CLiveInstrument::SetInput1Attenuation(int16_t value, int32_t flag) {
    SetNumber(Op::SetInput1Attenuation, value, flag);
}
void CLiveInstrument::SetInput2Attenuation(int16_t value, int32_t flag) {
    SetNumber(Op::SetInput2Attenuation, value, flag);
}
void CLiveInstrument::GetInput1Attenuation(int16_t* value) {
    GetNumber(Op::GetInput1Attenuation, value);
}
void CLiveInstrument::GetInput2Attenuation(int16_t* value) {
    GetNumber(Op::GetInput2Attenuation, value);
}
void CLiveInstrument::SetOutput2State(OnOff code, int32_t flag) {
    SetNumber(Op::SetOutput2State, code, flag);
}
void CLiveInstrument::GetOutput2State(OnOff* state) {
    GetNumber(Op::GetOutput2State, state);
}

// ---------------------------------------------------------------------------
// Identity, options and revisions

// Straight on the VISA session, past the driver: the option list is read as
// raw bytes and only the presence of option 1 matters.
int32_t CLiveInstrument::QueryOptions() {
    if (!calls.Visa().write || !calls.Visa().read)
        return 0;
    static constexpr char kQuery[] = "*OPT?\n";
    calls.SetOperation("QueryOptions");
    ViUInt32 written = 0;
    calls.VisaWrite(kQuery, sizeof kQuery - 1, &written);
    std::array<char, kOptionReply + 1> reply{};
    ViUInt32 count = 0;
    calls.VisaRead(reply.data(), kOptionReply, &count);
    for (std::size_t i = 0; i < kOptionReply; ++i) {
        if (reply[i] == '\0' || reply[i] == '\n')
            return 0;
        if (reply[i] == '1')
            return 1;
    }
    return 0;
}

// The status is not looked at: an instrument that does not answer leaves the
// text that says so.
const char* CLiveInstrument::QueryIdentity() {
    const Operation& row = RowOf(Op::QueryIdentity);
    calls.SetOperation(OperationName(Op::QueryIdentity));
    std::vector<char> reply(row.replySize);
    std::strncpy(reply.data(), kNoIdentityText, reply.size() - 1);
    calls.CmdStringQ(row.command, static_cast<ViInt32>(reply.size()), reply.data());
    reply.back() = '\0';
    text = reply.data();
    return text.c_str();
}

void CLiveInstrument::QueryList(Op op, std::string* list) {
    const Operation& row = RowOf(op);
    calls.SetOperation(OperationName(op));
    std::vector<char> reply(row.replySize);
    QueryText(row.command, reply.data(), reply.size());
    StripLineFeed(reply.data());
    *list = reply.data();
}

void CLiveInstrument::GetSegmentVoltages(std::string* list) {
    QueryList(Op::GetSegmentVoltages, list);
}
void CLiveInstrument::GetSequenceSegments(std::string* list) {
    QueryList(Op::GetSequenceSegments, list);
}
void CLiveInstrument::GetSequenceDwellCounts(std::string* list) {
    QueryList(Op::GetSequenceDwellCounts, list);
}
void CLiveInstrument::GetFrequencyListPoints(std::string* list) {
    QueryList(Op::GetFrequencyListPoints, list);
}

const char* CLiveInstrument::Revision(bool firmware) {
    std::array<char, kMessageSize> driverRevision{};
    std::array<char, kMessageSize> firmwareRevision{};
    calls.SetOperation(firmware ? "GetFirmwareRevision" : "GetDriverRevision");
    const int32_t status = calls.RevisionQuery(driverRevision.data(), firmwareRevision.data());
    auto& wanted = firmware ? firmwareRevision : driverRevision;
    wanted.back() = '\0';
    text = wanted.data();
    Check(status);
    return text.c_str();
}

const char* CLiveInstrument::GetDriverRevision() {
    return Revision(false);
}

const char* CLiveInstrument::GetFirmwareRevision() {
    return Revision(true);
}
