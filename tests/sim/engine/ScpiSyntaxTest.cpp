// Message syntax: header forms, compound headers, optional nodes, suffixes,
// numeric forms and units, and malformed input, each against the response
// and the errors it must give.
#include <gtest/gtest.h>

#include "sim/engine/ScpiFormat.h"
#include "tests/sim/engine/SimTestFixture.h"

// Checks how program messages are parsed by running them on a simulated instrument and comparing
// the response and the queued error codes. The table tests go through RunCases, which builds a new
// Sim for each row, so no setting or error carries over and rows may be reordered. A row's set-up
// message must leave the error queue empty; if it does not, RunCases returns there and the rows
// after it are not run. The later tests drive a Sim by hand because they need several messages in
// a row, and the last one calls the number formatter directly.
TEST(ScpiSyntax, ShortAndLongFormsInAnyCase) {
    RunCases({
        {"SOURCE:FREQUENCY:CW 1500", "SOUR:FREQ?", "+1.50000000E+003", {}},
        {"sour:freq:cw 1500", "Source:Frequency?", "+1.50000000E+003", {}},
        {":SOURce1:FREQuency1:FIXed 1500", "FREQ:CW?", "+1.50000000E+003", {}},
        {nullptr, "SOURC:FREQ 1", nullptr, {-113}}, // neither short nor long form
        {nullptr, "FREQU 1", nullptr, {-113}},
        {nullptr, "*idn?", "ZORVANTIX,Q7720,SIM00001,A.02.00", {}},
        {nullptr, "*FOO?", nullptr, {-113}},
    });
}

// Rows that set a value write it with one spelling of the header and read it back with another, so
// they pass only if both spellings reach the same setting. The infinite count reads back as
// 9.9E37, the number SCPI uses for infinity.
TEST(ScpiSyntax, OptionalNodesMayBeLeftOut) {
    RunCases({
        {"SOUR:VOLT:UNIT V", "SOUR:VOLT:LEV:IMM:AMPL 1.25;:VOLT?", "+1.25000000E+000", {}},
        {"SOUR:VOLT:UNIT V",
         "VOLTAGE:AMPLITUDE 1.25;:SOUR:VOLT:LEV:IMM:AMPL?",
         "+1.25000000E+000",
         {}},
        {nullptr, "SOUR:VOLT:LEV:IMM:OFFS 0.5;:VOLT:OFFS?", "+5.00000000E-001", {}},
        {nullptr, "FUNC:SHAP SQU;:SOUR:FUNC?", "SQU", {}},
        {nullptr, "OUTP ON;:OUTP:STAT?", "1", {}},
        {nullptr, "INIT;:STAT:OPER:COND?", "256", {}},
        {nullptr, "ARM:COUN INF;:ARM:STAR:LAY1:COUN?", "+9.90000000E+037", {}},
        {nullptr, "SYST:ERR:NEXT?", "0,\"No error\"", {}},
    });
}

// In the first row FREQ:STAR leaves the level at FREQ, so STOP, CENT and SPAN are looked up there:
// the centre is (1000 + 3000) / 2 = 2000 and the span 3000 - 1000 = 2000. With 100 and 200 the
// centre is 150, which shows that STOP was still found after *CLS.
TEST(ScpiSyntax, CompoundHeadersContinueAtTheLevelOfTheLastGivenMnemonic) {
    RunCases({
        {nullptr, "FREQ:STAR 1000;STOP 3000;CENT?;SPAN?", "+2.00000000E+003;+2.00000000E+003", {}},
        {nullptr, "SOUR:FUNC SQU;FUNC?", "SQU", {}},
        {nullptr, "VOLT:OFFS 1;AMPL?", "+0.00000000E+000", {}},
        // Common commands leave the level as it was.
        {nullptr, "FREQ:STAR 100;*CLS;STOP 200;*OPC;CENT?", "+1.50000000E+002", {}},
        // A leading colon goes back to the root.
        {nullptr, "FREQ:STAR 100;:STOP 200", nullptr, {-113}},
        {nullptr, "FREQ:STAR 100;:FREQ:STOP 200;:FREQ:SPAN?", "+1.00000000E+002", {}},
        // Each message starts at the root again.
        {"FREQ:STAR 100", "STOP?", nullptr, {-113}},
        // VOLT addressed the amplitude through left-out nodes; the level is SOURce.
        {nullptr, "VOLT 1;OFFS 0", nullptr, {-113}},
    });
}

// Answers are joined with semicolons in the order of their queries. A message without a query must
// give no response at all, which nullptr stands for here; an empty string would fail the row.
TEST(ScpiSyntax, SeveralQueriesAnswerInOneResponse) {
    RunCases({
        {nullptr, "*IDN?;*OPC?;SOUR:FUNC?", "ZORVANTIX,Q7720,SIM00001,A.02.00;1;SIN", {}},
        {nullptr, "*OPC?;;*OPC?;", "1;1", {}}, // empty units are passed over
        {nullptr, "", nullptr, {}},
        {nullptr, "   ", nullptr, {}},
        {nullptr, "*RST", nullptr, {}},
    });
}

// A suffix left out counts as 1, which is why LIST without one has no FREQ. The two codes tell the
// cases apart: -114 means the node does not take that number, as with OUTP5, while -113 means the
// number is accepted but the rest of the header does not exist under it, as with OUTP3:LOAD.
TEST(ScpiSyntax, NumericSuffixes) {
    RunCases({
        {nullptr, "SOUR1:FREQ1:CW 2000;:FREQ?", "+2.00000000E+003", {}},
        {nullptr, "SOUR:LIST2:FREQ 100,200;:LIST2:FREQ:POIN?", "2", {}},
        {nullptr, "SOUR:LIST:FREQ 100", nullptr, {-113}},   // frequency lists live in LIST2
        {nullptr, "SOUR:LIST2:SEGM:CAT?", nullptr, {-113}}, // segments in LIST1
        {nullptr, "SOUR3:FREQ 100", nullptr, {-114}},
        {nullptr, "SOUR2:FREQ 100", nullptr, {-113}}, // the companion has no frequency
        {nullptr, "FREQ2 100", nullptr, {-114}},
        {nullptr, "OUTP5:IMP 50", nullptr, {-114}},
        {nullptr, "INP3:ATT 1", nullptr, {-114}},
        {nullptr, "ARM:LAY2:COUN 1", nullptr, {-114}},
        {nullptr, "FUNC2 SIN", nullptr, {-114}}, // a node without suffixes
        {nullptr, "OUTP3:IMP 75;:OUTP3:IMP?", "+7.50000000E+001", {}},
        {nullptr, "OUTP3:LOAD 50", nullptr, {-113}},
    });
}

// MIN and MAX ask for the limit of a setting and leave its value alone. A number after the query
// is refused with -108, an unknown word with -224, and a query that has no limits, such as FUNC?,
// refuses even MIN with -108. A command without a query form fails as an unknown header, and so
// does a query used as a command.
TEST(ScpiSyntax, QueriesTakeMinMaxAndNothingElse) {
    RunCases({
        {nullptr, "FREQ? MIN;FREQ? MAX", "+0.00000000E+000;+1.00000000E+007", {}},
        {nullptr, "SOUR:SWE:TIME? MINIMUM;TIME? maximum", "+1.00000000E-003;+1.00000000E+006", {}},
        {nullptr, "SOUR:FREQ:STOP? MAX;STOP? MIN", "+1.00000000E+007;+0.00000000E+000", {}},
        {nullptr, "FREQ MAX;FREQ?", "+1.00000000E+007", {}},
        {nullptr, "FREQ? 5", nullptr, {-108}},
        {nullptr, "FREQ? BOGUS", nullptr, {-224}},
        {nullptr, "SOUR:FUNC? MIN", nullptr, {-108}},
        {nullptr, "*IDN? 1", nullptr, {-108}},
        {nullptr, "*RST?", nullptr, {-113}},
        {nullptr, "ABOR?", nullptr, {-113}},
        {nullptr, "SOUR:LIST:SEGM:CAT", nullptr, {-113}}, // query only
    });
}

// The meaning of M depends on the unit: before S or V it is milli, so 250MS reads back as 0.25.
// Hexadecimal, binary and octal forms work where a decimal does, #Q17 being 8 + 7 = 15. Among the
// failures, -131 is a unit of the wrong kind, -120 a number that cannot be read, and -222 one that
// reads well but is too large, as 1E400 is for a double.
TEST(ScpiSyntax, NumbersUnitsAndMultipliers) {
    RunCases({
        {nullptr, "FREQ 1.5KHZ;FREQ?", "+1.50000000E+003", {}},
        {nullptr, "FREQ 2 MHZ;FREQ?", "+2.00000000E+006", {}}, // MHZ is mega
        {nullptr, "FREQ 2MAHZ;FREQ?", "+2.00000000E+006", {}},
        {nullptr, "FREQ 250 hz;FREQ?", "+2.50000000E+002", {}},
        {nullptr, "FREQ .5e3;FREQ?", "+5.00000000E+002", {}},
        {nullptr, "FREQ +12E+02;FREQ?", "+1.20000000E+003", {}},
        {nullptr, "FREQ 1200.;FREQ?", "+1.20000000E+003", {}},
        {nullptr, "SOUR:SWE:TIME 250MS;TIME?", "+2.50000000E-001", {}},
        {nullptr, "SOUR:SWE:TIME 1500US;TIME?", "+1.50000000E-003", {}},
        {nullptr, "VOLT:OFFS 250MV;OFFS?", "+2.50000000E-001", {}},
        {nullptr, "VOLT:OFFS -.25;OFFS?", "-2.50000000E-001", {}},
        {nullptr, "OUTP:AMPL #H1;AMPL?", "1", {}},
        {nullptr, "INP1:ATT #B101;ATT?", "5", {}},
        {nullptr, "INP1:ATT #Q17;ATT?", "15", {}},
        {nullptr, "INP1:ATT 4.6;ATT?", "5", {}}, // integers are rounded
        {nullptr, "OUTP:IMP 75OHM;IMP?", "+7.50000000E+001", {}},
        {nullptr, "INP1:IMP 1MOHM;IMP?", "+1.00000000E+006", {}}, // MOHM is mega
        {nullptr, "FREQ 1KV", nullptr, {-131}},
        {nullptr, "VOLT:OFFS 1HZ", nullptr, {-131}},
        {nullptr, "SOUR:SWE:TIME 1MDBM", nullptr, {-131}},
        {nullptr, "FREQ 1E400", nullptr, {-222}},
        {nullptr, "FREQ 'x'", nullptr, {-104}},
        {nullptr, "FREQ ABC", nullptr, {-224}},
        {nullptr, "FREQ -", nullptr, {-120}},
        {nullptr, "FREQ #X12", nullptr, {-120}},
    });
}

// The 13-letter word is one over the limit of 12 and gives -112 as a header but -144 as a
// parameter. In #15hello one digit gives the length 5, so the block is well formed and only its
// type is wrong (-104); #9 announces nine length digits that never come (-160). FSK takes two
// values, so one alone counts as missing (-109), while a second value for OUTP:STAT is one too
// many (-108).
TEST(ScpiSyntax, MalformedInputQueuesTheSyntaxErrorAndStopsTheMessage) {
    RunCases({
        {nullptr, "FREQ 1 2", nullptr, {-102}},
        {nullptr, "FREQ 1,", nullptr, {-102}},
        {nullptr, "FREQ,1", nullptr, {-102}},
        {nullptr, "FREQ", nullptr, {-109}},
        {nullptr, "FREQ:FSK 1000", nullptr, {-109}},
        {nullptr, "OUTP:STAT 1,2", nullptr, {-108}},
        {nullptr, ":", nullptr, {-102}},
        {nullptr, "FREQ:", nullptr, {-102}},
        {nullptr, "::FREQ 1", nullptr, {-102}},
        {nullptr, "FREQ\x7f 1", nullptr, {-102}},
        {nullptr, "@FREQ 1", nullptr, {-101}},
        {nullptr, "FREQ 1;\x80", nullptr, {-101}},
        {nullptr, "SOUR:FUNC:USER 'open", nullptr, {-151}},
        {nullptr, "SOUR:FUNC ABCDEFGHIJKLM", nullptr, {-144}},
        {nullptr, "ABCDEFGHIJKLM 1", nullptr, {-112}},
        {nullptr, "A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:P:Q", nullptr, {-113}},
        {nullptr, "SIM:ERR #15hello", nullptr, {-104}},
        {nullptr, "SIM:ERR #9", nullptr, {-160}},
        // A command error ends the message; the responses before it stay.
        {nullptr, "*OPC?;FOO;*IDN?", "1", {-113}},
        // An execution error does not.
        {nullptr, "FREQ 1E9;*OPC?", "1", {-222}},
        // Strings with both quote kinds and doubled quotes.
        {nullptr, "SIM:ERR -300,'it''s';:SIM:ERR -300,\"say \"\"hi\"\"\"", nullptr, {-300, -300}},
    });
}

// Blanks may stand before the header, around commas and before the semicolon. The answers come
// back in the fixed format whatever the spacing was.
TEST(ScpiSyntax, ExtraBlanksAroundParametersAreTolerated) {
    RunCases({
        {nullptr, "SOUR:FUNC  SQU;FUNC?", "SQU", {}},
        {nullptr, "  SOUR:FREQ:FSK   1000 ,  2500  ;FSK?", "+1.00000000E+003,+2.50000000E+003", {}},
        {nullptr, "SOUR:FREQ:MODE? ", "CW", {}},
        {nullptr,
         "SOUR:LIST:SEGM:SEL A;VOLT 0.000000,0.500000,-1.000000 ;VOLT?",
         "+0.00000000E+000,+5.00000000E-001,-1.00000000E+000",
         {}},
    });
}

TEST(ScpiSyntax, StringMessagesRoundTripThroughTheQueue) {
    Sim sim;
    // Both errors are queued before either is read, so the reads below also depend on the oldest
    // coming out first.
    sim("SIM:ERR -300,'it''s'");
    sim("SIM:ERR 7,\"say \"\"hi\"\"\"");
    // Entries are always quoted with double quotes here, so the apostrophe comes back single,
    // while the inner double quotes of the next entry are doubled again.
    EXPECT_EQ(sim.Query("SYST:ERR?"), "-300,\"it's\"");
    EXPECT_EQ(sim.Query("SYST:ERR?"), "7,\"say \"\"hi\"\"\"");
}

TEST(ScpiSyntax, AnOverlongMessageIsACommandErrorAndIsNotExecuted) {
    Sim sim;
    // The command itself is short and valid; the blanks after it bring the message to ten
    // characters over the limit.
    std::string message = "FREQ 2000;" + std::string(SimInstrument::kMaxMessageLength, ' ');
    EXPECT_FALSE(sim(message).has_value());
    EXPECT_EQ(sim.Errors(), std::vector<int>{-100});
    // 1000 is the start value, so the valid command at the front was not run either.
    EXPECT_EQ(sim.Query("FREQ?"), "+1.00000000E+003");
}

TEST(ScpiFormat, RealsHaveEightDecimalsAndAThreeDigitExponent) {
    // Negative zero must lose its sign. 999999999.9 is 9.999999999E8, which rounds up to 10 at
    // eight decimals, so the carry has to move into the exponent and give 1E9.
    const std::pair<double, const char*> cases[] = {
        {50.0, "+5.00000000E+001"},   {75.0, "+7.50000000E+001"},
        {9.9e37, "+9.90000000E+037"}, {0.0, "+0.00000000E+000"},
        {-0.0, "+0.00000000E+000"},   {-1.5e-7, "-1.50000000E-007"},
        {1e100, "+1.00000000E+100"},  {999999999.9, "+1.00000000E+009"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ScpiFormat::Real(value), text) << value;
}
