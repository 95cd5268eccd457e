/*
 * Checks the emulated instrument through the CInstrument interface: power-on values, read-back,
 * limits, the coupled sweep frequencies and its fixed answers. Two tables pair a setter with its
 * query and default value, and the tests for defaults and for read-back both walk them, so one new
 * row brings a setting under both. The four sweep frequencies stay out of the tables, because
 * setting one can move the others. Outputs are filled with a value no query should give before
 * they are read, so that a query that writes nothing is noticed.
 */
#include "instrument/EmulatedInstrument.h"

#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "support/CodeNumbers.h"

namespace {

using RealGet = void (CInstrument::*)(double*);
using RealSet = void (CInstrument::*)(double, int32_t);
using SweepSet = void (CInstrument::*)(double, SweepPairMode, int32_t);

// A coded setting, by its numbers whatever its code type.
struct CodeSetting {
    const char* name;
    // Hides the setting's own code type behind plain numbers, so that settings of different types
    // fit in one table. The flag is handed to the setter unchanged.
    std::function<void(CInstrument&, int16_t number, int32_t flag)> set;
    // The number read back into an output that held -99.
    std::function<int16_t(CInstrument&)> get;
    int16_t defaultValue;
};

// The code type is deduced from the setter and the query together, so a row that pairs operations
// of different types does not compile. Two operations of the same type can still be mixed up; the
// read-back test catches that.
template <class T>
CodeSetting Coded(const char* name, void (CInstrument::*set)(T, int32_t),
                  void (CInstrument::*get)(T*), int16_t defaultValue) {
    return {name,
            [set](CInstrument& inst, int16_t number, int32_t flag) {
                (inst.*set)(FromNumber<T>(number), flag);
            },
            [get](CInstrument& inst) {
                // Many defaults are 0, so an output that started at 0 would hide a query that
                // writes nothing. With -99 it shows.
                T value = FromNumber<T>(-99);
                (inst.*get)(&value);
                return Number(value);
            },
            defaultValue};
}

// All of these use double, so the member pointers can be kept directly and need no wrapper like
// the one for codes.
struct RealSetting {
    const char* name;
    RealSet set;
    RealGet get;
    double defaultValue;
};

// Every stored setting with its power-on value.
const CodeSetting kCodeSettings[] = {
    Coded("function", &CInstrument::SetFunction, &CInstrument::GetFunction, 1),
    Coded("frequency mode", &CInstrument::SetFrequencyMode, &CInstrument::GetFrequencyMode, 0),
    Coded("output state", &CInstrument::SetOutputState, &CInstrument::GetOutputState, 0),
    Coded("output amplitude", &CInstrument::SetOutputAmplitude, &CInstrument::GetOutputAmplitude,
          0),
    Coded("ramp polarity", &CInstrument::SetRampPolarity, &CInstrument::GetRampPolarity, 0),
    Coded("pm units", &CInstrument::SetPhaseModulationUnits, &CInstrument::GetPhaseModulationUnits,
          0),
    Coded("pm state", &CInstrument::SetPhaseModulationState, &CInstrument::GetPhaseModulationState,
          0),
    Coded("pm source", &CInstrument::SetPhaseModulationSource,
          &CInstrument::GetPhaseModulationSource, 1),
    Coded("sweep spacing", &CInstrument::SetSweepSpacing, &CInstrument::GetSweepSpacing, 0),
    Coded("voltage unit", &CInstrument::SetVoltageUnit, &CInstrument::GetVoltageUnit, 0),
    Coded("frequency range", &CInstrument::SetFrequencyRange, &CInstrument::GetFrequencyRange, 0),
    Coded("sweep direction", &CInstrument::SetSweepDirection, &CInstrument::GetSweepDirection, 0),
    Coded("reference source", &CInstrument::SetReferenceSource, &CInstrument::GetReferenceSource,
          0),
    Coded("am state", &CInstrument::SetAmState, &CInstrument::GetAmState, 0),
    Coded("pm state numeric", &CInstrument::SetPmState, &CInstrument::GetPmState, 0),
    Coded("output impedance", &CInstrument::SetOutputImpedance, &CInstrument::GetOutputImpedance,
          0),
    Coded("output load", &CInstrument::SetOutputLoad, &CInstrument::GetOutputLoad, 0),
    Coded("fsk source", &CInstrument::SetFskSource, &CInstrument::GetFskSource, 0),
    Coded("output filter", &CInstrument::SetOutputFilter, &CInstrument::GetOutputFilter, 0),
    Coded("input 1 impedance", &CInstrument::SetInput1Impedance, &CInstrument::GetInput1Impedance,
          1),
    Coded("input 2 impedance", &CInstrument::SetInput2Impedance, &CInstrument::GetInput2Impedance,
          1),
    Coded("output 2 impedance", &CInstrument::SetOutput2Impedance,
          &CInstrument::GetOutput2Impedance, 1),
    Coded("output 3 impedance", &CInstrument::SetOutput3Impedance,
          &CInstrument::GetOutput3Impedance, 0),
    Coded("output 4 impedance", &CInstrument::SetOutput4Impedance,
          &CInstrument::GetOutput4Impedance, 0),
    Coded("output 2 attenuation", &CInstrument::SetOutput2Attenuation,
          &CInstrument::GetOutput2Attenuation, 0),
    Coded("input 1 attenuation", &CInstrument::SetInput1Attenuation,
          &CInstrument::GetInput1Attenuation, 0),
    Coded("input 2 attenuation", &CInstrument::SetInput2Attenuation,
          &CInstrument::GetInput2Attenuation, 0),
    Coded("output 2 state", &CInstrument::SetOutput2State, &CInstrument::GetOutput2State, 1),
};

// Sweep time and reference frequency start at 1, the others at 0. SetFrequencyCw has no row
// because its value is kept apart from the one GetFrequency returns.
const RealSetting kRealSettings[] = {
    {"frequency", &CInstrument::SetFrequency, &CInstrument::GetFrequency, 0.0},
    {"voltage", &CInstrument::SetVoltage, &CInstrument::GetVoltage, 0.0},
    {"voltage offset", &CInstrument::SetVoltageOffset, &CInstrument::GetVoltageOffset, 0.0},
    {"pm deviation", &CInstrument::SetPhaseModulationDeviation,
     &CInstrument::GetPhaseModulationDeviation, 0.0},
    {"sweep time", &CInstrument::SetSweepTime, &CInstrument::GetSweepTime, 1.0},
    {"reference frequency", &CInstrument::SetReferenceExternalFrequency,
     &CInstrument::GetReferenceExternalFrequency, 1.0},
    {"secondary offset", &CInstrument::SetSecondaryOffset, &CInstrument::GetSecondaryOffset, 0.0},
};

// The four linked values: center lies halfway between start and stop, and span is stop minus
// start, except after a set with a pair mode outside 0 to 5.
struct Sweep {
    double start, stop, center, span;
};

Sweep ReadSweep(CInstrument& inst) {
    // No expected sweep value in these tests is negative, so a -1 in a result means that its query
    // wrote nothing.
    Sweep s{-1, -1, -1, -1};
    inst.GetFrequencyStart(&s.start);
    inst.GetFrequencyStop(&s.stop);
    inst.GetFrequencyCenter(&s.center);
    inst.GetFrequencySpan(&s.span);
    return s;
}

// Shared by the checks after construction, after Reset and in a second instance; the text in
// "when" tells in a failure which of them it was.
void ExpectDefaults(CInstrument& inst, const char* when) {
    for (const CodeSetting& c : kCodeSettings)
        EXPECT_EQ(c.get(inst), c.defaultValue) << c.name << " " << when;
    for (const RealSetting& c : kRealSettings) {
        double value = -99;
        (inst.*c.get)(&value);
        EXPECT_EQ(value, c.defaultValue) << c.name << " " << when;
    }
    // The default sweep agrees with itself: the middle of 1000 and 2000 is 1500 and their distance
    // is 1000.
    const Sweep s = ReadSweep(inst);
    EXPECT_EQ(s.start, 1000.0) << when;
    EXPECT_EQ(s.stop, 2000.0) << when;
    EXPECT_EQ(s.center, 1500.0) << when;
    EXPECT_EQ(s.span, 1000.0) << when;
}

} // namespace

TEST(EmulatedInstrument, StartsAndResetsWithTheDefaults) {
    CEmulatedInstrument inst;
    EXPECT_EQ(inst.live, 0);
    EXPECT_EQ(inst.session, 0u);
    ExpectDefaults(inst, "after construction");

    // Every setting is moved off its default first, as otherwise a Reset that does nothing would
    // pass. No default in the tables is 7 or 7.5.
    for (const CodeSetting& c : kCodeSettings)
        c.set(inst, 7, 1);
    for (const RealSetting& c : kRealSettings)
        (inst.*c.set)(7.5, 1);
    // The sweep needs its own change because it is not in the tables.
    inst.SetFrequencyStart(10, Code(0), 1);
    inst.Reset();
    ExpectDefaults(inst, "after Reset");
}

// Each setting keeps its own value: distinct values set one after another
// all read back, so no two operations share a field.
TEST(EmulatedInstrument, EachSetOperationIsReadBackByItsOwnQuery) {
    CEmulatedInstrument inst;
    // Each setting gets its own number, 100 for the first, 101 for the second and so on. They lie
    // far outside the default codes, so the test also relies on the emulation storing codes
    // without checking their range.
    int16_t code = 100;
    for (const CodeSetting& c : kCodeSettings)
        c.set(inst, code++, 0);
    // The values run 1.25, 2.25, 3.25 and so on. Quarters are exact in binary, which allows the
    // plain equality check further down.
    double real = 0.25;
    for (const RealSetting& c : kRealSettings)
        (inst.*c.set)(real += 1, 0);

    // Starts the same series again for reading. Reading begins only after all settings are
    // written, so a setter that overwrites another setting's field is found.
    code = 100;
    for (const CodeSetting& c : kCodeSettings)
        EXPECT_EQ(c.get(inst), code++) << c.name;
    real = 0.25;
    for (const RealSetting& c : kRealSettings) {
        double value = -99;
        (inst.*c.get)(&value);
        // The increment inside the check repeats the one used for setting, so both loops must walk
        // the table in the same order.
        EXPECT_EQ(value, real += 1) << c.name;
    }
    // Created while the first instrument holds changed values, so a setting shared between
    // instances would show up here as a wrong default.
    ExpectDefaults(*std::make_unique<CEmulatedInstrument>(), "in a second instance");
}

TEST(EmulatedInstrument, AnswersFixedLimits) {
    CEmulatedInstrument inst;
    struct Case {
        const char* name;
        RealGet get;
        double expected;
    };
    const Case cases[] = {
        {"voltage min", &CInstrument::GetVoltageMin, -5.12},
        {"voltage max", &CInstrument::GetVoltageMax, 5.12},
        {"frequency min", &CInstrument::GetFrequencyMin, 1e-6},
        {"frequency max", &CInstrument::GetFrequencyMax, 60000000.0},
        {"offset min", &CInstrument::GetVoltageOffsetMin, -5.0},
        {"offset max", &CInstrument::GetVoltageOffsetMax, 5.0},
        {"sweep time min", &CInstrument::GetSweepTimeMin, 0.0},
        {"sweep time max", &CInstrument::GetSweepTimeMax, 1000000.0},
    };
    using LimitsGet = void (CInstrument::*)(double*, double*);
    // All four share one pair of limits, which the loop at the end checks for each.
    const LimitsGet sweepLimits[] = {
        &CInstrument::GetFrequencyStartLimits, &CInstrument::GetFrequencyStopLimits,
        &CInstrument::GetFrequencyCenterLimits, &CInstrument::GetFrequencySpanLimits};

    // The limits do not follow the settings.
    inst.SetVoltage(3, 1);
    // Half of this span reaches far below zero from the center of 1500, yet the limits must stay
    // where they are.
    inst.SetFrequencySpan(5e6, Code(3), 1);
    inst.SetVoltageUnit(Code(3), 1);
    for (const Case& c : cases) {
        double value = -99;
        (inst.*c.get)(&value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
    for (const LimitsGet get : sweepLimits) {
        // The maximum is the first argument and the minimum the second, the reverse of the usual
        // order.
        double max = -99, min = -99;
        (inst.*get)(&max, &min);
        EXPECT_EQ(max, 10700000.0);
        EXPECT_EQ(min, 0.0);
    }
}

// The mode names the two values that are kept, and the other two are computed from them: 0 start
// and stop, 1 start and center, 2 start and span, 3 center and span, 4 stop and center, 5 stop and
// span. Setting a value outside the pair therefore has no lasting effect: in mode 0 a center of
// 9000 is replaced at once by the 1500 that follows from start 1000 and stop 2000.
TEST(EmulatedInstrument, SweepSettersKeepTheChosenPair) {
    struct Case {
        const char* name;
        SweepSet set;
        // Numbers outside 0 to 5 select no pair: the value is stored and the other three stay,
        // even if they no longer agree, as with a center of 7000 between 1000 and 2000.
        int16_t pairMode;
        double value;
        // Worked out from the kept pair. With mode 1 and start 1200 the center stays 1500, so stop
        // becomes 2 * 1500 - 1200 = 1800 and span 1800 - 1200 = 600.
        Sweep expected;
    };
    // Every case starts from start 1000, stop 2000, center 1500, span 1000.
    const Case cases[] = {
        {"0: stop moves center and span",
         &CInstrument::SetFrequencyStop,
         0,
         3000,
         {1000, 3000, 2000, 2000}},
        {"0: span is recomputed", &CInstrument::SetFrequencySpan, 0, 500, {1000, 2000, 1500, 1000}},
        {"0: center is recomputed",
         &CInstrument::SetFrequencyCenter,
         0,
         9000,
         {1000, 2000, 1500, 1000}},
        {"1: center moves stop",
         &CInstrument::SetFrequencyCenter,
         1,
         2000,
         {1000, 3000, 2000, 2000}},
        {"1: start keeps center",
         &CInstrument::SetFrequencyStart,
         1,
         1200,
         {1200, 1800, 1500, 600}},
        {"1: stop is recomputed",
         &CInstrument::SetFrequencyStop,
         1,
         9000,
         {1000, 2000, 1500, 1000}},
        {"2: span moves stop and center",
         &CInstrument::SetFrequencySpan,
         2,
         400,
         {1000, 1400, 1200, 400}},
        {"2: start keeps span", &CInstrument::SetFrequencyStart, 2, 3000, {3000, 4000, 3500, 1000}},
        {"3: span around the center",
         &CInstrument::SetFrequencySpan,
         3,
         500,
         {1250, 1750, 1500, 500}},
        {"3: center keeps span",
         &CInstrument::SetFrequencyCenter,
         3,
         5000,
         {4500, 5500, 5000, 1000}},
        {"3: start is recomputed", &CInstrument::SetFrequencyStart, 3, 0, {1000, 2000, 1500, 1000}},
        {"4: start is recomputed", &CInstrument::SetFrequencyStart, 4, 0, {1000, 2000, 1500, 1000}},
        {"4: stop keeps center", &CInstrument::SetFrequencyStop, 4, 3000, {0, 3000, 1500, 3000}},
        {"4: center keeps stop",
         &CInstrument::SetFrequencyCenter,
         4,
         1800,
         {1600, 2000, 1800, 400}},
        {"5: span below the stop", &CInstrument::SetFrequencySpan, 5, 400, {1600, 2000, 1800, 400}},
        {"5: stop keeps span", &CInstrument::SetFrequencyStop, 5, 5000, {4000, 5000, 4500, 1000}},
        {"5: center is recomputed",
         &CInstrument::SetFrequencyCenter,
         5,
         9000,
         {1000, 2000, 1500, 1000}},
        {"6: no pair, stored only",
         &CInstrument::SetFrequencyCenter,
         6,
         7000,
         {1000, 2000, 7000, 1000}},
        {"-1: no pair, stored only", &CInstrument::SetFrequencyStart, -1, 5, {5, 2000, 1500, 1000}},
        {"32767: no pair, stored only",
         &CInstrument::SetFrequencySpan,
         32767,
         5,
         {1000, 2000, 1500, 5}},
    };
    for (const Case& c : cases) {
        // A new instrument for each case, since the expected values assume the default sweep and
        // not the result of the case before.
        CEmulatedInstrument inst;
        (inst.*c.set)(c.value, Code(c.pairMode), 1);
        const Sweep s = ReadSweep(inst);
        // These values may come out of a calculation, so they are compared with a small rounding
        // tolerance, unlike the stored settings above.
        EXPECT_DOUBLE_EQ(s.start, c.expected.start) << c.name;
        EXPECT_DOUBLE_EQ(s.stop, c.expected.stop) << c.name;
        EXPECT_DOUBLE_EQ(s.center, c.expected.center) << c.name;
        EXPECT_DOUBLE_EQ(s.span, c.expected.span) << c.name;
    }
}

TEST(EmulatedInstrument, IsNeverRunningAndKeepsTheNullAnswers) {
    CEmulatedInstrument inst;
    // Set to a different value than the call below, so that the query shows which of the two it
    // returns.
    inst.SetFrequency(1234, 1);
    inst.SetFrequencyCw(999, 1); // kept apart from the frequency query
    double frequency = 0;
    inst.GetFrequency(&frequency);
    EXPECT_EQ(frequency, 1234);

    // Starting at 5 proves that the zeros below are written by the queries and were not there
    // before.
    int16_t running = 5, complete = 5, statusByte = 5;
    inst.QueryOperationCondition(&running);
    inst.QueryOperationComplete(&complete);
    inst.ReadStatusByte(&statusByte);
    EXPECT_EQ(running, 0);
    // Completion is answered with 0 as well, so a caller must not wait for this query to become
    // nonzero.
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(statusByte, 0);

    // Queries with nothing to say leave their outputs as they were.
    char catalog[kCatalogBufferSize];
    // The buffer is not initialised, so it needs a proper string before the comparison can show
    // that it was left alone.
    std::strcpy(catalog, "unchanged");
    inst.GetSegmentCatalog(catalog);
    EXPECT_STREQ(catalog, "unchanged");
    inst.GetSequenceCatalog(catalog);
    EXPECT_STREQ(catalog, "unchanged");
    // Even after a set the query writes nothing. The two outputs start with different values, so
    // an exchange between them would show too.
    inst.SetFskFrequencies(10, 20, 1);
    double f1 = -1, f2 = -2;
    inst.GetFskFrequencies(&f1, &f2);
    EXPECT_EQ(f1, -1);
    EXPECT_EQ(f2, -2);
}

// The answers the null instrument gives, and the emulation keeps.
TEST(EmulatedInstrument, NullInstrumentAnswers) {
    CInstrument null;
    CEmulatedInstrument emulated;
    // The cast gives both list elements the same pointer type, which the loop needs to deduce the
    // list. Running the same checks on both objects shows that the emulation does not change these
    // answers.
    for (CInstrument* inst : {&null, static_cast<CInstrument*>(&emulated)}) {
        int32_t result = -1;
        EXPECT_STREQ(inst->SelfTest(&result), "Self Test Passed");
        EXPECT_EQ(result, 0);
        int32_t code = -1;
        // No error is an empty text with code 0, and the code is written even though there is
        // nothing to report.
        EXPECT_STREQ(inst->ErrorQuery(&code), "");
        EXPECT_EQ(code, 0);
        // A null pointer, not an empty text, so callers have to test the result before they use it
        // as a string.
        EXPECT_EQ(inst->ErrorMessage(-1), nullptr);
        EXPECT_EQ(inst->GetLastStatus(), 0);
        EXPECT_STREQ(inst->GetDriverRevision(), "Emulated");
        EXPECT_STREQ(inst->GetFirmwareRevision(), "Emulated");
        // The identity is empty although the two revisions say "Emulated", so it cannot be used to
        // recognise the emulation by that word.
        EXPECT_STREQ(inst->QueryIdentity(), "");
        EXPECT_EQ(inst->QueryOptions(), 1);
        EXPECT_EQ(inst->Reserved16(), -1);
        EXPECT_EQ(inst->Reserved17(), -1);
        EXPECT_EQ(inst->live, 0);
    }
}
