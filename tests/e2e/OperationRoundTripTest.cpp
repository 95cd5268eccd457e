// Every operation of the live instrument, through the real driver and VISA
// libraries, against the simulator over both LAN transports. Each case sets
// a value with one live instrument, then reads it back with a second one
// (a session of its own, whose cache knows nothing of the first) and from
// the simulator's own record of its state.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/LiveRig.h"
#include "support/BlockingWaiter.h"
#include "support/CodeNumbers.h"

namespace {

using Set = std::function<void(CInstrument&)>;
using Get = std::function<std::string(CInstrument&)>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Rows of kCases are brace-initialised in member order, so moving or inserting a member changes
// what the rows mean. The last two members have defaults and may be left out.
struct OperationCase {
    // Becomes the first half of the googletest parameter name, so it must be unique in the table
    // and hold only letters, digits and underscores.
    const char* name;
    Set set;              // on the first instrument
    Get get;              // on the second; null when no get operation reads it
    // Compared as text, so a number must be spelled as the getter prints it: "2500.5", not
    // "2500.50". It is not used when `get` is null.
    std::string expected; // what `get` gives
    // Entries that are not listed are not compared, except "errors": without that key the test
    // requires an empty error queue.
    Pairs state;          // SIM:STATE? entries after `set`
    // Used mostly where no get operation reads the setting; the reply must match to the character.
    Pairs replies = {};   // further queries answered by the simulator
    // Arguments for starting the simulator, for a condition that has to exist before the first
    // session opens, such as an error already in the queue.
    std::vector<std::string> simOptions = {};
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// OperationCase. Without it a failure message would show the parameter as raw bytes.
void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << c.name;
}

// Up to ten significant digits without trailing zeros. An exponent appears only from 1e10 upwards
// or below 1e-4, so the limits in the table print plainly: 10000000, and 0.00015625, which is
// 1.5625e-4 and just inside that bound.
std::string Text(double value) {
    // The longest result of this format is 17 characters, as in -1.234567891e-308, so nothing is
    // cut off.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

using RealSet = void (CInstrument::*)(double, int32_t);
using RealGet = void (CInstrument::*)(double*);
using SweepSet = void (CInstrument::*)(double, SweepPairMode, int32_t);
using LimitsGet = void (CInstrument::*)(double*, double*);
using TextSet = void (CInstrument::*)(const char*, int32_t);

// A code, or a plain 16-bit value, by its number.
template <class T> Set Send(void (CInstrument::*op)(T, int32_t), int number) {
    // Captures by value, because the function runs from the table long after Send has returned.
    // The number is converted to the operation's own type only at the call.
    return [=](CInstrument& i) { (i.*op)(FromNumber<T>(number), 1); };
}
// Rows must pass a double literal here. SetVoltage with 1.25 picks this overload, but with a bare
// 1 the template above matches better, with T = double, and the value would go through FromNumber
// instead.
Set Send(RealSet op, double value) {
    return [=](CInstrument& i) { (i.*op)(value, 1); };
}
Set Send(SweepSet op, double value) {
    // The pair mode is fixed at 0 for the rows that use this overload, so other modes are not
    // exercised by them.
    return [=](CInstrument& i) { (i.*op)(value, Code(0), 1); };
}
Set Send(TextSet op, const char* text) {
    // Only the pointer is captured, not the characters, so `text` must outlive the table. The
    // string literals in the rows do.
    return [=](CInstrument& i) { (i.*op)(text, 1); };
}
// For rows that only read. The test calls `set` without checking it, and calling an empty
// std::function would throw std::bad_function_call, so these rows need a real function that does
// nothing.
Set Nothing() {
    return [](CInstrument&) {};
}
// `first` and then `second`, on the same instrument.
Set Then(Set first, Set second) {
    // Holds copies of both functions, so calls can be nested and temporaries passed in. If `first`
    // throws, `second` does not run and the test reports the set as failed.
    return [=](CInstrument& i) {
        first(i);
        second(i);
    };
}

// Get operations start from a value no operation gives, so that one that
// writes nothing shows.
template <class T> Get Read(void (CInstrument::*op)(T*)) {
    return [=](CInstrument& i) {
        T value = FromNumber<T>(-99);
        (i.*op)(&value);
        // Codes are compared by number, so a row expects "5" and not an enumerator's name.
        return std::to_string(Number(value));
    };
}
// A getter that takes a double* also fits the template above. The plain function wins the tie, so
// real values are printed by Text and not by way of Number.
Get Read(RealGet op) {
    return [=](CInstrument& i) {
        double value = -99.0;
        (i.*op)(&value);
        return Text(value);
    };
}
Get Read(LimitsGet op) {
    return [=](CInstrument& i) {
        double max = -99.0, min = -99.0;
        (i.*op)(&max, &min);
        // The maximum comes first, in the order of the operation's arguments: "10000000,0" is a
        // maximum of 10000000 and a minimum of 0.
        return Text(max) + "," + Text(min);
    };
}
Get Catalog(void (CInstrument::*op)(char*)) {
    return [=](CInstrument& i) {
        // The row that deletes the only sequence expects an empty catalogue. Starting from a
        // non-empty text keeps an operation that writes nothing from passing there.
        char buffer[kCatalogBufferSize] = "untouched";
        (i.*op)(buffer);
        std::string text = buffer;
        // Takes off one line feed at most, so that rows list names only. The test for empty comes
        // first because back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
}

// Two segments, SEGB selected, made through the live instrument.
void MakeSegments(CInstrument& i) {
    // The length and voltage calls carry no segment name and apply to the selected segment, so the
    // selection has to come first. The length equals the number of values sent: 4 here, 2 for
    // SEGB.
    i.SelectSegment("SEGA", 1);
    i.DefineSegmentLength(4, 1);
    i.SetSegmentVoltages("0,1,0,-1", 1);
    // SEGB stays selected at the end and rows depend on it: the point count they query is 2, not
    // 4, and deleting the selected segment leaves SEGA.
    i.SelectSegment("SEGB", 1);
    i.DefineSegmentLength(2, 1);
    i.SetSegmentVoltages("0.5,-0.5", 1);
}

// The two segments and a sequence of both.
void MakeLists(CInstrument& i) {
    // The sequence refers to the segments by name, so they are made first.
    MakeSegments(i);
    i.SelectSequence("SEQA", 1);
    // Matches the two names in the list sent next. SEQA stays selected, which the rows that set
    // dwell counts or delete the selected sequence rely on.
    i.DefineSequenceLength(2, 1);
    i.SetSequenceSegments("SEGA,SEGB", 1);
}

// Starts the simulator with one error in its queue. The status byte then reads 4, bit 2, which
// SCPI sets while the error queue holds something; after ClearStatus the row expects 0 and an
// empty queue.
const std::vector<std::string> kQueuedError = {"--error", "-330,Self-test failed"};

using I = CInstrument;

const OperationCase kCases[] = {
    // Status and generation.
    {"ClearStatus",
     [](I& i) { i.ClearStatus(); },
     Read(&I::ReadStatusByte),
     "0",
     {{"errors", ""}},
     {},
     kQueuedError},
    {"ReadStatusByte",
     Nothing(),
     Read(&I::ReadStatusByte),
     "4",
     {{"errors", "-330"}},
     {},
     kQueuedError},
    {"QueryOperationComplete", Nothing(), Read(&I::QueryOperationComplete), "1", {}},
    {"Initiate",
     [](I& i) {
         i.Initiate();
         // Starting a generator that already runs must leave it running and queue no error. The
         // row lists no "errors" entry, so the test checks the queue as well.
         i.Initiate();
     },
     Read(&I::QueryOperationCondition),
     "1",
     {{"running", "1"}}},
    {"Abort",
     [](I& i) {
         // Started first, so that the expected 0 is the work of Abort and not just the state of an
         // idle generator.
         i.Initiate();
         i.Abort();
     },
     Read(&I::QueryOperationCondition),
     "0",
     {{"running", "0"}}},
    {"Reset",
     Then(Send(&I::SetFunction, 2), [](I& i) { i.Reset(); }),
     Read(&I::GetFunction),
     "1",
     {{"function", "SIN"}}},
    {"SetArmStartCountInfinite",
     [](I& i) { i.SetArmStartCountInfinite(); },
     nullptr,
     "",
     {},
     {{"ARM:STAR:LAY1:COUN?", "+9.90000000E+037"}}},
    {"SetArmSweepCountInfinite",
     [](I& i) { i.SetArmSweepCountInfinite(); },
     nullptr,
     "",
     {},
     {{"ARM:SWE:COUN?", "+9.90000000E+037"}}},
    {"SetSweepTriggerSource",
     Send(&I::SetSweepTriggerSource, 1),
     nullptr,
     "",
     {{"trigsource", "HOLD"}}},
    {"SetSweepTriggerTimer",
     Send(&I::SetSweepTriggerTimer, 0.25),
     nullptr,
     "",
     {},
     {{"TRIG:SWE:TIM?", "+2.50000000E-001"}}},

    // Function, frequency and amplitude.
    {"SetFunction", Send(&I::SetFunction, 5), Read(&I::GetFunction), "5", {{"function", "USER"}}},
    {"SetFunctionTriangle",
     Send(&I::SetFunction, 3),
     Read(&I::GetFunction),
     "3",
     {{"function", "TRI"}}},
    {"SetUserFunction",
     Then(MakeLists, Send(&I::SetUserFunction, "SEQA")),
     nullptr,
     "",
     {{"user", "SEQA"}}},
    {"SetFrequencyMode",
     Send(&I::SetFrequencyMode, 2),
     Read(&I::GetFrequencyMode),
     "2",
     {{"freqmode", "SWE"}}},
    // Ten significant digits reach the instrument; its reply carries nine.
    {"SetFrequency",
     Send(&I::SetFrequency, 1234567.891),
     Read(&I::GetFrequency),
     "1234567.89",
     {{"frequency", "1234567.891"}}},
    {"SetFrequencyCw",
     Send(&I::SetFrequencyCw, 2500.5),
     Read(&I::GetFrequency),
     "2500.5",
     {{"frequency", "2500.5"}}},
    {"SetVoltage",
     Then(Send(&I::SetVoltageUnit, 1), Send(&I::SetVoltage, 1.25)),
     Read(&I::GetVoltage),
     "1.25",
     {{"unit", "V"}, {"vpk", "1.25"}}},
    {"SetVoltageDbm",
     Send(&I::SetVoltage, 3.5),
     Read(&I::GetVoltage),
     "3.5",
     {{"unit", "DBM"}, {"amplitude", "3.5"}}},
    {"SetVoltageOffset",
     Send(&I::SetVoltageOffset, 0.75),
     Read(&I::GetVoltageOffset),
     "0.75",
     {{"offset", "0.75"}}},
    {"SetSecondaryOffset",
     Send(&I::SetSecondaryOffset, -2.5),
     Read(&I::GetSecondaryOffset),
     "-2.5",
     {{"offset2", "-2.5"}}},
    {"SetVoltageUnit",
     Send(&I::SetVoltageUnit, 3),
     Read(&I::GetVoltageUnit),
     "3",
     {{"unit", "VPP"}}},
    {"SetRampPolarity",
     Send(&I::SetRampPolarity, 1),
     Read(&I::GetRampPolarity),
     "1",
     {{"polarity", "INV"}}},
    {"SetOutputState",
     Send(&I::SetOutputState, 1),
     Read(&I::GetOutputState),
     "1",
     {{"output", "1"}}},
    {"SetOutputAmplitude",
     Send(&I::SetOutputAmplitude, 1),
     Read(&I::GetOutputAmplitude),
     "1",
     {{"outputampl", "1"}}},
    {"SetOutputImpedance",
     Send(&I::SetOutputImpedance, 1),
     Read(&I::GetOutputImpedance),
     "1",
     {{"impedance", "75"}}},
    {"SetOutputLoad", Send(&I::SetOutputLoad, 1), Read(&I::GetOutputLoad), "1", {{"load", "75"}}},
    {"SetOutputLoadInfinite",
     Send(&I::SetOutputLoad, 2),
     Read(&I::GetOutputLoad),
     "2",
     {{"load", "INF"}}},
    {"SetOutputFilterLow",
     Send(&I::SetOutputFilter, 1),
     Read(&I::GetOutputFilter),
     "1",
     {{"filter", "1"}, {"filterfreq", "250000"}}},
    {"SetOutputFilterHigh",
     Then(Send(&I::SetOutputFilter, 1), Send(&I::SetOutputFilter, 2)),
     Read(&I::GetOutputFilter),
     "2",
     {{"filter", "1"}, {"filterfreq", "10000000"}}},
    {"SetOutputFilterOff",
     Then(Send(&I::SetOutputFilter, 1), Send(&I::SetOutputFilter, 0)),
     Read(&I::GetOutputFilter),
     "0",
     {{"filter", "0"}}},

    // Modulation.
    {"SetAmState", Send(&I::SetAmState, 1), Read(&I::GetAmState), "1", {{"am", "1"}}},
    {"SetPmState", Send(&I::SetPmState, 1), Read(&I::GetPmState), "1", {{"pm", "1"}}},
    {"SetPhaseModulationState",
     Send(&I::SetPhaseModulationState, 1),
     Read(&I::GetPhaseModulationState),
     "1",
     {{"pm", "1"}}},
    {"SetPhaseModulationSource",
     Send(&I::SetPhaseModulationSource, 3),
     Read(&I::GetPhaseModulationSource),
     "3",
     {{"pmsource", "LBUS"}}},
    {"SetPhaseModulationUnits",
     Send(&I::SetPhaseModulationUnits, 1),
     Read(&I::GetPhaseModulationUnits),
     "1",
     {{"pmunit", "RAD"}}},
    {"SetPhaseModulationDeviation",
     Send(&I::SetPhaseModulationDeviation, 45.5),
     Read(&I::GetPhaseModulationDeviation),
     "45.5",
     {{"pmdeviation", "45.5"}}},

    // Sweep, reference and FSK.
    {"SetFrequencyStart",
     Send(&I::SetFrequencyStart, 1200.0),
     Read(&I::GetFrequencyStart),
     "1200",
     {{"start", "1200"}, {"stop", "2000"}, {"center", "1600"}}},
    {"SetFrequencyStop",
     Send(&I::SetFrequencyStop, 5000.0),
     Read(&I::GetFrequencyStop),
     "5000",
     {{"start", "1000"}, {"stop", "5000"}, {"span", "4000"}}},
    {"SetFrequencyCenter",
     Send(&I::SetFrequencyCenter, 1800.0),
     Read(&I::GetFrequencyCenter),
     "1800",
     {{"start", "1300"}, {"stop", "2300"}}},
    {"SetFrequencySpan",
     Send(&I::SetFrequencySpan, 400.0),
     Read(&I::GetFrequencySpan),
     "400",
     {{"start", "1300"}, {"stop", "1700"}}},
    {"SetFrequencyRange",
     Send(&I::SetFrequencyRange, 1),
     Read(&I::GetFrequencyRange),
     "1",
     {{"range", "1"}}},
    {"SetSweepTime",
     Send(&I::SetSweepTime, 2.5),
     Read(&I::GetSweepTime),
     "2.5",
     {{"sweeptime", "2.5"}}},
    {"SetSweepDirection",
     Send(&I::SetSweepDirection, 1),
     Read(&I::GetSweepDirection),
     "1",
     {{"direction", "DOWN"}}},
    {"SetSweepSpacing",
     Send(&I::SetSweepSpacing, 1),
     Read(&I::GetSweepSpacing),
     "1",
     {{"spacing", "LIN"}}},
    {"SetReferenceSource",
     Send(&I::SetReferenceSource, 2),
     Read(&I::GetReferenceSource),
     "2",
     {{"rosc", "EXT"}}},
    {"SetReferenceSourceInternal",
     Then(Send(&I::SetReferenceSource, 2), Send(&I::SetReferenceSource, 0)),
     Read(&I::GetReferenceSource),
     "0",
     {{"rosc", "INT"}}},
    {"SetReferenceExternalFrequency",
     Send(&I::SetReferenceExternalFrequency, 5e6),
     Read(&I::GetReferenceExternalFrequency),
     "5000000",
     {{"extref", "5000000"}}},
    {"SetFskSource",
     Send(&I::SetFskSource, 5),
     Read(&I::GetFskSource),
     "5",
     {{"fsksource", "TTLT4"}}},
    {"SetFskFrequencies",
     [](I& i) { i.SetFskFrequencies(1500.25, 2500.5, 1); },
     [](I& i) {
         double f1 = -99.0, f2 = -99.0;
         i.GetFskFrequencies(&f1, &f2);
         // Joined in the same form as the simulator's "fsk" entry, so one text, 1500.25,2500.5,
         // serves both checks.
         return Text(f1) + "," + Text(f2);
     },
     "1500.25,2500.5",
     {{"fsk", "1500.25,2500.5"}}},

    // Limits: they follow the instrument's state, not constants.
    {"GetVoltageMax", Send(&I::SetVoltageUnit, 1), Read(&I::GetVoltageMax), "5.12", {}},
    {"GetVoltageMin", Send(&I::SetVoltageUnit, 1), Read(&I::GetVoltageMin), "0.00015625", {}},
    {"GetFrequencyMin", Nothing(), Read(&I::GetFrequencyMin), "0", {}},
    {"GetFrequencyMax", Nothing(), Read(&I::GetFrequencyMax), "10000000", {}},
    {"GetFrequencyMaxOfTriangle", Send(&I::SetFunction, 3), Read(&I::GetFrequencyMax), "25000", {}},
    {"GetFrequencyStartLimits", Nothing(), Read(&I::GetFrequencyStartLimits), "10000000,0", {}},
    {"GetFrequencyStopLimits", Nothing(), Read(&I::GetFrequencyStopLimits), "10000000,0", {}},
    {"GetFrequencyCenterLimits", Nothing(), Read(&I::GetFrequencyCenterLimits), "10000000,0", {}},
    // A negative span sweeps downwards.
    {"GetFrequencySpanLimits",
     Nothing(),
     Read(&I::GetFrequencySpanLimits),
     "10000000,-10000000",
     {}},
    {"GetSweepTimeMin", Nothing(), Read(&I::GetSweepTimeMin), "0.001", {}},
    {"GetSweepTimeMax", Nothing(), Read(&I::GetSweepTimeMax), "1000000", {}},
    {"GetVoltageOffsetMax",
     Then(Send(&I::SetVoltageUnit, 1), Send(&I::SetVoltage, 1.12)),
     Read(&I::GetVoltageOffsetMax),
     "4",
     {}},
    {"GetVoltageOffsetMin",
     Then(Send(&I::SetVoltageUnit, 1), Send(&I::SetVoltage, 1.12)),
     Read(&I::GetVoltageOffsetMin),
     "-4",
     {}},

    // Segments, sequences and the frequency list.
    {"SelectSegment",
     Send(&I::SelectSegment, "SEGA"),
     nullptr,
     "",
     {},
     {{"SOUR:LIST:SEGM:SEL?", "SEGA"}}},
    {"DefineSegmentLength",
     Then(Send(&I::SelectSegment, "SEGA"), Send(&I::DefineSegmentLength, 4)),
     nullptr,
     "",
     {},
     {{"SOUR:LIST:SEGM:DEF?", "4"}}},
    {"SetSegmentVoltages",
     MakeLists,
     nullptr,
     "",
     {{"segments", "SEGA,SEGB"}},
     {{"SOUR:LIST:SEGM:VOLT:POIN?", "2"}}},
    {"GetSegmentCatalog", MakeLists, Catalog(&I::GetSegmentCatalog), "SEGA,SEGB", {}},
    {"DeleteSelectedSegment",
     Then(MakeSegments, [](I& i) { i.DeleteSelectedSegment(); }),
     Catalog(&I::GetSegmentCatalog),
     "SEGA",
     {{"segments", "SEGA"}}},
    {"SelectSequence",
     Send(&I::SelectSequence, "SEQA"),
     nullptr,
     "",
     {},
     {{"SOUR:LIST:SSEQ:SEL?", "SEQA"}}},
    {"DefineSequenceLength",
     Then(Send(&I::SelectSequence, "SEQA"), Send(&I::DefineSequenceLength, 3)),
     nullptr,
     "",
     {},
     {{"SOUR:LIST:SSEQ:DEF?", "3"}}},
    {"SetSequenceSegments",
     MakeLists,
     nullptr,
     "",
     {{"sequences", "SEQA"}},
     {{"SOUR:LIST:SSEQ:SEQ?", "SEGA,SEGB"}}},
    {"SetSequenceDwellCounts",
     Then(MakeLists, Send(&I::SetSequenceDwellCounts, "2,3")),
     nullptr,
     "",
     {},
     {{"SOUR:LIST:SSEQ:DWEL:COUN?", "2,3"}}},
    {"GetSequenceCatalog", MakeLists, Catalog(&I::GetSequenceCatalog), "SEQA", {}},
    {"DeleteSelectedSequence",
     Then(MakeLists, [](I& i) { i.DeleteSelectedSequence(); }),
     Catalog(&I::GetSequenceCatalog),
     "",
     {{"sequences", ""}}},
    {"SetFrequencyListPoints",
     Send(&I::SetFrequencyListPoints, "1000,2000,3000"),
     nullptr,
     "",
     {{"freqlist", "3"}},
     {{"SOUR:LIST2:FREQ:POIN?", "3"}}},
    {"SetFrequencyListFormat",
     Send(&I::SetFrequencyListFormat, "PACK"),
     nullptr,
     "",
     {},
     {{"SOUR:LIST2:FORM?", "PACK"}}},

    // The companion module.
    {"SetOutput2State",
     Send(&I::SetOutput2State, 0),
     Read(&I::GetOutput2State),
     "0",
     {{"outp2state", "0"}}},
    {"SetInput1Impedance",
     Send(&I::SetInput1Impedance, 2),
     Read(&I::GetInput1Impedance),
     "2",
     {{"inp1imp", "1000000"}}},
    {"SetInput2Impedance",
     Send(&I::SetInput2Impedance, 0),
     Read(&I::GetInput2Impedance),
     "0",
     {{"inp2imp", "50"}}},
    {"SetOutput2Impedance",
     Send(&I::SetOutput2Impedance, 2),
     Read(&I::GetOutput2Impedance),
     "2",
     {{"outp2imp", "75"}}},
    {"SetOutput3Impedance",
     Send(&I::SetOutput3Impedance, 1),
     Read(&I::GetOutput3Impedance),
     "1",
     {{"outp3imp", "75"}}},
    {"SetOutput4Impedance",
     Send(&I::SetOutput4Impedance, 1),
     Read(&I::GetOutput4Impedance),
     "1",
     {{"outp4imp", "75"}}},
    {"SetOutput2Attenuation",
     Send(&I::SetOutput2Attenuation, 1),
     Read(&I::GetOutput2Attenuation),
     "1",
     {{"outp2att", "20"}}},
    {"SetInput1Attenuation",
     Send(&I::SetInput1Attenuation, 7),
     Read(&I::GetInput1Attenuation),
     "7",
     {{"inp1att", "7"}}},
    {"SetInput2Attenuation",
     Send(&I::SetInput2Attenuation, 12),
     Read(&I::GetInput2Attenuation),
     "12",
     {{"inp2att", "12"}}},
};

// The parameter pairs one row with one transport. The fixture holds nothing itself; simulator and
// sessions are locals of the test body, where their order of destruction is plain to see.
class OperationRoundTrip : public ::testing::TestWithParam<std::tuple<OperationCase, Transport>> {};

TEST_P(OperationRoundTrip, SetThenReadBack) {
    const auto& [c, transport] = GetParam();
    // Locals are destroyed in reverse order: the sessions close first, then the rig with the
    // simulator goes, and last the waiter the sessions were opened with. Keep these declarations
    // in this order.
    BlockingWaiter waiter;
    LiveRig rig(transport);
    ASSERT_TRUE(rig.Start(c.simOptions)) << rig.Error();
    // Stays open until the test ends, so the reader below is a second session beside it, not the
    // first one opened again.
    auto writer = rig.Open(waiter);
    ASSERT_TRUE(writer) << rig.Error();
    try {
        c.set(*writer);
    } catch (const InstrumentError&) {
        // Ends the test, since reading back after a failed set would tell nothing. The cast shows
        // the status in the usual hexadecimal form of VISA errors; a VISA time-out, for instance,
        // is 0xBFFF0015.
        FAIL() << "the set raised, status 0x" << std::hex
               << static_cast<uint32_t>(writer->GetLastStatus());
    }
    // VISA errors are negative, while positive codes are successes with extra information, so only
    // a value below zero fails.
    EXPECT_GE(writer->GetLastStatus(), 0);

    if (c.get) {
        auto reader = rig.Open(waiter);
        ASSERT_TRUE(reader) << rig.Error();
        try {
            EXPECT_EQ(c.get(*reader), c.expected);
        } catch (const InstrumentError&) {
            // Unlike the failed set above, this does not end the test: the simulator's state is
            // still compared, which tells whether the set or the get went wrong.
            ADD_FAILURE() << "the get raised, status 0x" << std::hex
                          << static_cast<uint32_t>(reader->GetLastStatus());
        }
    }
    // Taken after the read-back, so an error queued by the reader's queries is found too, not only
    // one from the set.
    auto state = rig.State();
    ASSERT_FALSE(state.empty()) << "SIM:STATE? gave nothing";
    bool errorsListed = false;
    for (const auto& [key, value] : c.state) {
        // Checked before the lookup below, because operator[] would insert a missing key with an
        // empty value, and a misspelt key would then match a row that expects "".
        ASSERT_TRUE(state.count(key)) << "no " << key << " in the state";
        EXPECT_EQ(state[key], value) << key;
        // Stays true once a row has named the queue itself, as the two rows with a prepared error
        // do. The general check below is then skipped.
        errorsListed |= key == "errors";
    }
    // Makes an empty error queue the rule for every row that does not say otherwise, so a command
    // the instrument rejected fails the case even if the values happen to match.
    if (!errorsListed) {
        EXPECT_EQ(state["errors"], "") << "the instrument queued errors";
    }
    // Sent last, after the state was taken, and compared as raw text. The infinite counts
    // therefore appear as +9.90000000E+037, the number SCPI uses for infinity.
    for (const auto& [query, reply] : c.replies)
        EXPECT_EQ(rig.Query(query), reply) << query;
}

// Combine runs every row once per transport, so a new row gives two tests.
INSTANTIATE_TEST_SUITE_P(Live, OperationRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Transport::Socket, Transport::Vxi11)),
                         [](const auto& info) {
                             // Names a test by row and transport instead of by index, so that one
                             // case can be picked with a filter and keeps its name when rows are
                             // added above it.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    TransportName(std::get<1>(info.param));
                         });

// The operations that read what the instrument is rather than a setting.
class LiveIdentity : public ::testing::TestWithParam<Transport> {};

TEST_P(LiveIdentity, IdentityRevisionsSelfTestOptionsAndMessages) {
    BlockingWaiter waiter;
    LiveRig rig(GetParam());
    // Serial number and firmware are chosen here, so the replies below are checked against this
    // test's own values and not against defaults of the simulator.
    ASSERT_TRUE(rig.Start({"--serial", "E2E0042", "--firmware", "7.3.1"})) << rig.Error();
    auto live = rig.Open(waiter);
    ASSERT_TRUE(live) << rig.Error();

    // The reply as the driver gives it, line feed included.
    EXPECT_STREQ(live->QueryIdentity(), "ZORVANTIX,Q7720,E2E0042,7.3.1\n");
    // The last field of the identity, here without the line feed.
    EXPECT_STREQ(live->GetFirmwareRevision(), "7.3.1");
    // Copied into a std::string so that the comparison below is of text; EXPECT_NE on two char
    // pointers would compare addresses. The exact revision is left open, as it belongs to the
    // driver installed.
    const std::string driverRevision = live->GetDriverRevision();
    EXPECT_FALSE(driverRevision.empty());
    EXPECT_NE(driverRevision, "Emulated");
    // Starts at -1, so a self-test that never writes its result cannot pass for the expected 0.
    int32_t result = -1;
    EXPECT_STREQ(live->SelfTest(&result), "Self test passed");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(live->QueryOptions(), 1) << "the companion module is an option";
    const char* timeoutText = live->ErrorMessage(kStatusTimeout);
    // Has to end the test on null, because the next line builds a std::string from the pointer,
    // which is undefined for null. The wording itself is not checked.
    ASSERT_NE(timeoutText, nullptr);
    EXPECT_NE(std::string(timeoutText), "");
    EXPECT_EQ(live->GetLastStatus(), 0);
    // Covers the whole series of calls above: none of them may have left an error in the
    // instrument's queue.
    EXPECT_EQ(rig.State()["errors"], "");
}

INSTANTIATE_TEST_SUITE_P(Live, LiveIdentity, ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) { return TransportName(info.param); });

} // namespace
