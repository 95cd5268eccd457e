// CLiveInstrument over the scripted driver fake: the command vocabulary, the
// reply mappings, the cache and the status rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "instrument/EmulatedInstrument.h"
#include "instrument/LiveInstrument.h"
#include "instrument/ReportInstrumentError.h"
#include "settings/InstrumentSettings.h"
#include "support/BlockingWaiter.h"
#include "support/CodeNumbers.h"
#include "support/FakeDriver.h"
#include "support/RecordingOperator.h"
#include "support/TestLocale.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Call = std::function<void(CInstrument&)>;

// How an operation treats the driver's status.
enum class Status {
    Raises,  // stored; a negative one raises InstrumentError
    Ignored, // neither stored nor raised
};

// One operation and the driver calls it must cause, in order. A traffic entry reads
// function|command|parameter|flag; for a text query the third field is the buffer size. Entries
// are compared as whole texts, so a blank at the end of a command counts.
struct CommandCase {
    const char* name;
    Call call;
    std::vector<std::string> traffic;
    Status status = Status::Raises;
};

// Flag 7 shows the flag is passed on unchanged; operations that always send
// flag 1 are given 7 too.
const std::vector<CommandCase>& CommandTable() {
    // The table is built once and shared by the tests for success, warnings and errors. A row
    // added here is therefore run under all three driver statuses and must state correctly whether
    // its operation raises.
    static const std::vector<CommandCase> table = {
        {"Reset", [](CInstrument& i) { i.Reset(); }, {"reset|||"}, Status::Ignored},
        {"ErrorMessage",
         [](CInstrument& i) { i.ErrorMessage(-3); },
         {"error_message||-3|"},
         Status::Ignored},
        {"SelfTest",
         [](CInstrument& i) {
             int32_t r;
             i.SelfTest(&r);
         },
         {"self_test|||"}},
        {"ClearStatus", [](CInstrument& i) { i.ClearStatus(); }, {"cmd|*CLS||"}},
        {"QueryOperationComplete",
         [](CInstrument& i) {
             int16_t c = 0;
             i.QueryOperationComplete(&c);
         },
         {"opc_Q|||"}},
        {"ReadStatusByte",
         [](CInstrument& i) {
             int16_t b = 0;
             i.ReadStatusByte(&b);
         },
         {"readStatusByte_Q|||"}},
        {"SetArmStartCountInfinite",
         [](CInstrument& i) { i.SetArmStartCountInfinite(); },
         {"cmd|ARM:STAR:LAY1:COUN INF||"}},
        {"SetArmSweepCountInfinite",
         [](CInstrument& i) { i.SetArmSweepCountInfinite(); },
         {"cmd|ARM:SWE:COUN INF||"}},
        {"SetSweepTriggerSource BUS",
         [](CInstrument& i) { i.SetSweepTriggerSource(Code(0), 7); },
         {"cmdString|TRIG:SWE:SOUR |BUS|7"}},
        {"SetSweepTriggerSource TIM",
         [](CInstrument& i) { i.SetSweepTriggerSource(Code(3), 7); },
         {"cmdString|TRIG:SWE:SOUR |TIM|7"}},
        {"SetSweepTriggerTimer",
         [](CInstrument& i) { i.SetSweepTriggerTimer(0.25, 7); },
         {"cmdReal|TRIG:SWE:TIM |0.25|7"}},
        {"SetFunction DC",
         [](CInstrument& i) { i.SetFunction(Code(0), 7); },
         {"cmdString|SOUR:FUNC |DC|7"}},
        {"SetFunction USER",
         [](CInstrument& i) { i.SetFunction(Code(5), 7); },
         {"cmdString|SOUR:FUNC |USER|7"}},
        {"GetFunction",
         [](CInstrument& i) {
             // Out lets a plain int16_t receive the typed code. The reply is read into 20 bytes,
             // as the traffic entry shows, which leaves 19 characters for the keyword and its line
             // feed.
             int16_t c = 0;
             i.GetFunction(Out(&c));
         },
         {"cmdString_Q|SOUR:FUNC?|20|"}},
        {"SetUserFunction",
         [](CInstrument& i) { i.SetUserFunction("SEQ1", 7); },
         {"cmdString|SOUR:FUNC:USER |SEQ1|7"}},
        {"SetFrequencyMode FSK",
         [](CInstrument& i) { i.SetFrequencyMode(Code(4), 7); },
         {"cmdString|SOUR:FREQ:MODE |FSK|7"}},
        {"GetFrequencyMode",
         [](CInstrument& i) {
             // The blank after the question mark is part of this query but not of SOUR:FUNC?.
             // Replies and failures scripted for the fake further down use the same spelling, so a
             // change here has to be made there too.
             int16_t c = 0;
             i.GetFrequencyMode(Out(&c));
         },
         {"cmdString_Q|SOUR:FREQ:MODE? |20|"}},
        {"SetFrequency",
         [](CInstrument& i) { i.SetFrequency(1234.5, 7); },
         {"cmdReal|SOUR:FREQ |1234.5|7"}},
        {"GetFrequency",
         [](CInstrument& i) {
             double v;
             i.GetFrequency(&v);
         },
         {"cmdReal64_Q|SOUR:FREQ? ||"}},
        {"SetFrequencyCw",
         [](CInstrument& i) { i.SetFrequencyCw(50, 7); },
         {"cmdReal|SOUR:FREQ1:CW |50|7"}},
        {"SelectSequence",
         [](CInstrument& i) { i.SelectSequence("S", 7); },
         {"cmdString|SOUR:LIST:SSEQ:SEL |S|7"}},
        {"DeleteSelectedSequence",
         [](CInstrument& i) { i.DeleteSelectedSequence(); },
         {"cmd|SOUR:LIST:SSEQ:DEL:SEL ||"}},
        {"DefineSequenceLength",
         [](CInstrument& i) { i.DefineSequenceLength(12, 7); },
         {"cmdInt|SOUR:LIST:SSEQ:DEF |12|7"}},
        {"SelectSegment",
         [](CInstrument& i) { i.SelectSegment("G", 7); },
         {"cmdString|SOUR:LIST:SEGM:SEL |G|7"}},
        {"GetSegmentCatalog",
         [](CInstrument& i) {
             // The method takes no size, so the caller has to provide kCatalogBufferSize
             // characters. The 8192 in the traffic is the size of the driver's read, not something
             // the caller passes.
             char b[kCatalogBufferSize];
             i.GetSegmentCatalog(b);
         },
         {"cmdString_Q|SOUR:LIST:SEGM:CAT? |8192|"}},
        {"GetSequenceCatalog",
         [](CInstrument& i) {
             char b[kCatalogBufferSize];
             i.GetSequenceCatalog(b);
         },
         {"cmdString_Q|SOUR:LIST:SSEQ:CAT?|8192|"}},
        {"SetSequenceDwellCounts",
         [](CInstrument& i) { i.SetSequenceDwellCounts("1,2", 7); },
         {"cmdString|SOUR:LIST:SSEQ:DWEL:COUN |1,2|7"}},
        {"SetSequenceSegments",
         [](CInstrument& i) { i.SetSequenceSegments("A,B", 7); },
         {"cmdString|SOUR:LIST:SSEQ:SEQ|A,B|7"}},
        {"DefineSegmentLength",
         [](CInstrument& i) { i.DefineSegmentLength(100, 7); },
         {"cmdInt|SOUR:LIST:SEGM:DEF |100|7"}},
        {"SetFrequencyListPoints",
         [](CInstrument& i) { i.SetFrequencyListPoints("1.0,2.0", 7); },
         {"cmdString|SOUR:LIST2:FREQ |1.0,2.0|7"}},
        {"SetFrequencyListFormat",
         [](CInstrument& i) { i.SetFrequencyListFormat("ASC", 7); },
         {"cmdString|SOUR:LIST2:FORM |ASC|7"}},
        {"SetSegmentVoltages",
         [](CInstrument& i) { i.SetSegmentVoltages("0.5,-0.5", 7); },
         {"cmdString|SOUR:LIST:SEGM:VOLT |0.5,-0.5|7"}},
        {"DeleteSelectedSegment",
         [](CInstrument& i) { i.DeleteSelectedSegment(); },
         {"cmd|SOUR:LIST:SEGM:DEL:SEL ||"}},
        {"SetOutputState",
         [](CInstrument& i) { i.SetOutputState(Code(1), 7); },
         {"cmdInt|OUTP:STAT |1|7"}},
        {"GetOutputState",
         [](CInstrument& i) {
             int16_t s = 0;
             i.GetOutputState(Out(&s));
         },
         {"cmdInt16_Q|OUTP:STAT?||"}},
        {"SetOutputAmplitude",
         [](CInstrument& i) { i.SetOutputAmplitude(3, 7); },
         {"cmdInt|OUTP:AMPL |3|7"}},
        {"GetOutputAmplitude",
         [](CInstrument& i) {
             int16_t v = 0;
             i.GetOutputAmplitude(&v);
         },
         {"cmdInt16_Q|OUTP:AMPL?||"}},
        {"SetRampPolarity INV",
         [](CInstrument& i) { i.SetRampPolarity(Code(1), 7); },
         {"cmdString|SOUR:RAMP:POL|INV|7"}},
        {"GetRampPolarity",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetRampPolarity(Out(&c));
         },
         {"cmdString_Q|SOUR:RAMP:POL?|20|"}},
        {"SetPhaseModulationUnits RAD",
         [](CInstrument& i) { i.SetPhaseModulationUnits(Code(1), 7); },
         {"cmdString|SOUR:PM:UNIT|RAD|7"}},
        {"GetPhaseModulationUnits",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetPhaseModulationUnits(Out(&c));
         },
         {"cmdString_Q|SOUR:PM:UNIT?|20|"}},
        {"SetPhaseModulationDeviation",
         [](CInstrument& i) { i.SetPhaseModulationDeviation(90, 7); },
         {"cmdReal|SOUR:PM:DEV |90|7"}},
        {"GetPhaseModulationDeviation",
         [](CInstrument& i) {
             double v;
             i.GetPhaseModulationDeviation(&v);
         },
         {"cmdReal64_Q|SOUR:PM:DEV? ||"}},
        {"SetPhaseModulationState ON",
         [](CInstrument& i) { i.SetPhaseModulationState(Code(1), 7); },
         {"cmdString|SOUR:PM:STAT|ON|7"}},
        {"SetPhaseModulationState OFF",
         [](CInstrument& i) { i.SetPhaseModulationState(Code(0), 7); },
         {"cmdString|SOUR:PM:STAT|OFF|7"}},
        {"GetPhaseModulationState",
         [](CInstrument& i) {
             // Two pairs of operations use SOUR:PM:STAT. This pair sends ON or OFF and reads the
             // answer as text, while SetPmState and GetPmState further down send and read a
             // number. They are not interchangeable: the expected driver functions differ.
             int16_t s = 0;
             i.GetPhaseModulationState(Out(&s));
         },
         {"cmdString_Q|SOUR:PM:STAT?|20|"}},
        {"SetPhaseModulationSource LBUS",
         [](CInstrument& i) { i.SetPhaseModulationSource(Code(3), 7); },
         {"cmdString|SOUR:PM:SOUR|LBUS|7"}},
        {"GetPhaseModulationSource",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetPhaseModulationSource(Out(&c));
         },
         {"cmdString_Q|SOUR:PM:SOUR?|20|"}},
        {"SetSweepSpacing LIN",
         [](CInstrument& i) { i.SetSweepSpacing(Code(1), 7); },
         {"cmdString|SOUR:SWE:SPAC|LIN|7"}},
        {"GetSweepSpacing",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetSweepSpacing(Out(&c));
         },
         {"cmdString_Q|SOUR:SWE:SPAC?|20|"}},
        {"SetVoltage", [](CInstrument& i) { i.SetVoltage(0.0015, 7); }, {"cmdReal|VOLT|0.0015|7"}},
        {"GetVoltage",
         [](CInstrument& i) {
             double v;
             i.GetVoltage(&v);
         },
         {"cmdReal64_Q|VOLT?||"}},
        {"SetVoltageOffset",
         [](CInstrument& i) { i.SetVoltageOffset(-1.5, 7); },
         {"cmdReal|VOLT:OFFSET|-1.5|1"}},
        {"GetVoltageOffset",
         [](CInstrument& i) {
             double v;
             i.GetVoltageOffset(&v);
         },
         {"cmdReal64_Q|VOLT:OFFSET?||"}},
        {"SetSecondaryOffset",
         [](CInstrument& i) { i.SetSecondaryOffset(2.5, 7); },
         {"cmdReal|SOUR2:VOLT:LEV:IMM:OFFS|2.5|1"}},
        {"GetSecondaryOffset",
         [](CInstrument& i) {
             double v;
             i.GetSecondaryOffset(&v);
         },
         {"cmdReal64_Q|SOUR2:VOLT:LEV:IMM:OFFS?||"}},
        {"SetVoltageUnit VRMS",
         [](CInstrument& i) { i.SetVoltageUnit(Code(4), 7); },
         {"cmdString|SOUR:VOLT:UNIT|VRMS|7"}},
        {"GetVoltageUnit",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetVoltageUnit(Out(&c));
         },
         {"cmdString_Q|SOUR:VOLT:UNIT?|20|"}},
        {"SetFrequencyStart",
         [](CInstrument& i) { i.SetFrequencyStart(10, Code(3), 7); },
         {"cmdReal|SOUR:FREQ:STAR|10|7"}},
        {"GetFrequencyStart",
         [](CInstrument& i) {
             double v;
             i.GetFrequencyStart(&v);
         },
         {"cmdReal64_Q|SOUR:FREQ:STAR?||"}},
        {"SetFrequencyStop",
         [](CInstrument& i) { i.SetFrequencyStop(20, Code(3), 7); },
         {"cmdReal|SOUR:FREQ:STOP|20|7"}},
        {"GetFrequencyStop",
         [](CInstrument& i) {
             double v;
             i.GetFrequencyStop(&v);
         },
         {"cmdReal64_Q|SOUR:FREQ:STOP?||"}},
        {"SetFrequencyCenter",
         [](CInstrument& i) { i.SetFrequencyCenter(15, Code(3), 7); },
         {"cmdReal|SOUR:FREQ:CENT|15|7"}},
        {"GetFrequencyCenter",
         [](CInstrument& i) {
             double v;
             i.GetFrequencyCenter(&v);
         },
         {"cmdReal64_Q|SOUR:FREQ:CENT?||"}},
        {"SetFrequencySpan",
         [](CInstrument& i) { i.SetFrequencySpan(5, Code(3), 7); },
         {"cmdReal|SOUR:FREQ:SPAN|5|7"}},
        {"GetFrequencySpan",
         [](CInstrument& i) {
             double v;
             i.GetFrequencySpan(&v);
         },
         {"cmdReal64_Q|SOUR:FREQ:SPAN?||"}},
        {"SetFrequencyRange",
         [](CInstrument& i) { i.SetFrequencyRange(2, 7); },
         {"cmdInt|SOUR:FREQ:RANG |2|7"}},
        {"GetFrequencyRange",
         [](CInstrument& i) {
             int16_t v = 0;
             i.GetFrequencyRange(&v);
         },
         {"cmdInt16_Q|SOUR:FREQ:RANG? ||"}},
        {"SetSweepTime",
         [](CInstrument& i) { i.SetSweepTime(2, 7); },
         {"cmdReal|SOUR:SWE:TIME|2|7"}},
        {"GetSweepTime",
         [](CInstrument& i) {
             double v;
             i.GetSweepTime(&v);
         },
         {"cmdReal64_Q|SOUR:SWE:TIME?||"}},
        {"SetSweepDirection DOWN",
         [](CInstrument& i) { i.SetSweepDirection(Code(1), 7); },
         {"cmdString|SOUR:SWE:DIR |DOWN|7"}},
        {"GetSweepDirection",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetSweepDirection(Out(&c));
         },
         {"cmdString_Q|SOUR:SWE:DIR? |20|"}},
        {"Initiate",
         [](CInstrument& i) { i.Initiate(); },
         {"cmdInt16_Q|STAT:OPER:COND?||", "cmd|INIT:IMM||"}},
        {"Abort", [](CInstrument& i) { i.Abort(); }, {"cmd|ABOR||"}},
        {"SetReferenceSource INT1",
         [](CInstrument& i) { i.SetReferenceSource(Code(0), 7); },
         {"cmdString|SOUR:ROSC:SOUR|INT1|7"}},
        {"SetReferenceSource ECLT1",
         [](CInstrument& i) { i.SetReferenceSource(Code(5), 7); },
         {"cmdString|SOUR:ROSC:SOUR|ECLT1|7"}},
        {"GetReferenceSource",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetReferenceSource(Out(&c));
         },
         {"cmdString_Q|SOUR:ROSC:SOUR?|20|"}},
        {"SetReferenceExternalFrequency",
         [](CInstrument& i) { i.SetReferenceExternalFrequency(1e7, 7); },
         {"cmdReal|SOUR:ROSC:FREQ:EXT|10000000|7"}},
        {"GetReferenceExternalFrequency",
         [](CInstrument& i) {
             double v;
             i.GetReferenceExternalFrequency(&v);
         },
         {"cmdReal64_Q|SOUR:ROSC:FREQ:EXT?||"}},
        {"SetAmState",
         [](CInstrument& i) { i.SetAmState(Code(1), 7); },
         {"cmdInt|SOUR:AM:STAT|1|7"}},
        {"GetAmState",
         [](CInstrument& i) {
             int16_t s = 0;
             i.GetAmState(Out(&s));
         },
         {"cmdInt16_Q|SOUR:AM:STAT?||"}},
        {"SetPmState",
         [](CInstrument& i) { i.SetPmState(Code(1), 7); },
         {"cmdInt|SOUR:PM:STAT|1|7"}},
        {"GetPmState",
         [](CInstrument& i) {
             int16_t s = 0;
             i.GetPmState(Out(&s));
         },
         {"cmdInt16_Q|SOUR:PM:STAT?||"}},
        {"GetVoltageMax",
         [](CInstrument& i) {
             double v;
             i.GetVoltageMax(&v);
         },
         {"cmdReal64_Q|VOLT? MAX||"}},
        {"GetVoltageMin",
         [](CInstrument& i) {
             double v;
             i.GetVoltageMin(&v);
         },
         {"cmdReal64_Q|VOLT? MIN||"}},
        {"GetFrequencyMin",
         [](CInstrument& i) {
             double v;
             i.GetFrequencyMin(&v);
         },
         {"cmdReal64_Q|FREQ? MIN||"}},
        {"GetFrequencyMax",
         [](CInstrument& i) {
             double v;
             i.GetFrequencyMax(&v);
         },
         {"cmdReal64_Q|FREQ? MAX||"}},
        {"GetFrequencyStopLimits",
         [](CInstrument& i) {
             // The maximum is asked before the minimum, which is also the order of the arguments.
             // A failure of the first query keeps the second from being sent, as a later test
             // checks.
             double a, b;
             i.GetFrequencyStopLimits(&a, &b);
         },
         {"cmdReal64_Q|SOUR:FREQ:STOP? MAX||", "cmdReal64_Q|SOUR:FREQ:STOP? MIN||"}},
        {"GetFrequencyStartLimits",
         [](CInstrument& i) {
             double a, b;
             i.GetFrequencyStartLimits(&a, &b);
         },
         {"cmdReal64_Q|SOUR:FREQ:STAR? MAX||", "cmdReal64_Q|SOUR:FREQ:STAR? MIN||"}},
        {"GetFrequencyCenterLimits",
         [](CInstrument& i) {
             double a, b;
             i.GetFrequencyCenterLimits(&a, &b);
         },
         {"cmdReal64_Q|SOUR:FREQ:CENT? MAX||", "cmdReal64_Q|SOUR:FREQ:CENT? MIN||"}},
        {"GetFrequencySpanLimits",
         [](CInstrument& i) {
             double a, b;
             i.GetFrequencySpanLimits(&a, &b);
         },
         {"cmdReal64_Q|SOUR:FREQ:SPAN? MAX||", "cmdReal64_Q|SOUR:FREQ:SPAN? MIN||"}},
        {"GetSweepTimeMin",
         [](CInstrument& i) {
             double v;
             i.GetSweepTimeMin(&v);
         },
         {"cmdReal64_Q|SOUR:SWE:TIME? MIN||"}},
        {"GetSweepTimeMax",
         [](CInstrument& i) {
             double v;
             i.GetSweepTimeMax(&v);
         },
         {"cmdReal64_Q|SOUR:SWE:TIME? MAX||"}},
        {"GetVoltageOffsetMin",
         [](CInstrument& i) {
             // The limit queries spell the header VOLT:OFFS, while the value itself is set and
             // read as VOLT:OFFSET. The table holds both spellings as they are sent.
             double v;
             i.GetVoltageOffsetMin(&v);
         },
         {"cmdReal64_Q|VOLT:OFFS? MIN||"}},
        {"GetVoltageOffsetMax",
         [](CInstrument& i) {
             double v;
             i.GetVoltageOffsetMax(&v);
         },
         {"cmdReal64_Q|VOLT:OFFS? MAX||"}},
        {"SetOutputImpedance 75",
         [](CInstrument& i) { i.SetOutputImpedance(Code(1), 0); },
         {"cmdString|OUTP:IMP |75|0"}},
        {"GetOutputImpedance",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetOutputImpedance(Out(&c));
         },
         {"cmdString_Q|OUTP:IMP?|20|"}},
        {"SetOutputLoad INF",
         [](CInstrument& i) { i.SetOutputLoad(Code(2), 7); },
         {"cmdString|OUTP:LOAD |INF|7"}},
        {"GetOutputLoad",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetOutputLoad(Out(&c));
         },
         {"cmdString_Q|OUTP:LOAD?|20|"}},
        {"SetFskSource EXT",
         [](CInstrument& i) { i.SetFskSource(Code(0), 7); },
         {"cmdString|SOUR:FREQ:FSK:SOUR |EXT|7"}},
        {"SetFskSource TTLT7",
         [](CInstrument& i) { i.SetFskSource(Code(8), 7); },
         {"cmdString|SOUR:FREQ:FSK:SOUR |TTLT7|7"}},
        {"GetFskSource",
         [](CInstrument& i) {
             // This query leaves out the SOUR: prefix that the matching set command has, and it
             // reads into 100 bytes instead of 20. A reply scripted under the set command's header
             // would not match it.
             int16_t c = 0;
             i.GetFskSource(Out(&c));
         },
         {"cmdString_Q|FREQ:FSK:SOUR? |100|"}},
        {"SetFskFrequencies",
         [](CInstrument& i) { i.SetFskFrequencies(1000, 2500, 7); },
         {"cmdString|SOUR:FREQ:FSK |1000,2500|1"}},
        {"GetFskFrequencies",
         [](CInstrument& i) {
             // Both frequencies come back in one text reply of at most 50 bytes, terminator
             // included, which the instrument then splits at the comma.
             double a, b;
             i.GetFskFrequencies(&a, &b);
         },
         {"cmdString_Q|SOUR:FREQ:FSK? |50|"}},
        {"SetOutputFilter off",
         [](CInstrument& i) { i.SetOutputFilter(Code(0), 7); },
         {"cmdString|OUTP:FILT:LPAS:STAT |0|7"}},
        {"SetOutputFilter 0.25 MHz",
         [](CInstrument& i) { i.SetOutputFilter(Code(1), 7); },
         {"cmdString|OUTP:FILT:LPAS:FREQ |MIN|7", "cmdString|OUTP:FILT:LPAS:STAT |1|7"}},
        {"SetOutputFilter 10 MHz",
         [](CInstrument& i) { i.SetOutputFilter(Code(2), 7); },
         {"cmdString|OUTP:FILT:LPAS:FREQ |MAX|7", "cmdString|OUTP:FILT:LPAS:STAT |1|7"}},
        {"GetOutputFilter",
         [](CInstrument& i) {
             // One query is expected here because the fake's unscripted answer does not say that
             // the filter is on. With a state of 1 a second query for the cut-off follows; that
             // path has its own test below.
             int16_t c = 0;
             i.GetOutputFilter(Out(&c));
         },
         {"cmdReal64_Q|OUTP:FILT:LPAS:STAT?||"}},
        {"QueryOperationCondition",
         [](CInstrument& i) {
             // Initiate sends this same query as its guard before INIT:IMM, so both operations
             // depend on the same reply.
             int16_t r = 0;
             i.QueryOperationCondition(&r);
         },
         {"cmdInt16_Q|STAT:OPER:COND?||"}},
        {"SetInput1Impedance 1M",
         [](CInstrument& i) { i.SetInput1Impedance(Code(2), 7); },
         {"cmdString|INP1:IMP|1E6|7"}},
        {"SetInput2Impedance 50",
         [](CInstrument& i) { i.SetInput2Impedance(Code(0), 7); },
         {"cmdString|INP2:IMP|50|7"}},
        {"SetOutput2Impedance 0",
         [](CInstrument& i) { i.SetOutput2Impedance(Code(0), 7); },
         {"cmdString|OUTP2:IMP|0|7"}},
        {"SetOutput2Impedance 75",
         [](CInstrument& i) { i.SetOutput2Impedance(Code(2), 7); },
         {"cmdString|OUTP2:IMP|75|7"}},
        {"SetOutput3Impedance 75",
         [](CInstrument& i) { i.SetOutput3Impedance(Code(1), 7); },
         {"cmdString|OUTP3:IMP|75|7"}},
        {"SetOutput4Impedance 50",
         [](CInstrument& i) { i.SetOutput4Impedance(Code(0), 7); },
         {"cmdString|OUTP4:IMP|50|7"}},
        {"GetInput1Impedance",
         [](CInstrument& i) {
             // The impedances are set as keywords such as 50, 75 or 1E6 but are read back as real
             // numbers, so the way back to a code compares ohms rather than text.
             int16_t c = 0;
             i.GetInput1Impedance(Out(&c));
         },
         {"cmdReal64_Q|INP1:IMP?||"}},
        {"GetInput2Impedance",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetInput2Impedance(Out(&c));
         },
         {"cmdReal64_Q|INP2:IMP?||"}},
        {"GetOutput2Impedance",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetOutput2Impedance(Out(&c));
         },
         {"cmdReal64_Q|OUTP2:IMP?||"}},
        {"GetOutput3Impedance",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetOutput3Impedance(Out(&c));
         },
         {"cmdReal64_Q|OUTP3:IMP?||"}},
        {"GetOutput4Impedance",
         [](CInstrument& i) {
             int16_t c = 0;
             i.GetOutput4Impedance(Out(&c));
         },
         {"cmdReal64_Q|OUTP4:IMP?||"}},
        {"SetOutput2Attenuation",
         [](CInstrument& i) { i.SetOutput2Attenuation(Code(1), 7); },
         {"cmdInt|OUTP2:ATT |20|7"}},
        {"GetOutput2Attenuation",
         [](CInstrument& i) {
             // The setter for output 2 takes a code and sends decibels: code 1 goes out as 20. The
             // getter has to undo that step.
             int16_t c = 0;
             i.GetOutput2Attenuation(Out(&c));
         },
         {"cmdInt16_Q|OUTP2:ATT? ||"}},
        {"SetInput1Attenuation",
         [](CInstrument& i) { i.SetInput1Attenuation(10, 7); },
         {"cmdInt|INP1:ATT |10|7"}},
        {"SetInput2Attenuation",
         [](CInstrument& i) { i.SetInput2Attenuation(20, 7); },
         {"cmdInt|INP2:ATT |20|7"}},
        {"GetInput1Attenuation",
         [](CInstrument& i) {
             // Unlike output 2, the input attenuators take decibels directly: 10 is sent as 10,
             // with no code in between.
             int16_t v = 0;
             i.GetInput1Attenuation(&v);
         },
         {"cmdInt16_Q|INP1:ATT?||"}},
        {"GetInput2Attenuation",
         [](CInstrument& i) {
             int16_t v = 0;
             i.GetInput2Attenuation(&v);
         },
         {"cmdInt16_Q|INP2:ATT?||"}},
        {"SetOutput2State",
         [](CInstrument& i) { i.SetOutput2State(Code(0), 7); },
         {"cmdInt|OUTP2:STAT |0|7"}},
        {"GetOutput2State",
         [](CInstrument& i) {
             // The state is read from OUTP2:STAT:ACT? although it is set through OUTP2:STAT, so
             // set and query need separate entries when the fake is scripted.
             int16_t s = 0;
             i.GetOutput2State(Out(&s));
         },
         {"cmdInt16_Q|OUTP2:STAT:ACT?||"}},
        {"QueryOptions",
         [](CInstrument& i) { i.QueryOptions(); },
         {"viWrite|*OPT?\n||", "viRead||100|"},
         Status::Ignored},
        {"QueryIdentity",
         [](CInstrument& i) { i.QueryIdentity(); },
         {"cmdString_Q|*IDN?|256|"},
         Status::Ignored},
        {"GetDriverRevision", [](CInstrument& i) { i.GetDriverRevision(); }, {"revision_query|||"}},
        {"GetFirmwareRevision",
         [](CInstrument& i) { i.GetFirmwareRevision(); },
         {"revision_query|||"}},
    };
    return table;
}

// Gives each test a scripted driver and an instrument on top of it. The members are destroyed in
// reverse order, so the instrument closes its session while the fake, the waiter and the settings
// still exist. Moving live above them would break that.
class LiveInstrumentTest : public ::testing::Test {
protected:
    // Code 1 is not DC. With code 0 the instrument neither sends nor queries the frequency, and
    // the frequency rows of the tables would see no traffic.
    LiveInstrumentTest() { settings.functionCode = Code(1); }

    InstrumentSettings settings;
    FakeDriver fake;
    BlockingWaiter waiter;
    // The instrument follows the settings' function code after construction: the DC test changes
    // settings.functionCode later and the instrument reacts. The settings object must therefore
    // stay alive as long as the instrument.
    std::unique_ptr<CLiveInstrument> live = fake.MakeInstrument(settings.functionCode, waiter);
};

TEST_F(LiveInstrumentTest, EveryOperationSendsItsCommandOnTheSession) {
    for (const CommandCase& c : CommandTable()) {
        SCOPED_TRACE(c.name);
        // The record is emptied for each row, so the comparison sees this operation's calls and
        // not those of the rows before it.
        fake.ClearCalls();
        c.call(*live);
        EXPECT_THAT(fake.Traffic(), ElementsAreArray(c.traffic));
        // The traffic texts do not contain the session, so it is checked separately on the
        // recorded calls.
        for (const DriverCall& call : fake.calls)
            EXPECT_EQ(call.vi, FakeDriver::kSession);
    }
}

TEST_F(LiveInstrumentTest, AWarningIsStoredAndRaisesNothing) {
    // A positive status is a warning: the driver did the work. Operations made of two commands
    // must go on after it, which is why the full traffic is expected again below.
    fake.defaultStatus = 1;
    for (const CommandCase& c : CommandTable()) {
        SCOPED_TRACE(c.name);
        // Starting from 0 makes the two kinds of operation distinguishable: one that stores the
        // status ends at 1, one that ignores it leaves the 0.
        live->lastStatus = 0;
        fake.ClearCalls();
        EXPECT_NO_THROW(c.call(*live));
        EXPECT_THAT(fake.Traffic(), ElementsAreArray(c.traffic));
        EXPECT_EQ(live->GetLastStatus(), c.status == Status::Ignored ? 0 : 1);
    }
}

TEST_F(LiveInstrumentTest, AnErrorIsStoredAndRaisedExceptWhereTheOperationSaysOtherwise) {
    // The cast matters: the constant has its top bit set, so as a signed 32-bit status it is
    // negative, and a negative status is what the instrument treats as an error.
    const ViStatus error = static_cast<ViStatus>(0xBFFF003Eu);
    fake.defaultStatus = error;
    for (const CommandCase& c : CommandTable()) {
        SCOPED_TRACE(c.name);
        live->lastStatus = 0;
        // Traffic is not compared here, because an operation made of several commands may stop at
        // the first one that fails and then sends less than its row lists.
        if (c.status == Status::Raises)
            EXPECT_THROW(c.call(*live), InstrumentError);
        else
            EXPECT_NO_THROW(c.call(*live));
        EXPECT_EQ(live->GetLastStatus(), c.status == Status::Ignored ? 0 : error);
    }
}

TEST_F(LiveInstrumentTest, TheSessionIsClosedWithTheObject) {
    EXPECT_EQ(live->session, FakeDriver::kSession);
    EXPECT_EQ(live->live, 1);
    live.reset();
    // The close is the whole record of this test, so building the instrument on the fake leaves no
    // driver call of its own.
    EXPECT_THAT(fake.Traffic(), ElementsAre("close|||"));
}

// --- reply mapping ---------------------------------------------------------

struct KeywordReply {
    // The query is the exact text under which the fake stores the reply, trailing blank included.
    // A mismatch would leave the operation with an unscripted answer.
    const char* query;
    const char* reply;
    std::function<void(CInstrument&, int16_t*)> get;
    int16_t expected;
};

// A reply loses one closing line feed and is then compared as a whole with the operation's
// keywords. The position found is the code, and no match gives -1, which is written to the
// caller's variable and raises nothing.
TEST_F(LiveInstrumentTest, KeywordRepliesMapToTheirPositionOrMinusOne) {
    const auto function = [](CInstrument& i, int16_t* c) { i.GetFunction(Out(c)); };
    const auto reference = [](CInstrument& i, int16_t* c) { i.GetReferenceSource(Out(c)); };
    const auto load = [](CInstrument& i, int16_t* c) { i.GetOutputLoad(Out(c)); };
    // Replies need not look like what is sent. Code 0 of the reference source goes out as INT1 but
    // comes back as INT, and INT1 as a reply matches nothing. Loads and impedances are compared as
    // the number texts shown, so "+7.50000000E+001" gives 1 and an unlisted number gives -1.
    const std::vector<KeywordReply> cases = {
        {"SOUR:FUNC?", "USER\n", function, 5},
        {"SOUR:FUNC?", "DC", function, 0},
        {"SOUR:FUNC?", "SIN\n\n", function, -1}, // only one line feed comes off
        {"SOUR:FUNC?", "sin", function, -1},     // the comparison keeps case
        {"SOUR:FUNC?", "SINE", function, -1},
        {"SOUR:FUNC?", "", function, -1},
        {"SOUR:FUNC?", "SIN                      ", function, -1}, // longer than 19
        {"SOUR:ROSC:SOUR?", "INT\n", reference, 0},
        {"SOUR:ROSC:SOUR?", "INT1\n", reference, -1},
        {"SOUR:ROSC:SOUR?", "ECLT1\n", reference, 5},
        {"OUTP:LOAD?", "+9.90000000E+037\n", load, 2},
        {"OUTP:LOAD?", "+7.50000000E+001", load, 1},
        {"OUTP:LOAD?", "+1.00000000E+002\n", load, -1},
        {"OUTP:IMP?", "+5.00000000E+001\n",
         [](CInstrument& i, int16_t* c) { i.GetOutputImpedance(Out(c)); }, 0},
        {"OUTP:IMP?", "+7.50000000E+001\n",
         [](CInstrument& i, int16_t* c) { i.GetOutputImpedance(Out(c)); }, 1},
        {"FREQ:FSK:SOUR? ", "TTLT7\n", [](CInstrument& i, int16_t* c) { i.GetFskSource(Out(c)); },
         8},
        {"FREQ:FSK:SOUR? ", "EXT\n", [](CInstrument& i, int16_t* c) { i.GetFskSource(Out(c)); }, 0},
        {"SOUR:FREQ:MODE? ", "LIST\n",
         [](CInstrument& i, int16_t* c) { i.GetFrequencyMode(Out(c)); }, 3},
        {"SOUR:RAMP:POL?", "INV\n", [](CInstrument& i, int16_t* c) { i.GetRampPolarity(Out(c)); },
         1},
        {"SOUR:PM:UNIT?", "RAD\n",
         [](CInstrument& i, int16_t* c) { i.GetPhaseModulationUnits(Out(c)); }, 1},
        {"SOUR:PM:STAT?", "1\n",
         [](CInstrument& i, int16_t* c) { i.GetPhaseModulationState(Out(c)); }, 1},
        {"SOUR:PM:STAT?", "ON\n",
         [](CInstrument& i, int16_t* c) { i.GetPhaseModulationState(Out(c)); }, -1},
        {"SOUR:PM:SOUR?", "VXI\n",
         [](CInstrument& i, int16_t* c) { i.GetPhaseModulationSource(Out(c)); }, 2},
        {"SOUR:SWE:SPAC?", "LOG\n", [](CInstrument& i, int16_t* c) { i.GetSweepSpacing(Out(c)); },
         0},
        {"SOUR:VOLT:UNIT?", "W\n", [](CInstrument& i, int16_t* c) { i.GetVoltageUnit(Out(c)); }, 5},
        {"SOUR:SWE:DIR? ", "DOWN\n",
         [](CInstrument& i, int16_t* c) { i.GetSweepDirection(Out(c)); }, 1},
    };
    for (const KeywordReply& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " <- " + c.reply);
        fake.Answer(c.query, c.reply);
        // No case expects 99, so an operation that left the variable alone would fail the
        // comparison, also in the cases that expect -1.
        int16_t code = 99;
        c.get(*live, &code);
        EXPECT_EQ(code, c.expected);
    }
}

// A driver that fills the whole buffer and writes no terminator cannot make
// the instrument read or write past its buffers.
TEST_F(LiveInstrumentTest, UnterminatedRepliesStayInsideTheirBuffers) {
    fake.unterminatedReplies = true;
    // These texts fill the buffers from end to end. The keyword queries thus see a long text that
    // matches no keyword, and the frequency query sees a row of ones and commas.
    fake.Answer("SOUR:FUNC?", "SIN");
    fake.Answer("FREQ:FSK:SOUR? ", "EXT");
    fake.Answer("SOUR:LIST:SEGM:CAT? ", "SEGA,");
    fake.Answer("SOUR:FREQ:FSK? ", "1,");
    fake.Answer("*IDN?", "ZORVANTIX,");

    // Zero is a valid code, so the -1 expected below shows that the failed match was written and
    // not merely left standing.
    int16_t code = 0;
    live->GetFunction(Out(&code));
    EXPECT_EQ(code, -1);
    live->GetFskSource(Out(&code));
    EXPECT_EQ(code, -1);

    // A reply that fills the whole read is more than a catalog can hold: it
    // is refused, and the caller's buffer stays as it was.
    std::vector<char> catalog(kCatalogBufferSize, 'x');
    EXPECT_THROW(live->GetSegmentCatalog(catalog.data()), InstrumentError);
    // Counting the x characters covers the whole buffer, so even a partial copy or a single
    // terminator written before the refusal would show.
    EXPECT_EQ(std::count(catalog.begin(), catalog.end(), 'x'), kCatalogBufferSize);

    double f1 = 0, f2 = 0;
    // The text starts with "1,1,", so the part before the first comma gives 1 and the number
    // behind it gives 1 again. What follows the second number is ignored.
    live->GetFskFrequencies(&f1, &f2);
    EXPECT_EQ(f1, 1.0);
    EXPECT_EQ(f2, 1.0);

    // The read is 256 bytes long, as the command table shows. One byte is kept for the terminator,
    // which leaves 255 characters.
    EXPECT_EQ(std::strlen(live->QueryIdentity()), 255u);
}

// The reply's closing line feed does not end up in the last name.
TEST_F(LiveInstrumentTest, CatalogRepliesGoIntoTheCallersBuffer) {
    // One reply ends in a line feed and the other does not. Both forms must arrive as plain names
    // without it.
    fake.Answer("SOUR:LIST:SSEQ:CAT?", "SEQA,SEQB\n");
    fake.Answer("SOUR:LIST:SEGM:CAT? ", "SEG1");
    char buffer[kCatalogBufferSize];
    live->GetSequenceCatalog(buffer);
    EXPECT_STREQ(buffer, "SEQA,SEQB");
    // The buffer still holds the longer text from the query before. The comparison with the
    // shorter SEG1 would fail if the terminator were not written.
    live->GetSegmentCatalog(buffer);
    EXPECT_STREQ(buffer, "SEG1");
}

// A catalog arrives whole or not at all: the largest one the instrument can
// hold (256 names of 12 characters) fits the caller's buffer; a longer reply,
// or a failed query, leaves the buffer as it was, and the report says why.
TEST_F(LiveInstrumentTest, ACatalogArrivesWholeOrNotAtAll) {
    std::string largest;
    // The names run from SEGMENT10000 to SEGMENT10255. Counting from 10000 keeps the number at
    // five digits, so each name has 7 + 5 = 12 characters.
    for (int i = 0; i < 256; ++i)
        largest += (i > 0 ? "," : "") + std::string("SEGMENT") + std::to_string(10000 + i);
    // The sum is 3072 characters of names and 255 commas, 3327 in all. The check guards the
    // construction above, since the rest of the test relies on this being the largest catalog.
    ASSERT_EQ(largest.size(), 256u * 12 + 255);
    // Filling up with Q gives 3327 + 1 + (kCatalogBufferSize - 3327), one character more than the
    // buffer has, before a terminator is even counted.
    const std::string tooLong =
        largest + "," + std::string(kCatalogBufferSize - largest.size(), 'Q');

    struct Case {
        const char* name;
        std::string reply; // empty: the query fails
        bool arrives;
    };
    const Case cases[] = {
        {"largest", largest + "\n", true},
        {"longer than the buffer", tooLong + "\n", false},
        {"failed query", "", false},
    };
    using Catalog = void (CInstrument::*)(char*);
    // The two catalog operations share one test body through member pointers. Their query texts
    // differ by a trailing blank as well as by name, and the scripting below depends on it.
    const std::pair<const char*, Catalog> catalogs[] = {
        {"SOUR:LIST:SEGM:CAT? ", &CInstrument::GetSegmentCatalog},
        {"SOUR:LIST:SSEQ:CAT?", &CInstrument::GetSequenceCatalog}};
    for (const auto& [query, get] : catalogs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(query) + c.name);
            // A new fake per case keeps a scripted failure or reply from reaching the next one. It
            // is declared before the instrument, so it still exists when the instrument closes its
            // session at the end of the pass.
            FakeDriver fresh;
            auto instrument = fresh.MakeInstrument(settings.functionCode, waiter);
            if (c.reply.empty())
                fresh.FailCommand(query, -2);
            else
                fresh.Answer(query, c.reply);
            // The buffer starts as the text "xxx" with more x characters behind the terminator.
            // After a refusal both the text and the count must be unchanged: kCatalogBufferSize -
            // 1 of them, because one place holds the terminator.
            std::vector<char> buffer(kCatalogBufferSize, 'x');
            buffer[3] = '\0';
            if (c.arrives) {
                (instrument.get()->*get)(buffer.data());
                EXPECT_EQ(std::string(buffer.data()), largest);
                continue;
            }
            EXPECT_THROW((instrument.get()->*get)(buffer.data()), InstrumentError);
            EXPECT_EQ(std::string(buffer.data()), "xxx");
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'x'), kCatalogBufferSize - 1);
            // The empty reply stands for a query that failed in the driver, which has its own
            // status. The too-long reply succeeded there, so the instrument has to supply both the
            // status and a message that explains it.
            if (!c.reply.empty()) {
                const int32_t status = instrument->GetLastStatus();
                EXPECT_EQ(status, CLiveInstrument::kStatusCatalogTooLong);
                ASSERT_NE(instrument->ErrorMessage(status), nullptr);
                EXPECT_THAT(instrument->ErrorMessage(status), ::testing::HasSubstr("catalog"));
            }
        }
    }
}

// --- cache -----------------------------------------------------------------

struct CachedSetting {
    const char* name;
    // The row that has no set operation uses "-", which matches no command that is sent.
    const char* command; // the set command, which fails too
    const char* query;
    // Null marks a setting that can be queried but not set. The test then stops after checking the
    // default.
    std::function<void(CInstrument&, double)> set;
    // The second argument is what the caller's variable holds before the query, and the result is
    // what it holds afterwards.
    std::function<double(CInstrument&, double callerValue)> get;
    double defaultValue;
    // Must differ from the default, or the test could not tell a cached set value from one that
    // was never stored.
    double setValue;
};

// Brings typed codes, integers and real numbers to one type, so that a single table can hold them.
// The branch is chosen at compile time because Number is needed for the non-floating types alone.
template <class T> double AsDouble(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return value;
    else
        return Number(value);
}

// Wraps a query that is expected to fail and returns what it left in the caller's variable. T is
// deduced from the member pointer, so the same wrapper serves codes, integers and doubles.
template <class T>
std::function<double(CInstrument&, double)> Getter(void (CInstrument::*get)(T*)) {
    return [get](CInstrument& i, double callerValue) {
        T value = FromNumber<T>(static_cast<int>(callerValue));
        // FromNumber takes an int and would lose a fraction, so a floating-point variable is given
        // the caller's value again, unrounded.
        if constexpr (std::is_floating_point_v<T>)
            value = callerValue;
        try {
            (i.*get)(&value);
        } catch (const InstrumentError&) {
            return AsDouble(value);
        }
        // Reached when the query returned normally. The value is still handed back, so the test
        // reports both the missing exception and any wrong value.
        ADD_FAILURE() << "the failing query raised nothing";
        return AsDouble(value);
    };
}

// Serves codes and integers, whose table values are whole numbers, so going through int loses
// nothing. The flag is fixed at 1 because these tests do not look at it.
template <class T>
std::function<void(CInstrument&, double)> Setter(void (CInstrument::*set)(T, int32_t)) {
    return [set](CInstrument& i, double v) { (i.*set)(FromNumber<T>(static_cast<int>(v)), 1); };
}

// For a setter that takes a double this plain function is preferred to the template above. Without
// it, an amplitude of 1.25 would pass through int and be set as 1.
std::function<void(CInstrument&, double)> Setter(void (CInstrument::*set)(double, int32_t)) {
    return [set](CInstrument& i, double v) { (i.*set)(v, 1); };
}

// The sweep setters take a pair mode besides the value. It does not appear in the command that is
// sent: the command table passes Code(3) and still expects just the frequency and the flag.
std::function<void(CInstrument&, double)>
SweepSetter(void (CInstrument::*set)(double, SweepPairMode, int32_t)) {
    return [set](CInstrument& i, double v) { (i.*set)(v, Code(0), 1); };
}

const std::vector<CachedSetting>& CachedSettings() {
    using I = CInstrument;
    // The last two numbers of a row are the default and the value to set. The sweep defaults agree
    // with each other: from 1000 to 2000 the center is (1000 + 2000) / 2 = 1500 and the span is
    // 2000 - 1000 = 1000.
    static const std::vector<CachedSetting> table = {
        {"function", "SOUR:FUNC ", "SOUR:FUNC?", Setter(&I::SetFunction), Getter(&I::GetFunction),
         1, 4},
        {"frequency mode", "SOUR:FREQ:MODE ", "SOUR:FREQ:MODE? ", Setter(&I::SetFrequencyMode),
         Getter(&I::GetFrequencyMode), 0, 2},
        {"frequency", "SOUR:FREQ ", "SOUR:FREQ? ", Setter(&I::SetFrequency),
         Getter(&I::GetFrequency), 0.0, 440.0},
        {"output state", "OUTP:STAT ", "OUTP:STAT?", Setter(&I::SetOutputState),
         Getter(&I::GetOutputState), 0, 1},
        {"output amplitude", "OUTP:AMPL ", "OUTP:AMPL?", Setter(&I::SetOutputAmplitude),
         Getter(&I::GetOutputAmplitude), 0, 3},
        {"amplitude", "VOLT", "VOLT?", Setter(&I::SetVoltage), Getter(&I::GetVoltage), 0.0, 1.25},
        {"voltage unit", "SOUR:VOLT:UNIT", "SOUR:VOLT:UNIT?", Setter(&I::SetVoltageUnit),
         Getter(&I::GetVoltageUnit), 0, 3},
        {"start", "SOUR:FREQ:STAR", "SOUR:FREQ:STAR?", SweepSetter(&I::SetFrequencyStart),
         Getter(&I::GetFrequencyStart), 1000.0, 10.0},
        {"stop", "SOUR:FREQ:STOP", "SOUR:FREQ:STOP?", SweepSetter(&I::SetFrequencyStop),
         Getter(&I::GetFrequencyStop), 2000.0, 20.0},
        {"center", "SOUR:FREQ:CENT", "SOUR:FREQ:CENT?", SweepSetter(&I::SetFrequencyCenter),
         Getter(&I::GetFrequencyCenter), 1500.0, 15.0},
        {"span", "SOUR:FREQ:SPAN", "SOUR:FREQ:SPAN?", SweepSetter(&I::SetFrequencySpan),
         Getter(&I::GetFrequencySpan), 1000.0, 5.0},
        {"sweep time", "SOUR:SWE:TIME", "SOUR:SWE:TIME?", Setter(&I::SetSweepTime),
         Getter(&I::GetSweepTime), 1.0, 0.5},
        {"direction", "SOUR:SWE:DIR ", "SOUR:SWE:DIR? ", Setter(&I::SetSweepDirection),
         Getter(&I::GetSweepDirection), 0, 1},
        {"reference source", "SOUR:ROSC:SOUR", "SOUR:ROSC:SOUR?", Setter(&I::SetReferenceSource),
         Getter(&I::GetReferenceSource), 0, 2},
        {"external reference", "SOUR:ROSC:FREQ:EXT", "SOUR:ROSC:FREQ:EXT?",
         Setter(&I::SetReferenceExternalFrequency), Getter(&I::GetReferenceExternalFrequency), 1.0,
         5e6},
        {"AM state", "SOUR:AM:STAT", "SOUR:AM:STAT?", Setter(&I::SetAmState),
         Getter(&I::GetAmState), 0, 1},
        {"PM state", "SOUR:PM:STAT", "SOUR:PM:STAT?", Setter(&I::SetPmState),
         Getter(&I::GetPmState), 0, 1},
        {"output impedance", "OUTP:IMP ", "OUTP:IMP?", Setter(&I::SetOutputImpedance),
         Getter(&I::GetOutputImpedance), 0, 1},
        {"output load", "OUTP:LOAD ", "OUTP:LOAD?", Setter(&I::SetOutputLoad),
         Getter(&I::GetOutputLoad), 0, 2},
        {"FSK source", "SOUR:FREQ:FSK:SOUR ", "FREQ:FSK:SOUR? ", Setter(&I::SetFskSource),
         Getter(&I::GetFskSource), 1, 5},
        {"input 1 attenuation", "INP1:ATT ", "INP1:ATT?", Setter(&I::SetInput1Attenuation),
         Getter(&I::GetInput1Attenuation), 0, 10},
        {"input 2 attenuation", "INP2:ATT ", "INP2:ATT?", Setter(&I::SetInput2Attenuation),
         Getter(&I::GetInput2Attenuation), 0, 20},
        {"output 2 state", "OUTP2:STAT ", "OUTP2:STAT:ACT?", Setter(&I::SetOutput2State),
         Getter(&I::GetOutput2State), 1, 0},
        {"input 1 impedance", "INP1:IMP", "INP1:IMP?", Setter(&I::SetInput1Impedance),
         Getter(&I::GetInput1Impedance), 1, 2},
        {"input 2 impedance", "INP2:IMP", "INP2:IMP?", Setter(&I::SetInput2Impedance),
         Getter(&I::GetInput2Impedance), 1, 0},
        {"output 2 impedance", "OUTP2:IMP", "OUTP2:IMP?", Setter(&I::SetOutput2Impedance),
         Getter(&I::GetOutput2Impedance), 1, 2},
        {"output 3 impedance", "OUTP3:IMP", "OUTP3:IMP?", Setter(&I::SetOutput3Impedance),
         Getter(&I::GetOutput3Impedance), 0, 1},
        {"output 4 impedance", "OUTP4:IMP", "OUTP4:IMP?", Setter(&I::SetOutput4Impedance),
         Getter(&I::GetOutput4Impedance), 0, 1},
        {"maximum amplitude", "-", "VOLT? MAX", nullptr, Getter(&I::GetVoltageMax), 5.12, 0},
    };
    return table;
}

// A failing query leaves the caller's variable holding the cached value: the
// default after construction and after Reset, otherwise the last value set
// through this object, even when that command failed too.
TEST_F(LiveInstrumentTest, AFailedQueryLeavesTheCachedValue) {
    const ViStatus error = static_cast<ViStatus>(0xBFFF0015u);
    for (const CachedSetting& c : CachedSettings()) {
        SCOPED_TRACE(c.name);
        // Both directions are made to fail and stay that way for the rest of the row. No reply can
        // then supply the expected values, so they have to come from the cache.
        fake.FailCommand(c.command, error);
        fake.FailCommand(c.query, error);
        // The caller's variable starts at -7, which is no row's default. Getting the default back
        // shows that the instrument wrote it although the query failed.
        EXPECT_EQ(c.get(*live, -7), c.defaultValue);
        EXPECT_EQ(live->GetLastStatus(), error);
        if (!c.set)
            continue;
        // The value is expected in the cache although the driver refused the command. The cache
        // therefore records what was asked for, not what the instrument is known to have accepted.
        EXPECT_THROW(c.set(*live, c.setValue), InstrumentError);
        EXPECT_EQ(c.get(*live, -7), c.setValue);
        // Reset ignores the driver's status but still puts the defaults back. It also gives the
        // next row a cache that this row's value has not touched.
        live->Reset();
        EXPECT_EQ(c.get(*live, -7), c.defaultValue);
    }
}

TEST_F(LiveInstrumentTest, TheMaximumAmplitudeReplyBecomesTheCachedValue) {
    // A successful reply replaces the default of 5.12. When the second query fails, 4.5 must come
    // back, which neither the default nor the zeroed variable could supply.
    fake.Answer("VOLT? MAX", 4.5);
    double value = 0;
    live->GetVoltageMax(&value);
    EXPECT_EQ(value, 4.5);
    fake.FailCommand("VOLT? MAX", -1);
    value = 0;
    EXPECT_THROW(live->GetVoltageMax(&value), InstrumentError);
    EXPECT_EQ(value, 4.5);
}

TEST_F(LiveInstrumentTest, QueriesWithoutACacheLeaveTheCallersValueOnFailure) {
    fake.defaultStatus = -1;
    double max = 3, min = 4;
    EXPECT_THROW(live->GetFrequencyStopLimits(&max, &min), InstrumentError);
    EXPECT_EQ(max, 3);
    EXPECT_EQ(min, 4);
    // The minimum was never asked: the failure of the first query ends the operation.
    EXPECT_THAT(fake.Traffic(), ElementsAre("cmdReal64_Q|SOUR:FREQ:STOP? MAX||"));
    // The ramp polarity has no cached value, so after a failure the caller keeps its own code. For
    // the cached settings the variable would have been overwritten.
    int16_t code = 2;
    EXPECT_THROW(live->GetRampPolarity(Out(&code)), InstrumentError);
    EXPECT_EQ(code, 2);
}

TEST_F(LiveInstrumentTest, ACodeWithoutKeywordSendsNothingAndCachesNothing) {
    live->SetFunction(Code(2), 1);
    // The function keywords have the codes 0 to 5, so 6 is the first one past the end. The next
    // two lines try a code below the FSK list and one above the filter's 0 to 2.
    EXPECT_THROW(live->SetFunction(Code(6), 1), InstrumentError);
    EXPECT_THROW(live->SetFskSource(Code(-1), 1), InstrumentError);
    EXPECT_THROW(live->SetOutputFilter(Code(3), 1), InstrumentError);
    EXPECT_EQ(live->GetLastStatus(), CLiveInstrument::kStatusInvalidCode);
    EXPECT_THAT(fake.Traffic(), ElementsAre("cmdString|SOUR:FUNC |SQU|1"));
    // The cache still holds the 2 from the valid call. This differs from a command the driver
    // refuses, whose value is cached all the same.
    EXPECT_EQ(Number(live->cached().function), 2);
}

// Every operation that puts a text into a command refuses one that would
// split it, before the driver sees anything, and the emulation refuses it
// with the same status and text; a harmless text still goes.
TEST_F(LiveInstrumentTest, ATextThatWouldSplitItsCommandIsRefusedBeforeTheDriver) {
    using TextCall = void (CInstrument::*)(const char*, int32_t);
    const std::pair<const char*, TextCall> operations[] = {
        {"SetUserFunction", &CInstrument::SetUserFunction},
        {"SelectSequence", &CInstrument::SelectSequence},
        {"SelectSegment", &CInstrument::SelectSegment},
        {"SetSequenceDwellCounts", &CInstrument::SetSequenceDwellCounts},
        {"SetSequenceSegments", &CInstrument::SetSequenceSegments},
        {"SetFrequencyListPoints", &CInstrument::SetFrequencyListPoints},
        {"SetFrequencyListFormat", &CInstrument::SetFrequencyListFormat},
        {"SetSegmentVoltages", &CInstrument::SetSegmentVoltages},
    };
    // The emulation runs through the same texts, so that code written against it meets the same
    // refusals as with a real instrument.
    CEmulatedInstrument emulated;
    for (const auto& [name, operation] : operations) {
        // A semicolon separates commands and a line feed ends a message, so either would turn one
        // parameter into a second command. The carriage return and the delete character are
        // refused as control characters.
        for (const char* hostile : {"A;*RST", "S;OUTP 1", "A\nOUTP 1", "A\r", "\x7F"}) {
            SCOPED_TRACE(std::string(name) + " " + hostile);
            // The casts give both pointers the common base type, which the braced list needs.
            for (CInstrument* instrument :
                 {static_cast<CInstrument*>(live.get()), static_cast<CInstrument*>(&emulated)}) {
                fake.ClearCalls();
                // The status is cleared for each instrument, so the refusal has to store it anew
                // and cannot pass on what the previous text left.
                instrument->lastStatus = 0;
                EXPECT_THROW((instrument->*operation)(hostile, 1), InstrumentError);
                EXPECT_EQ(instrument->GetLastStatus(), kStatusTextSplitsCommand);
                EXPECT_THAT(fake.Traffic(), IsEmpty());
                const char* message = instrument->ErrorMessage(kStatusTextSplitsCommand);
                ASSERT_NE(message, nullptr);
                EXPECT_STREQ(message, kTextSplitsCommandMessage);
                EXPECT_THAT(fake.Traffic(), IsEmpty()) << "described without the driver";
            }
        }
        fake.ClearCalls();
        // A blank and a comma are ordinary parts of a parameter and must pass. Exactly one driver
        // call shows that the text stayed a single command.
        EXPECT_NO_THROW((live.get()->*operation)("SEQ A,1 2", 1));
        EXPECT_EQ(fake.Traffic().size(), 1u);
        EXPECT_NO_THROW((emulated.*operation)("SEQ A,1 2", 1));
    }
}

// --- DC frequency ----------------------------------------------------------

TEST_F(LiveInstrumentTest, WithDcTheFrequencyIsNeitherSentNorQueried) {
    live->SetFrequency(5000, 1);
    // The instrument is not told about the change; it looks at the setting when an operation runs.
    // From here on the frequency operations send nothing.
    settings.functionCode = Code(0);
    double value = -1;
    live->GetFrequency(&value);
    EXPECT_EQ(value, 5000); // the cache answers
    // Under DC the value is not just withheld: the cache becomes 0 instead of 7000, as the next
    // query shows. The 5000 set before the switch is lost by this call.
    live->SetFrequency(7000, 1);
    live->GetFrequency(&value);
    EXPECT_EQ(value, 0.0);
    // One command for four operations: the first set was sent before the switch, and none of the
    // others reached the driver.
    EXPECT_THAT(fake.Traffic(), ElementsAre("cmdReal|SOUR:FREQ |5000|1"));
}

// --- output filter, impedances, attenuation, FSK -------------------------

TEST_F(LiveInstrumentTest, TheFilterReadsItsStateThenItsCutOff) {
    struct Case {
        double state;
        double cutOff;
        int16_t expected;
        std::size_t queries;
    };
    // A state of exactly 1 leads to the second query. With 0.5 the filter counts as neither on nor
    // off, so one query is sent and the caller's code stays. An unknown cut-off such as 5 MHz also
    // leaves it, but after two queries.
    const std::vector<Case> cases = {
        {0.0, 250000.0, 0, 1}, // off: the cut-off is not asked
        {1.0, 250000.0, 1, 2},  {1.0, 10000000.0, 2, 2},
        {1.0, 5000000.0, 9, 2}, // another cut-off leaves the code
        {0.5, 0.0, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.cutOff);
        fake.ClearCalls();
        fake.Answer("OUTP:FILT:LPAS:STAT?", c.state);
        fake.Answer("OUTP:FILT:LPAS:FREQ? ", c.cutOff);
        // The filter codes are 0 to 2, so a 9 afterwards means that the operation did not write
        // the variable.
        int16_t code = 9;
        live->GetOutputFilter(Out(&code));
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(fake.calls.size(), c.queries);
    }
}

TEST_F(LiveInstrumentTest, AFailingFilterCutOffIsRaisedBeforeTheStateIsSent) {
    // The cut-off is sent before the state. If it is refused, the filter is not switched on with a
    // cut-off that nobody chose, and the one recorded call shows that the second command was held
    // back.
    fake.FailCommand("OUTP:FILT:LPAS:FREQ ", -9);
    EXPECT_THROW(live->SetOutputFilter(Code(2), 1), InstrumentError);
    EXPECT_EQ(live->GetLastStatus(), -9);
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(LiveInstrumentTest, CompanionImpedancesMapTheirOhms) {
    struct Case {
        const char* query;
        double ohms;
        std::function<void(CInstrument&, int16_t*)> get;
        int16_t expected;
    };
    const auto in1 = [](CInstrument& i, int16_t* c) { i.GetInput1Impedance(Out(c)); };
    const auto out2 = [](CInstrument& i, int16_t* c) { i.GetOutput2Impedance(Out(c)); };
    const auto out4 = [](CInstrument& i, int16_t* c) { i.GetOutput4Impedance(Out(c)); };
    // The order of the cases matters. Input 1 answers 1e6 and gives 2, yet the unlisted 600 after
    // it still gives 1, the default. A mapped reply reaches the caller without changing the cached
    // code.
    const std::vector<Case> cases = {
        {"INP1:IMP?", 50, in1, 0},   {"INP1:IMP?", 1e6, in1, 2},  {"INP1:IMP?", 600, in1, 1},
        {"OUTP2:IMP?", 0, out2, 0},  {"OUTP2:IMP?", 75, out2, 2}, {"OUTP2:IMP?", 1e6, out2, 1},
        {"OUTP4:IMP?", 75, out4, 1}, {"OUTP4:IMP?", 0, out4, 0},
    };
    // A value that is not in the list leaves the cached code (the defaults
    // here: input 1 and output 2 at 1, output 4 at 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query << " " << c.ohms);
        fake.Answer(c.query, c.ohms);
        int16_t code = 9;
        c.get(*live, &code);
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(LiveInstrumentTest, AttenuationCountsStepsOf20Decibels) {
    // The reply in decibels is divided by 20 and the fraction dropped: 40 gives 2, and 30 gives 1
    // rather than being refused or rounded up.
    for (auto [decibels, code] : {std::pair{20, 1}, {40, 2}, {0, 0}, {30, 1}}) {
        fake.Answer("OUTP2:ATT? ", decibels);
        int16_t value = 9;
        live->GetOutput2Attenuation(Out(&value));
        EXPECT_EQ(value, code) << decibels;
    }
}

TEST_F(LiveInstrumentTest, FskFrequenciesAreReadAroundTheFirstComma) {
    double f1 = 1, f2 = 2;
    // The text before the comma gives the first number and the text behind it the second, here
    // 1000 and 2500. The closing line feed does not disturb the second one.
    fake.Answer("SOUR:FREQ:FSK? ", "+1.00000000E+003,+2.50000000E+003\n");
    live->GetFskFrequencies(&f1, &f2);
    EXPECT_EQ(f1, 1000);
    EXPECT_EQ(f2, 2500);

    // The three steps build on each other: f2 keeps the 2500 of the step before, and the failing
    // query at the end leaves both values. The variables are therefore not reset in between.
    fake.Answer("SOUR:FREQ:FSK? ", "1500\n"); // no comma: f2 stays
    live->GetFskFrequencies(&f1, &f2);
    EXPECT_EQ(f1, 1500);
    EXPECT_EQ(f2, 2500);

    fake.FailCommand("SOUR:FREQ:FSK? ", -1);
    EXPECT_THROW(live->GetFskFrequencies(&f1, &f2), InstrumentError);
    EXPECT_EQ(f1, 1500);
    EXPECT_EQ(f2, 2500);
}

// Each frequency goes out as the shortest text that reads back exactly, with
// "." whatever the locale.
TEST_F(LiveInstrumentTest, FskFrequenciesAreSentAsTheShortestExactText) {
    struct Case {
        double f1, f2;
        const char* parameter;
    };
    // Plain notation is used unless the exponent form is shorter. 1500000 and 1.5e+06 both have
    // seven characters, so the plain one is sent, while 60000000 has eight and 6e+07 five. The
    // negative zero loses its sign.
    const Case cases[] = {
        {1234567.891, 2500.25, "1234567.891,2500.25"},
        {1.5e6, 0.001, "1500000,0.001"},
        {1000.5, 1e-7, "1000.5,1e-07"},
        {-0.0, 60e6, "0,6e+07"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
        TestLocale switched(locale);
        // A locale that is not installed fails the test, which would otherwise run in the wrong
        // locale and prove nothing.
        ASSERT_TRUE(switched.Active()) << switched.Why();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.parameter);
            fake.ClearCalls();
            // The flag given is 0 but 1 is expected in the traffic, since this operation sends a
            // fixed flag.
            live->SetFskFrequencies(c.f1, c.f2, 0);
            EXPECT_THAT(fake.Traffic(),
                        ElementsAre(std::string("cmdString|SOUR:FREQ:FSK |") + c.parameter + "|1"));
        }
    }
}

// The reply is read with "." as the decimal point whatever the locale.
TEST_F(LiveInstrumentTest, FskFrequenciesAreReadIndependentlyOfTheLocale) {
    // The German locale uses a decimal comma. A conversion that follows the locale would stop at
    // the point and read the first number as 1 instead of 1000.5.
    fake.Answer("SOUR:FREQ:FSK? ", "+1.00050000E+003,+2.50025000E+003\n");
    for (const char* locale : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
        TestLocale switched(locale);
        ASSERT_TRUE(switched.Active()) << switched.Why();
        double f1 = 0, f2 = 0;
        live->GetFskFrequencies(&f1, &f2);
        EXPECT_EQ(f1, 1000.5) << locale;
        EXPECT_EQ(f2, 2500.25) << locale;
    }
}

// A negative zero, which the driver would send as "-0", goes out as 0.
TEST_F(LiveInstrumentTest, ANegativeZeroGoesOutAsZero) {
    live->SetFrequency(-0.0, 1);
    live->SetVoltageOffset(-0.0, 1);
    // The count is required first, because the loop below would also succeed with no recorded call
    // at all.
    ASSERT_EQ(fake.calls.size(), 2u);
    for (const DriverCall& call : fake.calls) {
        EXPECT_EQ(call.number, 0.0) << call.command;
        // The comparison above cannot see the difference, since -0.0 equals 0.0. The sign bit is
        // what would make the driver print "-0".
        EXPECT_FALSE(std::signbit(call.number)) << call.command;
    }
}

// --- start guard, options, identity, error queue ----------------------------

TEST_F(LiveInstrumentTest, InitiateLeavesARunningGeneratorAlone) {
    // Bit 0x100 of the condition decides. 0x108 contains it and blocks the start; 0x200 and 0xFF
    // do not, although 0xFF has all eight bits below it set.
    for (auto [condition, sent] :
         {std::pair{0x100, false}, {0x108, false}, {0x0, true}, {0x200, true}, {0xFF, true}}) {
        SCOPED_TRACE(condition);
        fake.ClearCalls();
        fake.Answer("STAT:OPER:COND?", condition);
        int16_t running = 9;
        live->QueryOperationCondition(&running);
        EXPECT_EQ(running, sent ? 0 : 1);
        live->Initiate();
        // The guard's query passes through another driver function, so filtering for cmd leaves
        // just the start command to count.
        EXPECT_EQ(fake.Traffic("cmd").size(), sent ? 1u : 0u);
    }
}

TEST_F(LiveInstrumentTest, AFailingConditionQueryStartsNothing) {
    // Without a reply the instrument cannot know whether the generator runs, so the error is
    // raised and no start command is sent.
    fake.FailCommand("STAT:OPER:COND?", -4);
    EXPECT_THROW(live->Initiate(), InstrumentError);
    EXPECT_THAT(fake.Traffic("cmd"), IsEmpty());
}

TEST_F(LiveInstrumentTest, TheOptionProbeLooksForA1BeforeTheEndOfTheReply) {
    // The 1 stands behind 120 commas, at position 121, while the read takes 100 bytes. It is
    // therefore cut off and must not be found.
    const std::string far = std::string(120, ',') + "1";
    // The search stops at the line feed and at a zero character. The length of 3 is needed because
    // a string built from the bare literal would end at the zero, and the literal is split so that
    // \0 and the digit are not read as one escape.
    for (auto [reply, expected] : {std::pair<std::string, int>{"1\n", 1},
                                   {"0,1\n", 1},
                                   {"0\n1", 0},
                                   {"", 0},
                                   {"2,3\n", 0},
                                   {std::string("0\0"
                                                "1",
                                                3),
                                    0},
                                   {far, 0}}) {
        SCOPED_TRACE(reply);
        fake.Answer("*OPT?\n", reply);
        EXPECT_EQ(live->QueryOptions(), expected);
    }
    fake.defaultStatus = -1; // statuses do not matter
    EXPECT_EQ(live->QueryOptions(), 0);
}

TEST_F(LiveInstrumentTest, IdentityFallsBackToItsNotice) {
    fake.Answer("*IDN?", "ZORVANTIX,Q7720,123,A.01\n");
    // The identity keeps its closing line feed, unlike a catalog, so callers that display it have
    // to expect one.
    EXPECT_STREQ(live->QueryIdentity(), "ZORVANTIX,Q7720,123,A.01\n");
    fake.FailCommand("*IDN?", -1);
    EXPECT_STREQ(live->QueryIdentity(), CLiveInstrument::kNoIdentityText);
    // The failure shows in the text alone. The stored status stays 0, as for the other operations
    // marked as ignored.
    EXPECT_EQ(live->GetLastStatus(), 0);
}

TEST_F(LiveInstrumentTest, ErrorQueryReadsEntriesUntilTheQueueIsEmpty) {
    fake.errorQueue = {{-222, "-222,\"Data out of range\""}};
    int32_t code = 5;
    EXPECT_STREQ(live->ErrorQuery(&code), "-222,\"Data out of range\"");
    EXPECT_EQ(code, -222);
    // The single entry has been read, so the second call meets an empty queue and reports code 0.
    // That is the sign to stop for a caller that reads in a loop.
    live->ErrorQuery(&code);
    EXPECT_EQ(code, 0);

    code = 5;
    // A value of 3 makes an overwrite visible. A failed queue read returns null and changes
    // neither the code nor the stored status, so a status stored earlier survives it.
    live->lastStatus = 3;
    fake.defaultStatus = -1;
    EXPECT_EQ(live->ErrorQuery(&code), nullptr);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(live->GetLastStatus(), 3);
}

TEST_F(LiveInstrumentTest, TextResultsOfTheDriver) {
    fake.selfTestResult = -3;
    fake.selfTestMessage = "RAM failure";
    int32_t result = 0;
    // A negative self-test result is the instrument's answer, not a driver status, so it comes
    // back through the argument and nothing is raised.
    EXPECT_STREQ(live->SelfTest(&result), "RAM failure");
    EXPECT_EQ(result, -3);
    EXPECT_STREQ(live->GetDriverRevision(), "fake driver 1.0");
    EXPECT_STREQ(live->GetFirmwareRevision(), "fake firmware 1.0");
    // The fake prints the status as eight hexadecimal digits, and -1 in 32 bits is FFFFFFFF.
    EXPECT_STREQ(live->ErrorMessage(-1), "message for FFFFFFFF");
}

// --- reopening -------------------------------------------------------------

// Each driver call with the session it went to, "function|...|flag @vi".
std::vector<std::string> WithSessions(const FakeDriver& fake) {
    std::vector<std::string> out;
    for (const DriverCall& call : fake.calls) {
        // Room for the blank, the @ sign, eight hexadecimal digits and the terminator, 11
        // characters in the largest case.
        char session[16];
        std::snprintf(session, sizeof session, " @%X", static_cast<unsigned>(call.vi));
        out.push_back(call.ToString() + session);
    }
    return out;
}

struct ReopenCase {
    const char* name;
    // Runs after the instrument has been built and given its resource, so what it scripts affects
    // the reopen and not the construction.
    std::function<void(FakeDriver&)> script;
    bool reopened;
    std::vector<std::string> traffic;
};

// The new session is opened and set up before the old one is closed; any
// failure keeps the old session, closes what the failed open left, and
// marks the link lost, so that later actions fail at once, unreported.
TEST_F(LiveInstrumentTest, ReopenClosesTheOldSessionOnlyOnceTheNewOneWorks) {
    // The open belongs to no session yet, which is why it is recorded with session 0.
    const std::string init = "init|TCPIP0::10.0.0.9::5025::SOCKET|0|0 @0";
    // 7721 is the session being opened and 7720 the old one. The failures are placed by call
    // number, counted from the open: 2 is the time-out and 3 the error detection. An open that
    // ends with a warning counts as failed here, but it did create a session, which has to be
    // closed.
    const ReopenCase cases[] = {
        {"Opened",
         [](FakeDriver&) {},
         true,
         {init, "timeOut||900| @7721", "errorQueryDetect||1| @7721", "close||| @7720",
          "cmdReal64_Q|VOLT?|| @7721", "close||| @7721"}},
        {"OpenFails",
         [](FakeDriver& f) { f.initStatus = static_cast<ViStatus>(0xBFFF0011u); },
         false,
         {init, "close||| @7720"}},
        {"OpenWarns",
         [](FakeDriver& f) { f.initStatus = 1; },
         false,
         {init, "close||| @7721", "close||| @7720"}},
        {"TimeOutRefused",
         [](FakeDriver& f) { f.FailCall(2, static_cast<ViStatus>(0xBFFF0078u)); },
         false,
         {init, "timeOut||900| @7721", "close||| @7721", "close||| @7720"}},
        {"ErrorDetectionRefused",
         [](FakeDriver& f) { f.FailCall(3, static_cast<ViStatus>(0xBFFF0078u)); },
         false,
         {init, "timeOut||900| @7721", "errorQueryDetect||1| @7721", "close||| @7721",
          "close||| @7720"}},
    };
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriver driver;
        driver.initSession = 0x7721;
        RecordingOperator op;
        auto instrument = driver.MakeInstrument(settings.functionCode, op);
        // The 900 given here comes back in the timeOut call on the new session, so a reopened
        // session gets the same time-out setting.
        instrument->SetResource("TCPIP0::10.0.0.9::5025::SOCKET", 900);
        std::vector<bool> told;
        instrument->Link().Gate().SetLinkListener([&](bool lost) { told.push_back(lost); });
        c.script(driver);

        const std::string why = instrument->Reopen();
        double value = 0.0;
        if (c.reopened) {
            EXPECT_EQ(why, "");
            EXPECT_NO_THROW(instrument->GetVoltage(&value));
            EXPECT_EQ(instrument->session, 0x7721u);
        } else {
            // rfind with position 0 tests for a prefix. What follows the prefix differs from case
            // to case and is not compared.
            EXPECT_EQ(why.rfind("Unable to open TCPIP0::10.0.0.9::5025::SOCKET again", 0), 0u)
                << why;
            EXPECT_EQ(told, std::vector<bool>{true});
            // The query has to be refused by the gate, not by the driver: the expected traffic of
            // the failed cases contains no VOLT? at all.
            const CActionScope action(&instrument->Link().Gate());
            EXPECT_FALSE(Guarded(op, *instrument, [&] { instrument->GetVoltage(&value); }));
            EXPECT_EQ(op.messages, std::vector<std::string>{}) << "the reopen's report says it";
            EXPECT_EQ(instrument->session, FakeDriver::kSession);
        }
        // The session that is still held is closed here, before the comparison, so the last entry
        // of each list shows which one was kept.
        instrument.reset();
        EXPECT_THAT(WithSessions(driver), ElementsAreArray(c.traffic));
    }
}

// An open that the operator gave up on (Cancel in its waiting box) ends on
// the worker later; the session it made is closed then, and the old one is
// kept until the instrument goes.
TEST_F(LiveInstrumentTest, AReopenGivenUpOnClosesWhatItOpensWhenItEnds) {
    RecordingOperator op;
    // The one scripted answer makes the first wait end as cancelled, which is the wait for the
    // open.
    op.waitAnswers = {false};
    // The assignment destroys the fixture's first instrument, which closes its session on the same
    // fake. The record is cleared afterwards so that this close does not appear in the result.
    live = fake.MakeInstrument(settings.functionCode, op);
    fake.ClearCalls();
    fake.initSession = 0x7721;
    live->SetResource("TCPIP0::10.0.0.9::5025::SOCKET", 900);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the open on the worker until the test releases it, and lets the other calls pass. The
    // shared future is captured by value, so the callback does not depend on the promise's local
    // variable for its copy.
    fake.onCall = [released](const DriverCall& call) {
        if (call.function == "init")
            released.wait();
    };

    const std::string why = live->Reopen();
    EXPECT_NE(why.find("again"), std::string::npos) << why;
    // The reopen has returned although its open is still blocked, and the link already counts as
    // lost.
    EXPECT_TRUE(live->Link().Gate().LinkLost());
    EXPECT_EQ(live->session, FakeDriver::kSession);
    // The release has to come before the reset, which waits for the worker and would otherwise
    // wait forever.
    release.set_value();
    // The instrument uses the local operator as its waiter but is itself a member of the fixture.
    // Without the reset here it would outlive that operator.
    live.reset(); // waits for the calls on the worker
    // The late session is closed first, by the abandoned call itself, and the old one goes with
    // the instrument. Both closes are there, so no session is left open.
    EXPECT_THAT(WithSessions(fake), ElementsAre("init|TCPIP0::10.0.0.9::5025::SOCKET|0|0 @0",
                                                "close||| @7721", "close||| @7720"));
}

// A driver library that lacks a function: the operations that need it fail
// like a driver error instead of calling through a null pointer.
TEST_F(LiveInstrumentTest, AMissingDriverFunctionIsAnErrorNotACall) {
    // A copy of the binding is thinned out, so the fixture's own instrument keeps its complete set
    // of functions.
    DriverBinding partial = fake.Binding();
    partial.cmdString = nullptr;
    partial.cmdReal64_Q = nullptr;
    partial.close = nullptr;
    partial.reset = nullptr;
    partial.error_message = nullptr;
    partial.cmdString_Q = nullptr;
    // The VISA binding is empty as well, which is why the option probe below, which needs viWrite
    // and viRead, returns 0 and sends nothing.
    auto instrument = std::make_unique<CLiveInstrument>(
        FakeDriver::kSession, partial, VisaBinding{}, settings.functionCode, waiter);
    EXPECT_THROW(instrument->SetFunction(Code(1), 1), InstrumentError);
    EXPECT_EQ(instrument->GetLastStatus(), CLiveInstrument::kStatusMissingFunction);
    double value = 0;
    EXPECT_THROW(instrument->GetVoltage(&value), InstrumentError);
    // Operations that ignore the driver's status treat a missing function the same way: Reset does
    // nothing visible, the message is null and the identity falls back to its notice.
    EXPECT_NO_THROW(instrument->Reset());
    EXPECT_EQ(instrument->ErrorMessage(-1), nullptr);
    EXPECT_STREQ(instrument->QueryIdentity(), CLiveInstrument::kNoIdentityText);
    EXPECT_EQ(instrument->QueryOptions(), 0);
    // Destruction has to cope with the missing close function too. The record stays empty because
    // the fixture's own instrument has not been closed yet.
    instrument.reset();
    EXPECT_THAT(fake.Traffic(), IsEmpty());
}

} // namespace
