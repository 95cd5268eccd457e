/*
 * Turns instrument operations into driver calls, largely through a constant table that gives each
 * operation its command text, the form of its value and its cache field. A setter stores the value
 * in that field and then sends it; a getter starts from the stored value and lets the reply
 * replace it. Statuses pass through Check, which throws InstrumentError on a negative one. Reset
 * and a successful Reopen empty the cache. Several methods return a pointer into the one `text`
 * member, so a later one of them replaces the text that an earlier one returned.
 */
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
// The order is part of the interface: code 3 sends "TRI", and the reply "TRI" reads back as 3. A
// keyword put in the middle would shift the codes of those behind it.
constexpr std::array<const char*, 6> kFunctions{"DC", "SIN", "SQU", "TRI", "RAMP", "USER"};
constexpr std::array<const char*, 5> kFrequencyModes{"CW", "FIX", "SWE", "LIST", "FSK"};
constexpr std::array<const char*, 2> kPolarities{"NORM", "INV"};
constexpr std::array<const char*, 2> kPhaseUnits{"DEG", "RAD"};
// Only the phase modulation state is sent with these words. Its reply is matched on kZeroOne
// instead, so the same code is "ON" on the way out and "1" on the way back.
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
// Replies are compared as whole strings, so the sign, the eight decimals and the three exponent
// digits all have to be here. "+7.50000000E+001" stands at position 1, where kImpedances has "75";
// a bare "75" as the reply would match nothing.
constexpr std::array<const char*, 2> kImpedanceReplies{"+5.00000000E+001", "+7.50000000E+001"};
constexpr std::array<const char*, 3> kLoads{"50", "75", "INF"};
// The last entry is 9.9E37, the number SCPI uses for infinity. It stands at position 2, the place
// of "INF" in kLoads, so an open load reads back as the code that set it.
constexpr std::array<const char*, 3> kLoadReplies{"+5.00000000E+001", "+7.50000000E+001",
                                                  "+9.90000000E+037"};
// The trigger lines follow "EXT", so the code is the line's number plus 1: TTLT0 is code 1 and
// TTLT7 is code 8.
constexpr std::array<const char*, 9> kFskSources{"EXT",   "TTLT0", "TTLT1", "TTLT2", "TTLT3",
                                                 "TTLT4", "TTLT5", "TTLT6", "TTLT7"};
constexpr std::array<const char*, 3> kInputImpedances{"50", "75", "1E6"};
constexpr std::array<const char*, 3> kOutput2Impedances{"0", "50", "75"};

// The companion's impedances as the instrument reads them back, in ohms.
constexpr std::array<double, 3> kInputOhms{50.0, 75.0, 1000000.0};
// Searched for an exactly equal number. That needs no tolerance, because whole numbers of this
// size are held exactly in a double. The positions must agree with kOutput2Impedances, which the
// setter uses.
constexpr std::array<double, 3> kOutput2Ohms{0.0, 50.0, 75.0};
// Serves outputs 3 and 4, whose replies are read as numbers. The main output has the same two
// impedances but is matched as text, through kImpedanceReplies.
constexpr std::array<double, 2> kOutputOhms{50.0, 75.0};

// Reply buffers.
constexpr std::size_t kKeywordReply = 20;
// The largest size that a keyword row asks for. AskNumber gives its local array this length and
// holds the row's size to it, so a row that needs a longer reply needs a larger value here too.
constexpr std::size_t kFskSourceReply = 100;
constexpr std::size_t kFskFrequenciesReply = 50;
// A catalog is read into twice the caller's buffer, so that one that does
// not fit shows by its length whatever the driver does with a long reply.
constexpr std::size_t kCatalogReadSize = 2 * kCatalogBufferSize;
// Replies of the list queries: a real takes at most 16 characters and its
// comma, a name at most 12; the largest segment fills the generator's memory
// (262,144 points), a sequence and the frequency list hold a few thousand.
constexpr std::size_t kSegmentReplySize = 262144 * 17 + 2;
// This comes to 8192 * 13 + 2 = 106,498 bytes. The 2 bytes on top leave room for a line feed and
// the terminating null. The dwell counts are read with the same size.
constexpr std::size_t kSequenceReplySize = 8192 * 13 + 2;
constexpr std::size_t kFrequencyListReplySize = 8192 * 17 + 2;
// The driver's message and revision texts.
constexpr std::size_t kMessageSize = 256;
// The option probe's reply.
constexpr std::size_t kOptionReply = 100;

// How an operation's value travels.
enum class Form : uint8_t {
    // SendNumber looks only for Keyword and Steps20, and AskNumber also for Ohms; other forms fall
    // through to the plain integer path. For Real, Text and Plain rows it is therefore the method
    // called, not the form, that decides how the value travels.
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
    // An enumerator's value is the index of its row in kTable, so a new operation needs its row at
    // the same place. Count must stay last, because it is compared with the number of rows.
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

// One operation: its name, its command or query text (trailing blanks are part of it),
// how its value travels, the keywords or ohms it maps on, its reply buffer,
// and the cache field it fills first.
struct Operation {
    // Repeats the enumerator so that RowsInOrder can prove at compile time that the row stands at
    // its own index. The lookup itself goes by position and does not read it.
    Op op;
    // The operation's name, as the I/O trace shows it.
    const char* name;
    // Goes to the driver exactly as written here. NoteCommand trims trailing blanks, but only in
    // its own copy.
    const char* command;
    Form form;
    Keywords keywords{};
    Ohms ohms{};
    // Zero where no text reply is read by this size: in the numeric rows, the plain commands and
    // most text setters. The two catalog queries leave it at zero as well, because QueryCatalog
    // brings its own size.
    std::size_t replySize = 0;
    // Pointers to members let one constant row name a field in the cache of whichever object runs
    // the operation. Null means that the operation neither stores what it sends nor starts from a
    // stored value when it reads.
    int16_t Cache::*codeCache = nullptr;
    double Cache::*realCache = nullptr;
    // The driver is always given the flag 1, whatever the caller passes.
    bool flagAlways1 = false;
};

// Leaves the remaining fields at their defaults, so the reply size is 0. A text query that is read
// by its row's size cannot be built with this and is written out in the table instead.
constexpr Operation Row(Op op, const char* name, const char* command, Form form) {
    return {op, name, command, form};
}
// Serves setters and getters alike. A pair may use different lists, as the reference source does,
// but position for position they must mean the same code, since both share one cache field.
constexpr Operation Coded(Op op, const char* name, const char* command, Keywords keywords,
                          int16_t Cache::*cache = nullptr, std::size_t replySize = kKeywordReply) {
    return {op, name, command, Form::Keyword, keywords, {}, replySize, cache};
}
// Has no list to check a code against, so the number goes out and comes back without a range test.
constexpr Operation Int(Op op, const char* name, const char* command,
                        int16_t Cache::*cache = nullptr) {
    return {op, name, command, Form::Int, {}, {}, 0, cache};
}
// Only the two offset setters pass true for the last argument. SetFskFrequencies needs the same
// flag, but it sends text and so has its row written out field by field.
constexpr Operation Real(Op op, const char* name, const char* command,
                         double Cache::*cache = nullptr, bool flagAlways1 = false) {
    return {op, name, command, Form::Real, {}, {}, 0, nullptr, cache, flagAlways1};
}
// Used for queries only. The setters of these impedances are built with Coded and send keywords,
// so each ohms list must keep the order of the matching keyword list.
constexpr Operation Impedance(Op op, const char* name, const char* command, Ohms ohms,
                              int16_t Cache::*cache) {
    return {op, name, command, Form::Ohms, {}, ohms, 0, cache};
}

// The instrument's vocabulary.
constexpr Operation kTable[] = {
    Row(Op::ClearStatus, "ClearStatus", "*CLS", Form::Plain),
    Row(Op::ArmStartInfinite, "SetArmStartCountInfinite", "ARM:STAR:LAY1:COUN INF", Form::Plain),
    Row(Op::ArmSweepInfinite, "SetArmSweepCountInfinite", "ARM:SWE:COUN INF", Form::Plain),
    Coded(Op::SetSweepTriggerSource, "SetSweepTriggerSource", "TRIG:SWE:SOUR ", kTriggerSources),
    Real(Op::SetSweepTriggerTimer, "SetSweepTriggerTimer", "TRIG:SWE:TIM "),
    Coded(Op::SetFunction, "SetFunction", "SOUR:FUNC ", kFunctions, &Cache::function),
    Coded(Op::GetFunction, "GetFunction", "SOUR:FUNC?", kFunctions, &Cache::function),
    Row(Op::SetUserFunction, "SetUserFunction", "SOUR:FUNC:USER ", Form::Text),
    Coded(Op::SetFrequencyMode, "SetFrequencyMode", "SOUR:FREQ:MODE ", kFrequencyModes,
          &Cache::frequencyMode),
    Coded(Op::GetFrequencyMode, "GetFrequencyMode", "SOUR:FREQ:MODE? ", kFrequencyModes,
          &Cache::frequencyMode),
    Real(Op::SetFrequency, "SetFrequency", "SOUR:FREQ ", &Cache::frequency),
    Real(Op::GetFrequency, "GetFrequency", "SOUR:FREQ? ", &Cache::frequency),
    Real(Op::SetFrequencyCw, "SetFrequencyCw", "SOUR:FREQ1:CW ", &Cache::cwFrequency),
    Row(Op::SelectSequence, "SelectSequence", "SOUR:LIST:SSEQ:SEL ", Form::Text),
    Row(Op::DeleteSelectedSequence, "DeleteSelectedSequence", "SOUR:LIST:SSEQ:DEL:SEL ",
        Form::Plain),
    Int(Op::DefineSequenceLength, "DefineSequenceLength", "SOUR:LIST:SSEQ:DEF "),
    Row(Op::SelectSegment, "SelectSegment", "SOUR:LIST:SEGM:SEL ", Form::Text),
    Row(Op::GetSegmentCatalog, "GetSegmentCatalog", "SOUR:LIST:SEGM:CAT? ", Form::Text),
    Row(Op::GetSequenceCatalog, "GetSequenceCatalog", "SOUR:LIST:SSEQ:CAT?", Form::Text),
    Row(Op::SetSequenceDwellCounts, "SetSequenceDwellCounts", "SOUR:LIST:SSEQ:DWEL:COUN ",
        Form::Text),
    Row(Op::SetSequenceSegments, "SetSequenceSegments", "SOUR:LIST:SSEQ:SEQ", Form::Text),
    Int(Op::DefineSegmentLength, "DefineSegmentLength", "SOUR:LIST:SEGM:DEF "),
    Row(Op::SetFrequencyListPoints, "SetFrequencyListPoints", "SOUR:LIST2:FREQ ", Form::Text),
    Row(Op::SetFrequencyListFormat, "SetFrequencyListFormat", "SOUR:LIST2:FORM ", Form::Text),
    Row(Op::SetSegmentVoltages, "SetSegmentVoltages", "SOUR:LIST:SEGM:VOLT ", Form::Text),
    Row(Op::DeleteSelectedSegment, "DeleteSelectedSegment", "SOUR:LIST:SEGM:DEL:SEL ", Form::Plain),
    Int(Op::SetOutputState, "SetOutputState", "OUTP:STAT ", &Cache::outputState),
    Int(Op::GetOutputState, "GetOutputState", "OUTP:STAT?", &Cache::outputState),
    Int(Op::SetOutputAmplitude, "SetOutputAmplitude", "OUTP:AMPL ", &Cache::outputAmplitude),
    Int(Op::GetOutputAmplitude, "GetOutputAmplitude", "OUTP:AMPL?", &Cache::outputAmplitude),
    Coded(Op::SetRampPolarity, "SetRampPolarity", "SOUR:RAMP:POL", kPolarities),
    Coded(Op::GetRampPolarity, "GetRampPolarity", "SOUR:RAMP:POL?", kPolarities),
    Coded(Op::SetPhaseModulationUnits, "SetPhaseModulationUnits", "SOUR:PM:UNIT", kPhaseUnits),
    Coded(Op::GetPhaseModulationUnits, "GetPhaseModulationUnits", "SOUR:PM:UNIT?", kPhaseUnits),
    Real(Op::SetPhaseModulationDeviation, "SetPhaseModulationDeviation", "SOUR:PM:DEV "),
    Real(Op::GetPhaseModulationDeviation, "GetPhaseModulationDeviation", "SOUR:PM:DEV? "),
    Coded(Op::SetPhaseModulationState, "SetPhaseModulationState", "SOUR:PM:STAT", kOffOn),
    Coded(Op::GetPhaseModulationState, "GetPhaseModulationState", "SOUR:PM:STAT?", kZeroOne),
    Coded(Op::SetPhaseModulationSource, "SetPhaseModulationSource", "SOUR:PM:SOUR",
          kModulationSources),
    Coded(Op::GetPhaseModulationSource, "GetPhaseModulationSource", "SOUR:PM:SOUR?",
          kModulationSources),
    Coded(Op::SetSweepSpacing, "SetSweepSpacing", "SOUR:SWE:SPAC", kSpacings),
    Coded(Op::GetSweepSpacing, "GetSweepSpacing", "SOUR:SWE:SPAC?", kSpacings),
    Real(Op::SetVoltage, "SetVoltage", "VOLT", &Cache::amplitude),
    Real(Op::GetVoltage, "GetVoltage", "VOLT?", &Cache::amplitude),
    Real(Op::SetVoltageOffset, "SetVoltageOffset", "VOLT:OFFSET", &Cache::offset, true),
    Real(Op::GetVoltageOffset, "GetVoltageOffset", "VOLT:OFFSET?", &Cache::offset),
    Real(Op::SetSecondaryOffset, "SetSecondaryOffset", "SOUR2:VOLT:LEV:IMM:OFFS",
         &Cache::secondaryOffset, true),
    Real(Op::GetSecondaryOffset, "GetSecondaryOffset", "SOUR2:VOLT:LEV:IMM:OFFS?",
         &Cache::secondaryOffset),
    Coded(Op::SetVoltageUnit, "SetVoltageUnit", "SOUR:VOLT:UNIT", kVoltageUnits,
          &Cache::voltageUnit),
    Coded(Op::GetVoltageUnit, "GetVoltageUnit", "SOUR:VOLT:UNIT?", kVoltageUnits,
          &Cache::voltageUnit),
    // The instrument couples the four sweep quantities itself, so the pair
    // mode is not sent.
    Real(Op::SetFrequencyStart, "SetFrequencyStart", "SOUR:FREQ:STAR", &Cache::start),
    Real(Op::GetFrequencyStart, "GetFrequencyStart", "SOUR:FREQ:STAR?", &Cache::start),
    Real(Op::SetFrequencyStop, "SetFrequencyStop", "SOUR:FREQ:STOP", &Cache::stop),
    Real(Op::GetFrequencyStop, "GetFrequencyStop", "SOUR:FREQ:STOP?", &Cache::stop),
    Real(Op::SetFrequencyCenter, "SetFrequencyCenter", "SOUR:FREQ:CENT", &Cache::center),
    Real(Op::GetFrequencyCenter, "GetFrequencyCenter", "SOUR:FREQ:CENT?", &Cache::center),
    Real(Op::SetFrequencySpan, "SetFrequencySpan", "SOUR:FREQ:SPAN", &Cache::span),
    Real(Op::GetFrequencySpan, "GetFrequencySpan", "SOUR:FREQ:SPAN?", &Cache::span),
    Int(Op::SetFrequencyRange, "SetFrequencyRange", "SOUR:FREQ:RANG "),
    Int(Op::GetFrequencyRange, "GetFrequencyRange", "SOUR:FREQ:RANG? "),
    Real(Op::SetSweepTime, "SetSweepTime", "SOUR:SWE:TIME", &Cache::sweepTime),
    Real(Op::GetSweepTime, "GetSweepTime", "SOUR:SWE:TIME?", &Cache::sweepTime),
    Coded(Op::SetSweepDirection, "SetSweepDirection", "SOUR:SWE:DIR ", kDirections,
          &Cache::direction),
    Coded(Op::GetSweepDirection, "GetSweepDirection", "SOUR:SWE:DIR? ", kDirections,
          &Cache::direction),
    Row(Op::Initiate, "Initiate", "INIT:IMM", Form::Plain),
    Row(Op::Abort, "Abort", "ABOR", Form::Plain),
    Coded(Op::SetReferenceSource, "SetReferenceSource", "SOUR:ROSC:SOUR", kReferenceSources,
          &Cache::referenceSource),
    Coded(Op::GetReferenceSource, "GetReferenceSource", "SOUR:ROSC:SOUR?", kReferenceReplies,
          &Cache::referenceSource),
    Real(Op::SetReferenceExternalFrequency, "SetReferenceExternalFrequency", "SOUR:ROSC:FREQ:EXT",
         &Cache::externalReference),
    Real(Op::GetReferenceExternalFrequency, "GetReferenceExternalFrequency", "SOUR:ROSC:FREQ:EXT?",
         &Cache::externalReference),
    Int(Op::SetAmState, "SetAmState", "SOUR:AM:STAT", &Cache::amState),
    Int(Op::GetAmState, "GetAmState", "SOUR:AM:STAT?", &Cache::amState),
    Int(Op::SetPmState, "SetPmState", "SOUR:PM:STAT", &Cache::pmState),
    Int(Op::GetPmState, "GetPmState", "SOUR:PM:STAT?", &Cache::pmState),
    Real(Op::GetVoltageMax, "GetVoltageMax", "VOLT? MAX", &Cache::maximumAmplitude),
    Real(Op::GetVoltageMin, "GetVoltageMin", "VOLT? MIN"),
    Real(Op::GetFrequencyMin, "GetFrequencyMin", "FREQ? MIN"),
    Real(Op::GetFrequencyMax, "GetFrequencyMax", "FREQ? MAX"),
    Real(Op::GetFrequencyStopMax, "GetFrequencyStopLimits", "SOUR:FREQ:STOP? MAX"),
    Real(Op::GetFrequencyStopMin, "GetFrequencyStopLimits", "SOUR:FREQ:STOP? MIN"),
    Real(Op::GetFrequencyStartMax, "GetFrequencyStartLimits", "SOUR:FREQ:STAR? MAX"),
    Real(Op::GetFrequencyStartMin, "GetFrequencyStartLimits", "SOUR:FREQ:STAR? MIN"),
    Real(Op::GetFrequencyCenterMax, "GetFrequencyCenterLimits", "SOUR:FREQ:CENT? MAX"),
    Real(Op::GetFrequencyCenterMin, "GetFrequencyCenterLimits", "SOUR:FREQ:CENT? MIN"),
    Real(Op::GetFrequencySpanMax, "GetFrequencySpanLimits", "SOUR:FREQ:SPAN? MAX"),
    Real(Op::GetFrequencySpanMin, "GetFrequencySpanLimits", "SOUR:FREQ:SPAN? MIN"),
    Real(Op::GetSweepTimeMin, "GetSweepTimeMin", "SOUR:SWE:TIME? MIN"),
    Real(Op::GetSweepTimeMax, "GetSweepTimeMax", "SOUR:SWE:TIME? MAX"),
    Real(Op::GetVoltageOffsetMin, "GetVoltageOffsetMin", "VOLT:OFFS? MIN"),
    Real(Op::GetVoltageOffsetMax, "GetVoltageOffsetMax", "VOLT:OFFS? MAX"),
    Coded(Op::SetOutputImpedance, "SetOutputImpedance", "OUTP:IMP ", kImpedances,
          &Cache::outputImpedance),
    Coded(Op::GetOutputImpedance, "GetOutputImpedance", "OUTP:IMP?", kImpedanceReplies,
          &Cache::outputImpedance),
    Coded(Op::SetOutputLoad, "SetOutputLoad", "OUTP:LOAD ", kLoads, &Cache::outputLoad),
    Coded(Op::GetOutputLoad, "GetOutputLoad", "OUTP:LOAD?", kLoadReplies, &Cache::outputLoad),
    Coded(Op::SetFskSource, "SetFskSource", "SOUR:FREQ:FSK:SOUR ", kFskSources, &Cache::fskSource),
    Coded(Op::GetFskSource, "GetFskSource", "FREQ:FSK:SOUR? ", kFskSources, &Cache::fskSource,
          kFskSourceReply),
    {Op::SetFskFrequencies,
     "SetFskFrequencies",
     "SOUR:FREQ:FSK ",
     Form::Text,
     {},
     {},
     0,
     nullptr,
     nullptr,
     true},
    {Op::GetFskFrequencies,
     "GetFskFrequencies",
     "SOUR:FREQ:FSK? ",
     Form::Text,
     {},
     {},
     kFskFrequenciesReply},
    Row(Op::SetFilterState, "SetOutputFilter", "OUTP:FILT:LPAS:STAT ", Form::Text),
    Row(Op::SetFilterFrequency, "SetOutputFilter", "OUTP:FILT:LPAS:FREQ ", Form::Text),
    Real(Op::GetFilterState, "GetOutputFilter", "OUTP:FILT:LPAS:STAT?"),
    Real(Op::GetFilterFrequency, "GetOutputFilter", "OUTP:FILT:LPAS:FREQ? "),
    Int(Op::GetOperationCondition, "QueryOperationCondition", "STAT:OPER:COND?"),
    Coded(Op::SetInput1Impedance, "SetInput1Impedance", "INP1:IMP", kInputImpedances,
          &Cache::input1Impedance),
    Coded(Op::SetInput2Impedance, "SetInput2Impedance", "INP2:IMP", kInputImpedances,
          &Cache::input2Impedance),
    Coded(Op::SetOutput2Impedance, "SetOutput2Impedance", "OUTP2:IMP", kOutput2Impedances,
          &Cache::output2Impedance),
    Coded(Op::SetOutput3Impedance, "SetOutput3Impedance", "OUTP3:IMP", kImpedances,
          &Cache::output3Impedance),
    Coded(Op::SetOutput4Impedance, "SetOutput4Impedance", "OUTP4:IMP", kImpedances,
          &Cache::output4Impedance),
    Impedance(Op::GetInput1Impedance, "GetInput1Impedance", "INP1:IMP?", kInputOhms,
              &Cache::input1Impedance),
    Impedance(Op::GetInput2Impedance, "GetInput2Impedance", "INP2:IMP?", kInputOhms,
              &Cache::input2Impedance),
    Impedance(Op::GetOutput2Impedance, "GetOutput2Impedance", "OUTP2:IMP?", kOutput2Ohms,
              &Cache::output2Impedance),
    Impedance(Op::GetOutput3Impedance, "GetOutput3Impedance", "OUTP3:IMP?", kOutputOhms,
              &Cache::output3Impedance),
    Impedance(Op::GetOutput4Impedance, "GetOutput4Impedance", "OUTP4:IMP?", kOutputOhms,
              &Cache::output4Impedance),
    // The attenuator works in steps of 20 dB; the code counts the steps.
    Row(Op::SetOutput2Attenuation, "SetOutput2Attenuation", "OUTP2:ATT ", Form::Steps20),
    Row(Op::GetOutput2Attenuation, "GetOutput2Attenuation", "OUTP2:ATT? ", Form::Steps20),
    Int(Op::SetInput1Attenuation, "SetInput1Attenuation", "INP1:ATT ", &Cache::input1Attenuation),
    Int(Op::SetInput2Attenuation, "SetInput2Attenuation", "INP2:ATT ", &Cache::input2Attenuation),
    Int(Op::GetInput1Attenuation, "GetInput1Attenuation", "INP1:ATT?", &Cache::input1Attenuation),
    Int(Op::GetInput2Attenuation, "GetInput2Attenuation", "INP2:ATT?", &Cache::input2Attenuation),
    Int(Op::SetOutput2State, "SetOutput2State", "OUTP2:STAT ", &Cache::output2State),
    Int(Op::GetOutput2State, "GetOutput2State", "OUTP2:STAT:ACT?", &Cache::output2State),
    {Op::QueryIdentity, "QueryIdentity", "*IDN?", Form::Text, {}, {}, kMessageSize},
    {Op::GetSegmentVoltages,
     "GetSegmentVoltages",
     "SOUR:LIST:SEGM:VOLT?",
     Form::Text,
     {},
     {},
     kSegmentReplySize},
    {Op::GetSequenceSegments,
     "GetSequenceSegments",
     "SOUR:LIST:SSEQ:SEQ?",
     Form::Text,
     {},
     {},
     kSequenceReplySize},
    {Op::GetSequenceDwellCounts,
     "GetSequenceDwellCounts",
     "SOUR:LIST:SSEQ:DWEL:COUN?",
     Form::Text,
     {},
     {},
     kSequenceReplySize},
    {Op::GetFrequencyListPoints,
     "GetFrequencyListPoints",
     "SOUR:LIST2:FREQ?",
     Form::Text,
     {},
     {},
     kFrequencyListReplySize},
};

// The count is compared first: with the last row missing, the loop would run over the shorter
// table and find nothing wrong. After it, each row's op must equal its index, which catches two
// rows that were swapped.
constexpr bool RowsInOrder() {
    if (std::size(kTable) != static_cast<std::size_t>(Op::Count))
        return false;
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].op != static_cast<Op>(i))
            return false;
    return true;
}
// RowOf indexes the table without a check of its own and rests on this assertion. Without it, a
// row in the wrong place would send another operation's command.
static_assert(RowsInOrder(), "every operation has its row, in the order of Op");

// Must not be called with Op::Count, which has no row.
const Operation& RowOf(Op op) {
    return kTable[static_cast<std::size_t>(op)];
}

const char* OperationName(Op op) {
    return RowOf(op).name;
}

// Removes one trailing line feed, the end of the instrument's message.
void StripLineFeed(char* text) {
    // An empty reply has no last character, so the length is tested before the index is used.
    // "SIN\n" becomes "SIN", which the exact keyword comparison in AskNumber needs.
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = '\0';
}

// Lets SetNumber and GetNumber serve enum codes and plain 16-bit values alike. The branch that
// does not fit the type is discarded at compile time, so CodeNumber is not instantiated for an
// int16_t.
template <class T> int16_t ToNumber(T value) {
    if constexpr (std::is_enum_v<T>)
        return CodeNumber(value);
    else
        return value;
}

// The number may also be the -1 that AskNumber gives for a reply outside its keyword list.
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
    // std::to_chars would write words such as "nan" and "inf" for these, so they have to be taken
    // out before it runs.
    if (std::isnan(value))
        return "9.91E37";
    if (std::isinf(value))
        return value > 0 ? "9.9E37" : "-9.9E37";
    // Negative zero compares equal to 0.0, so this assignment drops its sign. Without it
    // std::to_chars would write "-0".
    if (value == 0.0)
        value = 0.0;
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer is large enough and the error code need not be read. std::to_chars writes no
    // terminating null, which is why the string is built from the end pointer. 0.1 gives "0.1",
    // and 1000000 gives "1e+06".
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The number at the start of `text` (blanks and a '+' allowed before it), in
// the C locale's form whatever the program's locale; 0 when there is none.
double LeadingReal(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    // std::from_chars accepts a minus sign but no plus, so "+1.5E+003" would read as 0 without
    // this step. The plus in "+-5" is kept, so that such a text reads as 0 and not as -5.
    if (*text == '+' && text[1] != '-')
        ++text;
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    // A number outside the range of a double also gives 0. What follows the number is ignored:
    // "1000,2000" gives 1000, which GetFskFrequencies relies on.
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

CLiveInstrument::CLiveInstrument(ViSession session_, const DriverBinding& driver_,
                                 const VisaBinding& visa_, const FunctionCode& functionCode_,
                                 CCallWaiter& waiter, CInstrumentLink::Mode mode)
    : link(waiter, mode), calls(session_, driver_, visa_), functionCode(functionCode_) {
    // `calls` receives the address of this object's own link, so the driver calls made through it
    // can run under that link's worker and gate. This has to come before the first call.
    calls.SetLink(&link);
    session = session_;
    live = 1;
}

// Keeps what Reopen needs later. Until a descriptor that is not empty has been given here, Reopen
// returns its message without touching the session.
void CLiveInstrument::SetResource(const std::string& descriptor, int32_t timeoutMs) {
    resource = descriptor;
    reopenTimeoutMs = timeoutMs;
}

std::string CLiveInstrument::Reopen() {
    if (resource.empty())
        return "The instrument's resource is not known.";
    // Only a status of exactly 0 counts as success, so a positive one is treated as a failure
    // here, unlike in Check.
    const int32_t status = calls.Reopen("Reopen", resource.c_str(), reopenTimeoutMs);
    if (status != 0) {
        // The old session is kept, but the instrument behind it is not to be
        // trusted: the link counts as lost (the caller's report says so), so
        // that later actions fail at once instead of each reporting its own
        // failure.
        link.Gate().LinkLostAgain();
        // This local array hides the member of the same name for the rest of the block. The status
        // is printed as its unsigned bit pattern, so -1 would appear as 0xFFFFFFFF.
        char text[64];
        std::snprintf(text, sizeof text, " (status 0x%08X).", static_cast<unsigned>(status));
        return "Unable to open " + resource + " again" + text;
    }
    // The copy in `session` must follow the new session that `calls` now holds. The cached values
    // belong to the old one and are dropped, and the gate is told last, when both are up to date.
    session = calls.Session();
    cache = Cache{};
    link.Gate().LinkRestored();
    return {};
}

CLiveInstrument::~CLiveInstrument() {
    // Closed here, while the link and its worker still exist: members are destroyed only after
    // this body has ended.
    calls.Close("Close");
}

// ---------------------------------------------------------------------------
// The table's operations

void CLiveInstrument::NoteCommand(const char* command, const std::string& parameter) {
    // Builds the readable form of a command. A blank is put before a parameter only when the
    // command does not end in one: "VOLT" with "2.5" gives "VOLT 2.5", and "SOUR:FREQ? " without a
    // parameter loses its trailing blank. The text that goes to the driver is not affected.
    lastCommand = command;
    if (!parameter.empty() && !lastCommand.empty() && lastCommand.back() != ' ')
        lastCommand += ' ';
    lastCommand += parameter;
    while (!lastCommand.empty() && lastCommand.back() == ' ')
        lastCommand.pop_back();
}

// The status is stored before the throw, so a handler can read lastStatus beside the lastCommand
// that the table's operations note before their call. Zero and positive statuses, which VISA uses
// for success and warnings, return normally.
void CLiveInstrument::Check(int32_t status) {
    lastStatus = status;
    if (status < 0)
        throw InstrumentError();
}

// For commands that carry no value. The command is noted before the call, so that lastCommand
// names the one that failed.
void CLiveInstrument::Send(Op op) {
    NoteCommand(RowOf(op).command);
    Check(calls.Cmd(OperationName(op), RowOf(op).command));
}

void CLiveInstrument::SendNumber(Op op, int32_t number, int32_t flag) {
    const Operation& row = RowOf(op);
    // Check has to throw here, because the number indexes the keyword list further down. A -1,
    // AskNumber's result for an unknown reply, is refused as well. Rows of the other forms have no
    // list and skip the test.
    if (row.form == Form::Keyword &&
        (number < 0 || static_cast<std::size_t>(number) >= row.keywords.size())) {
        // A code without a keyword is neither cached nor sent.
        Check(kStatusInvalidCode);
    }
    // Stored before the send, so after a send that throws the cache already holds the requested
    // value, and the next query of the same field starts from it.
    if (row.codeCache)
        cache.*row.codeCache = static_cast<int16_t>(number);
    // CommandString notes, sends and checks by itself, so nothing of the numeric path may follow.
    // Code 2 of SetFrequencyMode goes out as "SWE".
    if (row.form == Form::Keyword) {
        CommandString(op, row.keywords[static_cast<std::size_t>(number)], flag);
        return;
    }
    // An attenuation code of 3 goes out as 3 * 20 = 60, and the noted command shows the 60 as
    // well.
    const int32_t value = row.form == Form::Steps20 ? number * 20 : number;
    NoteCommand(row.command, std::to_string(value));
    Check(calls.CmdInt(row.name, row.command, value, flag));
}

void CLiveInstrument::SendReal(Op op, double value, int32_t flag) {
    const Operation& row = RowOf(op);
    // A negative zero goes out as 0.
    if (value == 0.0)
        value = 0.0;
    // Stored in full and after the sign of zero was dropped, so the cache holds the same double
    // that the driver is given.
    if (row.realCache)
        cache.*row.realCache = value;
    // For the rows with flagAlways1, a 0 from the caller has no effect.
    const int32_t sentFlag = row.flagAlways1 ? 1 : flag;
    char number[32];
    // Six significant digits are enough for the noted command only: 1234567 is noted as
    // 1.23457e+06, while the driver receives the double itself.
    std::snprintf(number, sizeof number, "%g", value);
    NoteCommand(row.command, number);
    Check(calls.CmdReal(row.name, row.command, value, sentFlag));
}

// A text that would split the command is refused here, before the driver
// sees it, whichever panel or file it came from.
void CLiveInstrument::SendText(Op op, const char* text, int32_t flag) {
    const Operation& row = RowOf(op);
    // A null text is checked as an empty one, but the pointer goes on as it came. The texts that
    // this class builds itself, for the FSK frequencies and the filter, pass the same check.
    CheckCommandText(*this, text ? text : "");
    CommandString(op, text, row.flagAlways1 ? 1 : flag);
}

// Starts from the cached code and replaces it by the reply, read as the row's form says. The
// keyword, step and ohms cases change `number` only after their query has succeeded, so a throw
// leaves the start value for GetNumber to hand on. Without a cache field the start value is what
// the caller passed in.
void CLiveInstrument::AskNumber(Op op, int16_t& number) {
    const Operation& row = RowOf(op);
    if (row.codeCache)
        number = cache.*row.codeCache;
    switch (row.form) {
    case Form::Keyword: {
        std::array<char, kFskSourceReply> reply{};
        QueryText(op, reply.data(), std::min(row.replySize, reply.size()));
        StripLineFeed(reply.data());
        // Set after the query, not before it, because a failed query must leave the cached code.
        // For GetFunction the reply "SQU\n" loses its line feed and gives 2, while a word that is
        // not in the list gives -1.
        number = -1;
        for (std::size_t i = 0; i < row.keywords.size(); ++i) {
            // The whole text has to match. A comparison of beginnings would take "INT2" for "INT"
            // in the reference replies.
            if (std::strcmp(reply.data(), row.keywords[i]) == 0) {
                number = static_cast<int16_t>(i);
                break;
            }
        }
        break;
    }
    case Form::Steps20: {
        // The variable handed to the driver starts as the present code in decibels, so it has a
        // defined value before the call. A reply of 40 gives code 2; integer division gives 2 for
        // 45 as well.
        auto decibels = static_cast<int16_t>(number * 20);
        QueryInt16(op, &decibels);
        number = static_cast<int16_t>(decibels / 20);
        break;
    }
    case Form::Ohms: {
        // A value that is not in the list leaves the code as it was.
        double ohms = -1.0;
        // The start value of -1 stands in none of the ohms lists, so a call that succeeds without
        // writing a value also leaves the code alone.
        QueryReal(op, &ohms);
        const auto found = std::find(row.ohms.begin(), row.ohms.end(), ohms);
        if (found != row.ohms.end())
            number = static_cast<int16_t>(found - row.ohms.begin());
        break;
    }
    // Int rows come here. The driver writes straight into `number`, and the reply is taken as it
    // is.
    default:
        QueryInt16(op, &number);
        break;
    }
}

// The output is filled from the cache before the query, so it has a value whatever the query does.
// The reply is not written back to the cache: stored values come from the setters, with
// GetVoltageMax as the exception.
void CLiveInstrument::AskReal(Op op, double* value) {
    const Operation& row = RowOf(op);
    if (row.realCache)
        *value = cache.*row.realCache;
    QueryReal(op, value);
}

// Goes through int16_t, so a value that may be larger has to call SendNumber directly, as
// DefineSegmentLength does.
template <class T> void CLiveInstrument::SetNumber(Op op, T value, int32_t flag) {
    SendNumber(op, ToNumber(value), flag);
}

// The output holds the cached value even when the query raises.
template <class T> void CLiveInstrument::GetNumber(Op op, T* value) {
    // The caller's own value is the start for rows without a cache field, such as GetRampPolarity.
    // *value must therefore be initialised before the call.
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
    // Two separate queries, the maximum first. When it throws, the minimum is not asked for and
    // *min stays as it was.
    AskReal(maxOp, max);
    AskReal(minOp, min);
}

// ---------------------------------------------------------------------------
// Driver calls

void CLiveInstrument::CommandString(Op op, const char* parameter, int32_t flag) {
    // A null parameter is noted as none, since a std::string cannot be built from a null pointer.
    NoteCommand(RowOf(op).command, parameter ? parameter : "");
    Check(calls.CmdString(OperationName(op), RowOf(op).command, parameter, flag));
}

void CLiveInstrument::QueryInt16(Op op, int16_t* value) {
    NoteCommand(RowOf(op).command);
    Check(calls.CmdInt16Q(OperationName(op), RowOf(op).command, value));
}

void CLiveInstrument::QueryReal(Op op, double* value) {
    NoteCommand(RowOf(op).command);
    Check(calls.CmdReal64Q(OperationName(op), RowOf(op).command, value));
}

void CLiveInstrument::QueryText(Op op, char* buffer, std::size_t size) {
    NoteCommand(RowOf(op).command);
    // Emptied before the call, so that a driver that writes nothing leaves an empty reply and not
    // old contents. The first and the last byte are both written here, so `size` must be at least
    // 1.
    buffer[0] = '\0';
    const int32_t status =
        calls.CmdStringQ(OperationName(op), RowOf(op).command, static_cast<ViInt32>(size), buffer);
    // Whatever the driver wrote, the text ends inside the buffer.
    buffer[size - 1] = '\0';
    // Checked only after the text was terminated, so the buffer holds a proper string even when
    // this throws.
    Check(status);
}

// The line feed that ends the reply is no part of the last name. A catalog
// that does not fit is refused whole rather than cut inside a name.
void CLiveInstrument::QueryCatalog(Op op, char* buffer) {
    std::vector<char> reply(kCatalogReadSize);
    QueryText(op, reply.data(), reply.size());
    StripLineFeed(reply.data());
    const std::size_t length = std::strlen(reply.data());
    // The text needs length + 1 bytes with its null, so the longest one that fits has
    // kCatalogBufferSize - 1 characters. The caller's buffer is written only after this test and
    // is left untouched when it throws.
    if (length >= static_cast<std::size_t>(kCatalogBufferSize))
        Check(kStatusCatalogTooLong);
    std::memcpy(buffer, reply.data(), length + 1);
}

// ---------------------------------------------------------------------------
// Session, status and error queue

void CLiveInstrument::Reset() {
    // Emptied before the driver call, so no value from before the reset is offered as a start
    // value afterwards. The call's result does not go through Check, and lastStatus stays as it
    // was.
    cache = Cache{};
    calls.Reset("Reset");
}

// Does not use NoteCommand or Check, so lastCommand and lastStatus still describe the operation
// that came before it. When the query fails, the result is null and *code is not written.
const char* CLiveInstrument::ErrorQuery(int32_t* code) {
    std::array<char, kMessageSize> message{};
    ViInt32 number = 0;
    const int32_t status = calls.ErrorQuery("ErrorQuery", &number, message.data());
    if (status < 0)
        return nullptr;
    message.back() = '\0';
    *code = number;
    // Copied into the member because the local array ends with this method. The returned pointer
    // holds until another method assigns `text`.
    text = message.data();
    return text.c_str();
}

// The live instrument's own statuses are described here; the driver's text
// for the rest, and without the driver's function there is none.
const char* CLiveInstrument::ErrorMessage(int32_t status) {
    // The panel's own statuses are tested before the driver is considered, so their texts are
    // there even when the driver has no error_message function.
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
    calls.ErrorMessage("ErrorMessage", status, message.data());
    message.back() = '\0';
    text = message.data();
    return text.c_str();
}

const char* CLiveInstrument::SelfTest(int32_t* result) {
    std::array<char, kMessageSize> message{};
    ViInt16 outcome = 0;
    // The result and the message are both stored before the status is checked. When Check throws,
    // *result and `text` are already filled.
    const int32_t status = calls.SelfTest("SelfTest", &outcome, message.data());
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
    Check(calls.OpcQ("QueryOperationComplete", reinterpret_cast<ViPBoolean>(complete)));
}

void CLiveInstrument::ReadStatusByte(int16_t* statusByte) {
    Check(calls.ReadStatusByteQ("ReadStatusByte", statusByte));
}

// ---------------------------------------------------------------------------
// Trigger, function and frequency

void CLiveInstrument::SetArmStartCountInfinite() {
    Send(Op::ArmStartInfinite);
}
void CLiveInstrument::SetArmSweepCountInfinite() {
    Send(Op::ArmSweepInfinite);
}
// The row names no cache field, so the chosen source is sent but not remembered here.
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

// With a DC output the answer comes from the cache and no query is sent. For the other functions
// the cached frequency is only the start value that the reply replaces.
void CLiveInstrument::GetFrequency(double* value) {
    if (functionCode == FunctionCode::Dc)
        *value = cache.frequency;
    else
        AskReal(Op::GetFrequency, value);
}

// Has the cache field cwFrequency to itself. It does not change the `frequency` that GetFrequency
// starts from.
void CLiveInstrument::SetFrequencyCw(double value, int32_t flag) {
    SendReal(Op::SetFrequencyCw, value, flag);
}

// ---------------------------------------------------------------------------
// Segments, sequences and lists

void CLiveInstrument::SelectSequence(const char* name, int32_t flag) {
    SendText(Op::SelectSequence, name, flag);
}
// The command carries no name and acts on the selected sequence, so SelectSequence has to come
// first.
void CLiveInstrument::DeleteSelectedSequence() {
    Send(Op::DeleteSelectedSequence);
}
void CLiveInstrument::DefineSequenceLength(int16_t length, int32_t flag) {
    SetNumber(Op::DefineSequenceLength, length, flag);
}
void CLiveInstrument::SelectSegment(const char* name, int32_t flag) {
    SendText(Op::SelectSegment, name, flag);
}
// `buffer` must have room for kCatalogBufferSize characters. No size is passed, and QueryCatalog
// relies on this one.
void CLiveInstrument::GetSegmentCatalog(char* buffer) {
    QueryCatalog(Op::GetSegmentCatalog, buffer);
}
void CLiveInstrument::GetSequenceCatalog(char* buffer) {
    QueryCatalog(Op::GetSequenceCatalog, buffer);
}
// The list goes out as the caller formatted it. Neither the number of entries nor their values are
// checked here, only that the text does not split the command.
void CLiveInstrument::SetSequenceDwellCounts(const char* list, int32_t flag) {
    SendText(Op::SetSequenceDwellCounts, list, flag);
}
void CLiveInstrument::SetSequenceSegments(const char* list, int32_t flag) {
    SendText(Op::SetSequenceSegments, list, flag);
}
// Calls SendNumber directly to keep all 32 bits: a segment may have 262,144 points, and an int16_t
// ends at 32,767.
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
// Like its counterpart for sequences, this sends no name, so the segment must have been chosen
// with SelectSegment.
void CLiveInstrument::DeleteSelectedSegment() {
    Send(Op::DeleteSelectedSegment);
}

// ---------------------------------------------------------------------------
// Output, modulation, voltage and sweep

void CLiveInstrument::SetOutputState(OnOff code, int32_t flag) {
    // The row's form is Int, so the code goes out as a number and not as the word ON or OFF.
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
// Shares the command SOUR:PM:STAT with SetPmState, but sends the words OFF and ON and stores
// nothing, where SetPmState sends the number and fills the cache field pmState.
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
// The value may be negative, and `flag` is taken only to keep the common signature, since the row
// replaces it by 1.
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
// The pair mode is unnamed because it is not used. Only the `start` field of the cache changes
// here; the quantities that the instrument moves along with it have to be read back. The same
// holds for stop, center and span.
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
    // When this query fails it throws, so nothing is started while the state of the generator is
    // unknown.
    int16_t running = 0;
    QueryOperationCondition(&running);
    if (running == 1)
        return;
    Send(Op::Initiate);
}

// Sent without asking for the run state first, unlike Initiate.
void CLiveInstrument::Abort() {
    Send(Op::Abort);
}

// ---------------------------------------------------------------------------
// Reference oscillator and modulation states

void CLiveInstrument::SetReferenceSource(ReferenceSource code, int32_t flag) {
    SetNumber(Op::SetReferenceSource, code, flag);
}
// The setter's and the getter's lists differ only at position 0: code 0 goes out as "INT1", and
// the reply "INT" gives 0 again.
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
    // Reached only when the query did not throw. It is the one reply that is written to the cache,
    // so a later query that fails still leaves the caller the last maximum that was read.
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
// The two queries are separate rows with the same name, so the I/O trace shows
// GetFrequencyStopLimits for both.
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
    // 1000 and 2500.5 become "1000,2500.5". The pair travels as text because the driver call for
    // reals takes a single value.
    const std::string parameter = ShortestReal(f1) + "," + ShortestReal(f2);
    SendText(Op::SetFskFrequencies, parameter.c_str(), flag);
}

// "f1,f2": the second number follows the first comma; a reply without one
// leaves f2 as it was.
void CLiveInstrument::GetFskFrequencies(double* f1, double* f2) {
    const Operation& row = RowOf(Op::GetFskFrequencies);
    std::array<char, kFskFrequenciesReply> reply{};
    QueryText(Op::GetFskFrequencies, reply.data(), std::min(row.replySize, reply.size()));
    *f1 = LeadingReal(reply.data());
    // For "+1.0E+003,+2.5E+003" the first conversion stops at the comma and gives 1000, and the
    // second starts behind it and gives 2500. If the query throws, neither output has been
    // written.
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
        // The cut-off goes before the state, so a filter that was off comes on with the right
        // cut-off already chosen. If this send throws, the state is left as it was. "MIN" and
        // "MAX" stand for the 250 kHz and 10 MHz that GetOutputFilter looks for.
        SendText(Op::SetFilterFrequency, code == OutputFilter::Cutoff250kHz ? "MIN" : "MAX", flag);
        SendText(Op::SetFilterState, "1", flag);
        break;
    default:
        // Nothing has been sent when a code outside the three cases arrives here.
        Check(kStatusInvalidCode);
    }
}

// Off reads as 0; on reads as 1 or 2 by its cut-off, and a cut-off of any
// other value leaves the code as it was.
void CLiveInstrument::GetOutputFilter(OutputFilter* code) {
    // One variable serves both queries. A state of 1 is replaced by the cut-off in hertz, so 1 and
    // then 250000 give Cutoff250kHz; a state of 0 skips the second query and gives Off. The start
    // value of -1 matches none of the cases.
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
    // The mask applied to this value drops the other bits: a condition of 288 is 256 + 32 and
    // gives 1, while 32 alone gives 0.
    AskNumber(Op::GetOperationCondition, condition);
    *running = static_cast<int16_t>((condition >> 8) & 1);
}

// ---------------------------------------------------------------------------
// Companion module

void CLiveInstrument::SetInput1Impedance(InputImpedance code, int32_t flag) {
    // The companion's impedances are sent as keywords and read back as numbers: code 2 goes out as
    // "1E6" and comes back as 1000000, which kInputOhms has at the same position.
    SetNumber(Op::SetInput1Impedance, code, flag);
}
void CLiveInstrument::SetInput2Impedance(InputImpedance code, int32_t flag) {
    SetNumber(Op::SetInput2Impedance, code, flag);
}
// Output 2 can also be set to 0 ohms, so its codes are shifted: 50 ohms is code 1 here but code 0
// on outputs 3 and 4. That is why it has an enum of its own.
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
// The row has no cache field, so the code that the caller passes in is the start value and is what
// remains after a failed query.
void CLiveInstrument::GetOutput2Attenuation(Attenuation* code) {
    GetNumber(Op::GetOutput2Attenuation, code);
}
// The inputs take the value itself, so 20 is sent as 20, whereas output 2 sends 20 for code 1.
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
// Asks OUTP2:STAT:ACT? and not the plain query form of the command that SetOutput2State sends.
// Both use the cache field output2State.
void CLiveInstrument::GetOutput2State(OnOff* state) {
    GetNumber(Op::GetOutput2State, state);
}

// ---------------------------------------------------------------------------
// Identity, options and revisions

// Straight on the VISA session, past the driver: the option list is read as
// raw bytes and only the presence of option 1 matters.
int32_t CLiveInstrument::QueryOptions() {
    // Either function may be missing from the VISA binding. Without both of them the option counts
    // as absent.
    if (!calls.Visa().write || !calls.Visa().read)
        return 0;
    static constexpr char kQuery[] = "*OPT?\n";
    ViUInt32 written = 0;
    // sizeof counts the terminating null, so 1 is taken off and 6 bytes go out: the five
    // characters of *OPT? and the line feed.
    calls.VisaWrite("QueryOptions", kQuery, sizeof kQuery - 1, &written);
    // Zero-filled and one byte longer than the read, so the text is terminated even after a full
    // 100 bytes. When nothing arrives, the first byte is null and the result is 0, which is why
    // the two statuses need not be looked at.
    std::array<char, kOptionReply + 1> reply{};
    ViUInt32 count = 0;
    calls.VisaRead("QueryOptions", reply.data(), kOptionReply, &count);
    // For "0,1\n" the loop passes '0' and ',' and returns 1 at the '1'; for "0\n" it stops at the
    // line feed and returns 0.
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
    std::vector<char> reply(row.replySize);
    // Put in before the call, so it remains when the driver writes nothing. std::strncpy fills the
    // rest with zeros, and the count leaves out the last byte, so the buffer is terminated either
    // way.
    std::strncpy(reply.data(), kNoIdentityText, reply.size() - 1);
    // Called without NoteCommand or Check, so lastCommand and lastStatus stay as the operation
    // before left them.
    calls.CmdStringQ(row.name, row.command, static_cast<ViInt32>(reply.size()), reply.data());
    reply.back() = '\0';
    text = reply.data();
    return text.c_str();
}

// The row must give a reply size, as QueryText writes to the first and the last byte. Segment
// voltages take 262144 * 17 + 2 = 4,456,450 bytes, so the buffer is on the heap and lives only for
// this call. *list is assigned only when the query succeeded.
void CLiveInstrument::QueryList(Op op, std::string* list) {
    std::vector<char> reply(RowOf(op).replySize);
    QueryText(op, reply.data(), reply.size());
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

// QueryCommandLine compares the driver's status with the panel's own constant. If the two values
// ever differed, a cut reply would go unmarked, so the build stops instead.
static_assert(kStatusReplyCut == KVX7720_WARN_REPLY_TRUNCATED);

// A line end inside the text would make it two commands: the text is refused
// before anything is sent (the console splits what it is given into lines).
void CLiveInstrument::SendCommandLine(const char* command) {
    const std::string line = command ? command : "";
    // Only line ends are looked for here; CheckCommandText is not used, unlike for the parameters
    // of the table's commands.
    if (line.find_first_of("\r\n") != std::string::npos)
        Check(kStatusTextSplitsCommand);
    // The line bypasses the table and the cache, so a setting that it changes is not stored there.
    // A null command has become an empty line by now.
    NoteCommand(line.c_str());
    Check(calls.Cmd("SendCommandLine", line.c_str()));
}

void CLiveInstrument::QueryCommandLine(const char* query, std::string& reply, bool& cut) {
    const std::string line = query ? query : "";
    // Cleared before anything can throw, so the caller does not see the mark of an earlier query.
    cut = false;
    if (line.find_first_of("\r\n") != std::string::npos)
        Check(kStatusTextSplitsCommand);
    NoteCommand(line.c_str());
    // One byte more than the reply limit, for the terminating null.
    std::vector<char> buffer(static_cast<std::size_t>(kCommandLineReplyBytes) + 1, '\0');
    const int32_t status = calls.CmdStringQ("QueryCommandLine", line.c_str(),
                                            static_cast<ViInt32>(buffer.size()), buffer.data());
    buffer.back() = '\0';
    // The reply also when the driver found an error after it: the console
    // shows what came back beside the errors.
    if (status >= 0 || status == kStatusInstrumentReportsError)
        reply.assign(buffer.data(), std::strlen(buffer.data()));
    // Set before Check, so a handler finds the mark and any reply already in place. After failures
    // other than an instrument error, `reply` keeps what the caller had in it.
    cut = status == kStatusReplyCut;
    Check(status);
}

const char* CLiveInstrument::Revision(bool firmware) {
    std::array<char, kMessageSize> driverRevision{};
    std::array<char, kMessageSize> firmwareRevision{};
    // Both buffers are passed in either case; the last argument says which revision is asked for.
    const int32_t status = calls.RevisionQuery(
        firmware ? "GetFirmwareRevision" : "GetDriverRevision", driverRevision.data(),
        firmwareRevision.data(),
        firmware ? CDriverCalls::Revision::Firmware : CDriverCalls::Revision::Driver);
    auto& wanted = firmware ? firmwareRevision : driverRevision;
    wanted.back() = '\0';
    text = wanted.data();
    // `text` was assigned before this check, so it holds what the wanted buffer contained even
    // when this throws. The buffers start zero-filled, so that is an empty text if nothing was
    // written.
    Check(status);
    return text.c_str();
}

const char* CLiveInstrument::GetDriverRevision() {
    return Revision(false);
}

const char* CLiveInstrument::GetFirmwareRevision() {
    return Revision(true);
}
