// The generator model: every command and query the panel sends, set and read
// back in the forms the panel maps; the power-on state; the couplings and
// limits; the lists; the running state.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/engine/SimTestFixture.h"

namespace {

// A command as the panel's driver sends it (command text, a blank, the
// parameter), the query the panel reads it back with, and the reply.
struct Vocabulary {
    // Doubled and trailing blanks in the rows are part of the text under test, so do not tidy them
    // away.
    const char* command;
    const char* query;
    const char* reply;
};

} // namespace

// One simulator takes the rows in order and keeps its state, so a row can lean on those before it:
// the deviation of 45.5 is accepted as degrees because the row shortly above has put the unit back
// to DEG. Keep this in mind when moving or inserting rows.
TEST(GeneratorModel, EveryPanelCommandReadsBackInThePanelsReplyForm) {
    // Some replies differ from what was sent. INT1 reads back as INT, ON as 1, and INF as 9.9E+37,
    // the number SCPI uses for infinity. FREQ1:CW and FREQ are the same setting, so the one is
    // read through the other.
    const Vocabulary rows[] = {
        {"SOUR:FUNC  DC", "SOUR:FUNC?", "DC"},
        {"SOUR:FUNC  SIN", "SOUR:FUNC?", "SIN"},
        {"SOUR:FUNC  SQU", "SOUR:FUNC?", "SQU"},
        {"SOUR:FUNC  TRI", "SOUR:FUNC?", "TRI"},
        {"SOUR:FUNC  RAMP", "SOUR:FUNC?", "RAMP"},
        {"SOUR:FUNC  USER", "SOUR:FUNC?", "USER"},
        {"SOUR:FREQ:MODE  CW", "SOUR:FREQ:MODE? ", "CW"},
        {"SOUR:FREQ:MODE  FIX", "SOUR:FREQ:MODE? ", "FIX"},
        {"SOUR:FREQ:MODE  SWE", "SOUR:FREQ:MODE? ", "SWE"},
        {"SOUR:FREQ:MODE  LIST", "SOUR:FREQ:MODE? ", "LIST"},
        {"SOUR:FREQ:MODE  FSK", "SOUR:FREQ:MODE? ", "FSK"},
        {"SOUR:FREQ  2500.5", "SOUR:FREQ? ", "+2.50050000E+003"},
        {"SOUR:FREQ1:CW  1234", "SOUR:FREQ? ", "+1.23400000E+003"},
        {"OUTP:STAT  1", "OUTP:STAT?", "1"},
        {"OUTP:AMPL  1", "OUTP:AMPL?", "1"},
        {"SOUR:RAMP:POL INV", "SOUR:RAMP:POL?", "INV"},
        {"SOUR:RAMP:POL NORM", "SOUR:RAMP:POL?", "NORM"},
        {"SOUR:PM:UNIT RAD", "SOUR:PM:UNIT?", "RAD"},
        {"SOUR:PM:UNIT DEG", "SOUR:PM:UNIT?", "DEG"},
        {"SOUR:PM:DEV  45.5", "SOUR:PM:DEV? ", "+4.55000000E+001"},
        {"SOUR:PM:STAT ON", "SOUR:PM:STAT?", "1"},
        {"SOUR:PM:STAT OFF", "SOUR:PM:STAT?", "0"},
        {"SOUR:PM:STAT 1", "SOUR:PM:STAT?", "1"},
        {"SOUR:PM:SOUR DPOR", "SOUR:PM:SOUR?", "DPOR"},
        {"SOUR:PM:SOUR VXI", "SOUR:PM:SOUR?", "VXI"},
        {"SOUR:PM:SOUR LBUS", "SOUR:PM:SOUR?", "LBUS"},
        {"SOUR:PM:SOUR INT", "SOUR:PM:SOUR?", "INT"},
        {"SOUR:SWE:SPAC LIN", "SOUR:SWE:SPAC?", "LIN"},
        {"SOUR:SWE:SPAC LOG", "SOUR:SWE:SPAC?", "LOG"},
        {"SOUR:VOLT:UNIT V;:VOLT 1.5", "VOLT?", "+1.50000000E+000"},
        {"VOLT:OFFSET 0.75", "VOLT:OFFSET?", "+7.50000000E-001"},
        {"SOUR2:VOLT:LEV:IMM:OFFS -2.5", "SOUR2:VOLT:LEV:IMM:OFFS?", "-2.50000000E+000"},
        {"SOUR:VOLT:UNIT DBM", "SOUR:VOLT:UNIT?", "DBM"},
        {"SOUR:VOLT:UNIT V", "SOUR:VOLT:UNIT?", "V"},
        {"SOUR:VOLT:UNIT VPK", "SOUR:VOLT:UNIT?", "VPK"},
        {"SOUR:VOLT:UNIT VPP", "SOUR:VOLT:UNIT?", "VPP"},
        {"SOUR:VOLT:UNIT VRMS", "SOUR:VOLT:UNIT?", "VRMS"},
        {"SOUR:VOLT:UNIT W", "SOUR:VOLT:UNIT?", "W"},
        {"SOUR:FREQ:RANG  1", "SOUR:FREQ:RANG? ", "1"},
        {"SOUR:SWE:TIME 2.5", "SOUR:SWE:TIME?", "+2.50000000E+000"},
        {"SOUR:SWE:DIR  DOWN", "SOUR:SWE:DIR? ", "DOWN"},
        {"SOUR:SWE:DIR  UP", "SOUR:SWE:DIR? ", "UP"},
        {"SOUR:ROSC:SOUR INT1", "SOUR:ROSC:SOUR?", "INT"},
        {"SOUR:ROSC:SOUR INT2", "SOUR:ROSC:SOUR?", "INT2"},
        {"SOUR:ROSC:SOUR EXT", "SOUR:ROSC:SOUR?", "EXT"},
        {"SOUR:ROSC:SOUR CLK10", "SOUR:ROSC:SOUR?", "CLK10"},
        {"SOUR:ROSC:SOUR ECLT0", "SOUR:ROSC:SOUR?", "ECLT0"},
        {"SOUR:ROSC:SOUR ECLT1", "SOUR:ROSC:SOUR?", "ECLT1"},
        {"SOUR:ROSC:FREQ:EXT 42949672", "SOUR:ROSC:FREQ:EXT?", "+4.29496720E+007"},
        {"SOUR:AM:STAT 1", "SOUR:AM:STAT?", "1"},
        {"SOUR:PM:STAT 0", "SOUR:PM:STAT?", "0"},
        {"OUTP:IMP  50", "OUTP:IMP?", "+5.00000000E+001"},
        {"OUTP:IMP  75", "OUTP:IMP?", "+7.50000000E+001"},
        {"OUTP:LOAD  50", "OUTP:LOAD?", "+5.00000000E+001"},
        {"OUTP:LOAD  75", "OUTP:LOAD?", "+7.50000000E+001"},
        {"OUTP:LOAD  INF", "OUTP:LOAD?", "+9.90000000E+037"},
        {"SOUR:FREQ:FSK:SOUR  EXT", "FREQ:FSK:SOUR? ", "EXT"},
        {"SOUR:FREQ:FSK:SOUR  TTLT0", "FREQ:FSK:SOUR? ", "TTLT0"},
        {"SOUR:FREQ:FSK:SOUR  TTLT7", "FREQ:FSK:SOUR? ", "TTLT7"},
        {"SOUR:FREQ:FSK  1000,2500", "SOUR:FREQ:FSK? ", "+1.00000000E+003,+2.50000000E+003"},
        {"OUTP:FILT:LPAS:STAT  0", "OUTP:FILT:LPAS:STAT?", "0"},
        {"OUTP:FILT:LPAS:STAT  1", "OUTP:FILT:LPAS:STAT?", "1"},
        {"OUTP:FILT:LPAS:FREQ  MIN", "OUTP:FILT:LPAS:FREQ? ", "+2.50000000E+005"},
        {"OUTP:FILT:LPAS:FREQ  MAX", "OUTP:FILT:LPAS:FREQ? ", "+1.00000000E+007"},
        {"INP1:IMP 50", "INP1:IMP?", "+5.00000000E+001"},
        {"INP1:IMP 1E6", "INP1:IMP?", "+1.00000000E+006"},
        {"INP2:IMP 75", "INP2:IMP?", "+7.50000000E+001"},
        {"OUTP2:IMP 0", "OUTP2:IMP?", "+0.00000000E+000"},
        {"OUTP2:IMP 75", "OUTP2:IMP?", "+7.50000000E+001"},
        {"OUTP3:IMP 75", "OUTP3:IMP?", "+7.50000000E+001"},
        {"OUTP4:IMP 75", "OUTP4:IMP?", "+7.50000000E+001"},
        {"OUTP2:ATT  20", "OUTP2:ATT? ", "20"},
        {"OUTP2:ATT  0", "OUTP2:ATT? ", "0"},
        {"INP1:ATT  31", "INP1:ATT?", "31"},
        {"INP2:ATT  7", "INP2:ATT?", "7"},
        {"OUTP2:STAT  0", "OUTP2:STAT:ACT?", "0"},
        {"OUTP2:STAT  1", "OUTP2:STAT:ACT?", "1"},
        {"TRIG:SWE:SOUR  BUS", "TRIG:SWE:SOUR?", "BUS"},
        {"TRIG:SWE:SOUR  HOLD", "TRIG:SWE:SOUR?", "HOLD"},
        {"TRIG:SWE:SOUR  LINK", "TRIG:SWE:SOUR?", "LINK"},
        {"TRIG:SWE:SOUR  TIM", "TRIG:SWE:SOUR?", "TIM"},
        {"TRIG:SWE:TIM  0.25", "TRIG:SWE:TIM?", "+2.50000000E-001"},
        {"ARM:STAR:LAY1:COUN INF", "ARM:STAR:LAY1:COUN?", "+9.90000000E+037"},
        {"ARM:SWE:COUN INF", "ARM:SWE:COUN?", "+9.90000000E+037"},
        {"ARM:SWE:COUN 3", "ARM:SWE:COUN?", "3"},
        {"SOUR:LIST2:FORM ASC", "SOUR:LIST2:FORM?", "ASC"},
        {"*CLS", "STAT:OPER:COND?", "0"},
    };
    Sim sim;
    for (const Vocabulary& row : rows) {
        SCOPED_TRACE(row.command);
        // A command must produce no reply at all, which is not the same as an empty one.
        EXPECT_FALSE(sim(row.command).has_value());
        EXPECT_EQ(sim.Query(row.query), row.reply);
        // Reading the errors also empties the queue, so each check sees only what came after the
        // previous one.
        EXPECT_EQ(sim.Errors(), std::vector<int>{});
    }
}

TEST(GeneratorModel, PowerOnStateAndReset) {
    // The amplitude limits are in dBm because that is the default unit: 5.12 V peak into 50 ohms
    // is 5.12 * 5.12 / 2 / 50 = 0.262 W, or 24.185 dBm. Within a message, a query after a plain
    // semicolon continues at the same header level, so STOP? here means SOUR:FREQ:STOP?.
    const std::pair<const char*, const char*> defaults[] = {
        {"SOUR:FUNC?", "SIN"},
        {"SOUR:FREQ:MODE?", "CW"},
        {"SOUR:VOLT:UNIT?", "DBM"},
        {"VOLT?", "+0.00000000E+000"},
        {"VOLT? MIN;VOLT? MAX", "-6.61235995E+001;+2.41853992E+001"},
        {"SOUR:FREQ:STAR?;STOP?;CENT?;SPAN?",
         "+1.00000000E+003;+2.00000000E+003;+1.50000000E+003;+1.00000000E+003"},
        {"SOUR:SWE:TIME?", "+1.00000000E+000"},
        {"SOUR:SWE:DIR?", "UP"},
        {"SOUR:ROSC:SOUR?", "INT"},
        {"OUTP:STAT?;IMP?;LOAD?", "0;+5.00000000E+001;+5.00000000E+001"},
        {"SOUR:PM:SOUR?;UNIT?;STAT?", "INT;DEG;0"},
        {"SOUR:RAMP:POL?", "NORM"},
        {"SOUR:SWE:SPAC?", "LOG"},
        {"FREQ:FSK:SOUR?", "TTLT0"},
        {"INP1:IMP?;:INP2:IMP?", "+7.50000000E+001;+7.50000000E+001"},
        {"OUTP2:IMP?;:OUTP3:IMP?", "+5.00000000E+001;+5.00000000E+001"},
        {"OUTP2:STAT:ACT?", "1"},
        {"STAT:OPER:COND?", "0"},
    };
    Sim sim;
    // Moves several settings off their defaults and starts the generator, so the reset has
    // something to undo. INIT has to come last, because the function and the start frequency are
    // refused while the generator runs.
    sim("SOUR:FUNC SQU;:FREQ:STAR 10;:OUTP:STAT 1;:OUTP2:STAT 0;:VOLT:UNIT V;:INIT");
    // If one of these commands were refused, the checks below could pass without the reset having
    // done its work.
    ASSERT_EQ(sim.Errors(), std::vector<int>{});
    sim("*RST");
    for (const auto& [query, reply] : defaults)
        EXPECT_EQ(sim.Query(query), reply) << query;
    EXPECT_FALSE(sim.inst.Running());
}

TEST(GeneratorModel, SweepStartStopCenterSpanStayConsistent) {
    struct Case {
        const char* command;
        const char* reading; // start;stop;center;span after it
        std::vector<int> errors;
    };
    // Each case starts from start 1000 and stop 2000. Setting one of a pair keeps the other: start
    // 500 leaves stop 2000, giving center 1250 and span 1500, while center 5000 keeps span 1000,
    // giving 4500 to 5500. A start above the stop is allowed and makes the span negative. Center
    // 100 would put the start at -400, a conflict between settings (-221), whereas a span of 3E7
    // is beyond the limit by itself (-222).
    const Case cases[] = {
        // Start and stop are a pair, center and span the other.
        {"FREQ:STAR 500",
         "+5.00000000E+002;+2.00000000E+003;+1.25000000E+003;+1.50000000E+003",
         {}},
        {"FREQ:STOP 3000",
         "+1.00000000E+003;+3.00000000E+003;+2.00000000E+003;+2.00000000E+003",
         {}},
        {"FREQ:CENT 5000",
         "+4.50000000E+003;+5.50000000E+003;+5.00000000E+003;+1.00000000E+003",
         {}},
        {"FREQ:SPAN 500",
         "+1.25000000E+003;+1.75000000E+003;+1.50000000E+003;+5.00000000E+002",
         {}},
        {"FREQ:STAR 3000",
         "+3.00000000E+003;+2.00000000E+003;+2.50000000E+003;-1.00000000E+003",
         {}},
        // Results that leave the range are refused and change nothing.
        {"FREQ:CENT 100",
         "+1.00000000E+003;+2.00000000E+003;+1.50000000E+003;+1.00000000E+003",
         {-221}},
        {"FREQ:SPAN 9E6",
         "+1.00000000E+003;+2.00000000E+003;+1.50000000E+003;+1.00000000E+003",
         {-221}},
        {"FREQ:SPAN 3E7",
         "+1.00000000E+003;+2.00000000E+003;+1.50000000E+003;+1.00000000E+003",
         {-222}},
        {"FREQ:STOP 1.1E7",
         "+1.00000000E+003;+2.00000000E+003;+1.50000000E+003;+1.00000000E+003",
         {-222}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A new simulator for each case, so that the readings always derive from the default
        // sweep.
        Sim sim;
        sim(c.command);
        EXPECT_EQ(sim.Query("FREQ:STAR?;STOP?;CENT?;SPAN?"), c.reading);
        EXPECT_EQ(sim.Errors(), c.errors);
    }
}

TEST(GeneratorModel, FrequencyLimitFollowsFunctionRangeAndReference) {
    // Sine and user functions reach a quarter of the reference: 20 MHz external gives 5 MHz. ECLT1
    // uses the frequency set with ROSC:FREQ:EXT as well, so 8 MHz gives 2 MHz. The square wave
    // gets 10 MHz in range 1 but 100 kHz in range 0, and triangle and ramp get a quarter of the
    // square's limit in the same range.
    const std::pair<const char*, double> cases[] = {
        {"FUNC SIN", 10e6}, // a quarter of the 40 MHz internal reference
        {"FUNC USER", 10e6},
        {"FUNC SQU;:FREQ:RANG 1", 10e6},
        {"FUNC SQU;:FREQ:RANG 0", 100e3},
        {"FUNC TRI;:FREQ:RANG 1", 2.5e6},
        {"FUNC RAMP;:FREQ:RANG 0", 25e3},
        {"ROSC:SOUR INT2", 10737418.24},
        {"ROSC:SOUR CLK10", 2.5e6},
        {"ROSC:FREQ:EXT 20E6;:ROSC:SOUR EXT", 5e6},
        {"ROSC:FREQ:EXT 8E6;:ROSC:SOUR ECLT1", 2e6},
    };
    for (const auto& [setup, max] : cases) {
        SCOPED_TRACE(setup);
        Sim sim;
        sim(setup);
        EXPECT_EQ(sim.Errors(), std::vector<int>{});
        // The sweep settings share the limit of the plain frequency. The tolerance covers the
        // rounding of the reply: 10737418.24 comes back as 1.07374182E+007, which is 0.04 off and
        // within the allowed 0.107.
        for (const char* q :
             {"FREQ? MAX", "FREQ:STAR? MAX", "FREQ:STOP? MAX", "FREQ:CENT? MAX", "FREQ:SPAN? MAX"})
            EXPECT_NEAR(sim.Real(q), max, max * 1e-8) << q; // replies carry nine digits
        EXPECT_EQ(sim.Real("FREQ? MIN"), 0.0);
        // The span reaches down to minus the limit, because a sweep may start above its stop
        // frequency.
        EXPECT_NEAR(sim.Real("FREQ:SPAN? MIN"), -max, max * 1e-8);
        sim("FREQ MAX");
        EXPECT_NEAR(sim.Real("FREQ?"), max, max * 1e-8);
        // One percent over the limit must be refused, not clipped. That -222 is the only error
        // below also shows that FREQ MAX was accepted.
        sim("FREQ " + std::to_string(max * 1.01));
        EXPECT_EQ(sim.Errors(), std::vector<int>{-222});
    }
}

TEST(GeneratorModel, ALoweredLimitClipsTheSettingsAndSaysSo) {
    Sim sim;
    // These values are legal only under the 10 MHz limit of the default sine wave.
    sim("FREQ 1E6;:FREQ:FSK 1E6,2E6;:FREQ:STOP 3E6");
    sim("FUNC SQU"); // low range: 100 kHz at most
    // Four values are clipped to 100 kHz, namely the frequency, both FSK frequencies and the stop
    // frequency, yet the change is reported by a single error.
    EXPECT_EQ(sim.Errors(), std::vector<int>{-221});
    EXPECT_EQ(sim.Query("FREQ?;:FREQ:FSK?;:FREQ:STOP?"),
              "+1.00000000E+005;+1.00000000E+005,+1.00000000E+005;+1.00000000E+005");
}

TEST(GeneratorModel, AmplitudeUnitsConvertIntoEachOther) {
    struct Case {
        const char* setup; // function and load
        const char* set;   // the amplitude with a unit suffix
        double v, vpp, vrms, watts, dbm;
    };
    // The RMS value of a sine wave with a peak of 1 V.
    const double rms = std::sqrt(0.5);
    // V and VPK are the peak value. For a sine of 1 V peak into 50 ohms the power is 0.5 / 50 =
    // 0.01 W, which is 10 dBm. A square wave has an RMS value equal to its peak, so it gives 1 /
    // 50 = 0.02 W; a triangle's is the peak over the square root of 3, so 1.5 V gives 0.75 / 50 =
    // 0.015 W. The M in MW and MVRMS means milli.
    const Case cases[] = {
        {"FUNC SIN", "VOLT 1V", 1.0, 2.0, rms, 0.01, 10.0},
        {"FUNC SIN", "VOLT 2VPP", 1.0, 2.0, rms, 0.01, 10.0},
        {"FUNC SIN", "VOLT 10DBM", 1.0, 2.0, rms, 0.01, 10.0},
        {"FUNC SIN", "VOLT 10MW", 1.0, 2.0, rms, 0.01, 10.0},
        {"FUNC SIN", "VOLT 707.10678MVRMS", 1.0, 2.0, rms, 0.01, 10.0},
        {"FUNC SQU", "VOLT 1VPK", 1.0, 2.0, 1.0, 0.02, 13.010299956639813},
        {"FUNC TRI", "VOLT 3VPP", 1.5, 3.0, 1.5 / std::sqrt(3.0), 0.015, 11.760912590556813},
        {"FUNC SIN;:OUTP:LOAD 75", "VOLT 1", 1.0, 2.0, rms, 0.5 / 75,
         10 * std::log10(0.5 / 75 / 1e-3)},
        // Without load compensation the power refers to the source impedance.
        {"FUNC SIN;:OUTP:LOAD INF", "VOLT 1", 1.0, 2.0, rms, 0.01, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Sim sim;
        sim(c.setup);
        // Two cases set a bare "VOLT 1", which is taken in the current unit; without this line
        // that would be dBm.
        sim("VOLT:UNIT V");
        sim(c.set);
        ASSERT_EQ(sim.Errors(), std::vector<int>{});
        // The amplitude is set once and then read in six units, so a change of unit must alter
        // only how it is reported, never the level.
        const std::pair<const char*, double> readings[] = {{"V", c.v},     {"VPK", c.v},
                                                           {"VPP", c.vpp}, {"VRMS", c.vrms},
                                                           {"W", c.watts}, {"DBM", c.dbm}};
        for (const auto& [unit, expected] : readings) {
            sim(std::string("VOLT:UNIT ") + unit);
            // The tolerance is relative for values above 1 and an absolute 1e-7 below that, so
            // small readings such as 0.01 W are not held to more digits than a reply carries.
            EXPECT_NEAR(sim.Real("VOLT?"), expected, 1e-7 * std::max(1.0, std::fabs(expected)))
                << unit;
        }
    }
}

// The peak amplitude and the size of the offset together may reach 5.12 V into a matched load, and
// twice that with the load set to INF. An amplitude of 1 V therefore leaves an offset of up to
// 4.12 V either way, and so does an offset of -1 V for the amplitude.
TEST(GeneratorModel, AmplitudeAndOffsetShareTheOutputRange) {
    // A row holds the setup or none, the message tested, its reply or none, and the errors it must
    // leave. A value too large by itself gives -222, such as an offset of 5.5; one that only
    // clashes with another setting gives -221, such as offset 1 on amplitude 5. In the last row
    // the 8 V set for an open load are not halved when the load becomes 50 ohms: the number is
    // kept and clipped to 5.12.
    RunCases({
        {"VOLT:UNIT V", "VOLT? MAX", "+5.12000000E+000", {}},
        {"VOLT:UNIT V;:VOLT 1",
         "VOLT:OFFS? MAX;OFFS? MIN",
         "+4.12000000E+000;-4.12000000E+000",
         {}},
        {"VOLT:UNIT V;:VOLT:OFFS -1", "VOLT? MAX", "+4.12000000E+000", {}},
        {"VOLT:UNIT V;:OUTP:LOAD INF", "VOLT? MAX", "+1.02400000E+001", {}},
        {"VOLT:UNIT V;:FUNC DC", "VOLT? MIN", "-5.12000000E+000", {}},
        {"VOLT:UNIT V;:FUNC DC", "VOLT -2;VOLT?", "-2.00000000E+000", {}},
        {"VOLT:UNIT V", "VOLT MAX;VOLT?", "+5.12000000E+000", {}},
        {"VOLT:UNIT V", "VOLT 5.2", nullptr, {-222}},
        {"VOLT:UNIT V", "VOLT -1", nullptr, {-222}}, // a waveform has no negative amplitude
        {"VOLT:UNIT V;:VOLT 5", "VOLT:OFFS 1", nullptr, {-221}},
        {"VOLT:UNIT V;:VOLT:OFFS 3", "VOLT 3", nullptr, {-221}},
        {nullptr, "VOLT:OFFS 5.5", nullptr, {-222}},
        {nullptr, "VOLT 30DBM", nullptr, {-222}},
        {nullptr, "VOLT -1W", nullptr, {-222}},
        {"SOUR2:VOLT:OFFS 10", "SOUR2:VOLT:OFFS?", "+1.00000000E+001", {}},
        {nullptr, "SOUR2:VOLT:OFFS 10.5", nullptr, {-222}},
        {"VOLT:UNIT V;:OUTP:LOAD INF;:VOLT 8", "OUTP:LOAD 50;:VOLT?", "+5.12000000E+000", {-221}},
    });
}

TEST(GeneratorModel, OtherLimitsAndIllegalValues) {
    // The error tells the kinds of refusal apart: -222 for a number outside its range, -224 for a
    // value that is not one of the choices, -104 for a number where a word belongs. The output
    // attenuator has only the steps 0 and 20, so 15 is taken as 20. The deviation limit follows
    // the unit: 181 fails in degrees, and in radians 3 passes while 3.2, just above pi, fails.
    RunCases({
        {nullptr, "SOUR:SWE:TIME 0", nullptr, {-222}},
        {nullptr, "SOUR:SWE:TIME 2E6", nullptr, {-222}},
        {nullptr, "OUTP:IMP 60", nullptr, {-224}},
        {nullptr, "OUTP:LOAD 100", nullptr, {-224}},
        {nullptr, "OUTP3:IMP 0", nullptr, {-224}},
        {nullptr, "INP1:IMP 600", nullptr, {-224}},
        {nullptr, "OUTP:FILT:LPAS:FREQ 1E6", nullptr, {-224}},
        {nullptr, "INP1:ATT 32", nullptr, {-222}},
        {nullptr, "OUTP2:ATT 40", nullptr, {-222}},
        {nullptr, "OUTP2:ATT 15;ATT?", "20", {}}, // the nearer of the two steps
        {nullptr, "SOUR:FREQ:RANG 2", nullptr, {-222}},
        {nullptr, "SOUR:PM:DEV 181", nullptr, {-222}},
        {"SOUR:PM:UNIT RAD", "SOUR:PM:DEV 3;DEV?", "+3.00000000E+000", {}},
        {"SOUR:PM:UNIT RAD", "SOUR:PM:DEV 3.2", nullptr, {-222}},
        {nullptr, "SOUR:PM:DEV 0.5RAD;UNIT RAD;DEV?", "+5.00000000E-001", {}},
        {nullptr, "SOUR:ROSC:FREQ:EXT 50E6", nullptr, {-222}},
        {nullptr, "SOUR:FUNC SAW", nullptr, {-224}},
        {nullptr, "SOUR:FUNC 1", nullptr, {-104}},
        {nullptr, "OUTP:STAT MAYBE", nullptr, {-224}},
        {nullptr, "TRIG:SWE:TIM 0", nullptr, {-222}},
        {nullptr, "ARM:SWE:COUN 0", nullptr, {-222}},
    });
}

TEST(GeneratorModel, SegmentAndSequenceCatalogs) {
    Sim sim;
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT? "), "");
    EXPECT_EQ(sim.Query("SOUR:LIST:SSEQ:CAT?"), "");
    // Selecting a name that does not exist yet creates the segment; later commands act on the
    // selected one.
    sim("SOUR:LIST:SEGM:SEL sine");
    sim("SOUR:LIST:SEGM:DEF 3");
    sim("SOUR:LIST:SEGM:VOLT 0.000000,0.500000,-1.000000 ");
    sim("SOUR:LIST:SEGM:SEL RAMP;DEF 2;VOLT 1,2");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT? "), "SINE,RAMP"); // names in upper case
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:SEL?;VOLT:POIN?"), "RAMP;2");

    sim("SOUR:LIST:SSEQ:SEL seq1");
    sim("SOUR:LIST:SSEQ:DEF 3");
    sim("SOUR:LIST:SSEQ:DWEL:COUN 1,5,2");
    sim("SOUR:LIST:SSEQ:SEQ SINE,RAMP,sine");
    // Selecting an existing sequence again must keep its contents, which the queries below
    // confirm.
    sim("SOUR:LIST:SSEQ:SEL seq1");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    EXPECT_EQ(sim.Query("SOUR:LIST:SSEQ:CAT?"), "SEQ1");
    EXPECT_EQ(sim.Query("SOUR:LIST:SSEQ:SEQ?;DWEL:COUN?"), "SINE,RAMP,SINE;1,5,2");

    // A sequence may name only segments that exist, and keeps them existing.
    sim("SOUR:LIST:SSEQ:SEQ SINE,NOSUCH");
    // One unknown name refuses the whole list, so the old entries stay in place.
    EXPECT_EQ(sim.Errors(), std::vector<int>{-224});
    EXPECT_EQ(sim.Query("SOUR:LIST:SSEQ:SEQ?"), "SINE,RAMP,SINE");
    sim("SOUR:LIST:SEGM:SEL RAMP;DEL:SEL");
    sim("SOUR:LIST:SEGM:DEL:ALL");
    // The sequence still uses SINE and RAMP, so deleting the selected segment and deleting all of
    // them are each refused, and the catalog stays complete.
    EXPECT_EQ(sim.Errors(), (std::vector<int>{-221, -221}));
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT? "), "SINE,RAMP");

    // The sequence has to go first; only then can RAMP be deleted.
    sim("SOUR:LIST:SSEQ:SEL SEQ1;DEL:SEL");
    sim("SOUR:LIST:SEGM:SEL RAMP;DEL:SEL");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    // The reply starts with the semicolon because the sequence catalog before it is empty.
    EXPECT_EQ(sim.Query("SOUR:LIST:SSEQ:CAT?;:SOUR:LIST:SEGM:CAT?"), ";SINE");
    sim("SOUR:LIST:SEGM:DEL:ALL");
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT?"), "");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
}

TEST(GeneratorModel, ListCommandsRefuseWhatTheListCannotTake) {
    // Out of range (-222) are a point of 5.2 V, a length of 0 or 262145, a dwell count of 4097 and
    // a list frequency of 20 MHz. What clashes with the state gives -221: nothing selected, three
    // points for a segment defined with two, or two entries for a sequence defined with one.
    RunCases({
        {nullptr, "SOUR:LIST:SEGM:VOLT 1,2", nullptr, {-221}}, // nothing selected
        {nullptr, "SOUR:LIST:SEGM:DEL:SEL", nullptr, {-221}},
        {nullptr, "SOUR:LIST:SSEQ:DWEL:COUN 1", nullptr, {-221}},
        {"SOUR:LIST:SEGM:SEL A", "SOUR:LIST:SEGM:VOLT 1,5.2", nullptr, {-222}},
        {"SOUR:LIST:SEGM:SEL A;DEF 2", "SOUR:LIST:SEGM:VOLT 1,2,3", nullptr, {-221}},
        {"SOUR:LIST:SEGM:SEL A", "SOUR:LIST:SEGM:DEF 0", nullptr, {-222}},
        {"SOUR:LIST:SEGM:SEL A", "SOUR:LIST:SEGM:DEF 262145", nullptr, {-222}},
        {nullptr, "SOUR:LIST:SEGM:SEL 9LIVES", nullptr, {-104}},
        {nullptr, "SOUR:LIST:SEGM:SEL 'BAD NAME'", nullptr, {-224}},
        {nullptr, "SOUR:LIST:SEGM:SEL 'QUOTED';:SOUR:LIST:SEGM:CAT?", "QUOTED", {}},
        {"SOUR:LIST:SSEQ:SEL Q", "SOUR:LIST:SSEQ:DWEL:COUN 1,4097", nullptr, {-222}},
        {"SOUR:LIST:SEGM:SEL A;VOLT 1;:SOUR:LIST:SSEQ:SEL Q;DEF 1",
         "SOUR:LIST:SSEQ:SEQ A,A",
         nullptr,
         {-221}},
        {nullptr, "SOUR:FUNC:USER NOSUCH", nullptr, {-224}},
        {nullptr, "SOUR:LIST2:FREQ 100,2E7", nullptr, {-222}},
        {nullptr,
         "SOUR:LIST2:FREQ 100.000000,250.500000,10.000000;FREQ?",
         "+1.00000000E+002,+2.50500000E+002,+1.00000000E+001",
         {}},
    });
    Sim sim;
    // The names S0 to S255 fill the segment catalog, so the 257th name is refused with -225, out
    // of memory.
    for (int i = 0; i < 256; ++i)
        sim("SOUR:LIST:SEGM:SEL S" + std::to_string(i));
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    sim("SOUR:LIST:SEGM:SEL ONEMORE");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-225});
    // The points are limited across segments as well: S0 takes all 262144, which is legal for one
    // segment, and then even a single point for S1 is refused. DEF alone claims the space, without
    // any points being sent.
    sim("SOUR:LIST:SEGM:SEL S0;DEF 262144;:SOUR:LIST:SEGM:SEL S1;DEF 1");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-225});
}

TEST(GeneratorModel, GenerationStartsAndStopsWithTheRunningBit) {
    Sim sim;
    EXPECT_EQ(sim.Query("STAT:OPER:COND?"), "0");
    sim("INIT:IMM");
    // Bit 8 of the operation condition register, value 256, is set while the generator runs.
    EXPECT_EQ(sim.Query("STAT:OPER:COND?"), "256");
    EXPECT_TRUE(sim.inst.Running());
    // The condition shows the present state, while the event register remembers the start and is
    // cleared by being read, so the second query gives 0 although the generator still runs.
    EXPECT_EQ(sim.Query("STAT:OPER?;OPER?"), "256;0"); // the event latches once
    sim("INIT:IMM");
    // A start while already running is ignored with -213 and leaves the generator running.
    EXPECT_EQ(sim.Errors(), std::vector<int>{-213});
    sim("ABOR");
    EXPECT_EQ(sim.Query("STAT:OPER:COND?"), "0");
    EXPECT_FALSE(sim.inst.Running());
    sim("INIT");
    // A reset stops the generator just as ABOR does, and neither counts as an error.
    sim("*RST");
    EXPECT_EQ(sim.Query("STAT:OPER:COND?"), "0");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
}

TEST(GeneratorModel, SettingsThatNeedAStoppedGeneratorAreRefusedWhileItRuns) {
    const char* const refused[] = {
        "SOUR:FUNC SQU",          "SOUR:FREQ:MODE SWE",  "SOUR:FREQ:STAR 100",
        "SOUR:FREQ:STOP 3000",    "SOUR:FREQ:CENT 1000", "SOUR:FREQ:SPAN 100",
        "SOUR:FREQ:RANG 1",       "SOUR:SWE:TIME 2",     "SOUR:SWE:SPAC LIN",
        "SOUR:RAMP:POL INV",      "SOUR:ROSC:SOUR INT2", "SOUR:ROSC:FREQ:EXT 1E6",
        "SOUR:FREQ:FSK:SOUR EXT", "SOUR:PM:DEV 10",      "SOUR:PM:UNIT RAD",
    };
    for (const char* command : refused) {
        SCOPED_TRACE(command);
        // A new simulator for each command, so that one setting accepted after ABOR cannot affect
        // the next command's check.
        Sim sim;
        sim("INIT");
        sim(command);
        EXPECT_EQ(sim.Errors(), std::vector<int>{-221});
        sim("ABOR");
        // The same command must now be accepted, which proves that the running state caused the
        // refusal and not the value.
        sim(command);
        EXPECT_EQ(sim.Errors(), std::vector<int>{});
    }
    // What the panel changes on a running generator stays allowed.
    Sim sim;
    sim("INIT");
    // The leading colon of each further command returns to the top of the command tree; without it
    // a header would continue at the level of the one before.
    sim("FREQ 2000;:FREQ1:CW 3000;:VOLT -3DBM;:VOLT:OFFS 0.1;:OUTP:STAT 1;:OUTP:LOAD 75;"
        ":SOUR:FREQ:FSK 100,200;:OUTP2:ATT 20;:INP1:ATT 3;:SOUR2:VOLT:OFFS 1");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
}

TEST(GeneratorModel, UserFunctionsPlayOnlyWhatIsDefinedAndProtectIt) {
    Sim sim;
    // Choosing USER succeeds by itself; INIT is what fails, since what to play is checked only at
    // the start.
    sim("SOUR:FUNC USER;:INIT");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-221}); // no user function chosen
    sim("SOUR:LIST:SEGM:SEL A;VOLT 1,0,-1;:SOUR:LIST:SEGM:SEL B;VOLT 0");
    // EMPTY exists, because selecting it created it, so it can be chosen as the user function. It
    // still cannot be started.
    sim("SOUR:LIST:SSEQ:SEL EMPTY;:SOUR:FUNC:USER EMPTY;:INIT");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-221}); // a sequence without segments
    sim("SOUR:LIST:SSEQ:SEL Q;SEQ A;:SOUR:FUNC:USER Q;:INIT");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    EXPECT_EQ(sim.Query("SOUR:FUNC:USER?"), "Q");
    // While Q plays, neither it nor its segment may change; other segments may.
    sim("SOUR:LIST:SEGM:SEL A;VOLT 0");
    sim("SOUR:LIST:SSEQ:SEL Q;DEL:SEL");
    sim("SOUR:FUNC:USER B");
    sim("SOUR:LIST:SEGM:SEL B;VOLT 1,1");
    // Three errors for four attempts: new points for A, deleting Q and switching to B are refused,
    // while B, which Q does not use, takes its new points. Selecting an item is allowed
    // throughout.
    EXPECT_EQ(sim.Errors(), (std::vector<int>{-221, -221, -221}));
    sim("SOUR:FUNC:USER Q"); // the same one again is no change
    sim("ABOR;:SOUR:LIST:SSEQ:SEL Q;DEL:SEL");
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    // Deleting the chosen sequence also clears the choice, so no name of a missing sequence is
    // left behind.
    EXPECT_EQ(sim.Query("SOUR:FUNC:USER?"), "NONE");

    sim("SOUR:FUNC SIN;:SOUR:FREQ:MODE LIST;:INIT");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-221}); // LIST mode with no frequency list
}

TEST(GeneratorModel, CompanionCommandsGoUnansweredWithoutTheCompanion) {
    const char* const companion[] = {
        "SOUR2:VOLT:LEV:IMM:OFFS?",
        "INP1:IMP?",
        "INP2:IMP?",
        "OUTP2:IMP?",
        "OUTP3:IMP?",
        "OUTP4:IMP?",
        "OUTP2:ATT? ",
        "INP1:ATT?",
        "INP2:ATT?",
        "OUTP2:STAT:ACT?",
        "OUTP2:STAT 1",
        "INP1:IMP 50",
        "SOUR2:VOLT:LEV:IMM:OFFS 1",
    };
    // Starts the simulator with the generator alone; the companion is switched in further down.
    SimOptions absent;
    absent.companionPresent = false;
    Sim sim(absent);
    for (const char* message : companion) {
        SCOPED_TRACE(message);
        // Queries too stay without a reply, and the only trace is -113, undefined header, as for a
        // command that does not exist.
        EXPECT_FALSE(sim(message).has_value());
        EXPECT_EQ(sim.Errors(), std::vector<int>{-113});
    }
    EXPECT_EQ(sim.Query("*OPT?"), "0");
    EXPECT_EQ(sim.Query("OUTP:IMP?"), "+5.00000000E+001"); // the generator's own output answers

    // SIM:COMP adds the companion while the simulator runs, and the same query that failed above
    // is answered at once.
    sim("SIM:COMP 1");
    EXPECT_EQ(sim.Query("OUTP2:STAT:ACT?"), "1");
    EXPECT_NE(sim.Query("*OPT?").find('1'), std::string::npos);
    sim("SIM:COMP 0");
    // Taking the companion away again brings back the silence, so presence is looked up for each
    // message and not only at the start.
    EXPECT_FALSE(sim("OUTP2:STAT:ACT?").has_value());
}
