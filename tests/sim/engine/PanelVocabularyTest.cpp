// The commands and queries of the Frequency, Modulation, companion, Status
// and list panels, in the texts those panels send (trailing blanks
// included): one row each, with the reply the panel maps.
#include "SimTestFixture.h"

#include <cstdio>

namespace {

// Drives the simulator with a table of panel messages, then fills its segment catalog to the limit
// and reads it back. In the table a row may first send set-up commands, then sends the message
// under test, whose reply and error numbers are compared as exact text and exact lists. The
// catalog test works on one instrument throughout, so there the order of sending, error check and
// query matters.
TEST(PanelVocabulary, LimitsCouplingsAndReplyForms) {
    // Each row holds set-up commands or nullptr, the message, the reply or nullptr where none is
    // expected, and the error numbers it leaves. Couplings follow center plus or minus half the
    // span: center 2000 with span 500 gives 1750 and 2250. Span is stop minus start and keeps its
    // sign, so 3000 to 1000 reads -2000 and the span minimum is negative. A phase deviation of 90
    // degrees reads as pi/2, 1.57079633, once the unit is RAD.
    const std::vector<MessageCase> cases = {
        // Sweep limits as the Frequency panel asks them (sine: 40 MHz / 4).
        {nullptr, "SOUR:FREQ:STAR? MAX", "+1.00000000E+007", {}},
        {nullptr, "SOUR:FREQ:STAR? MIN", "+0.00000000E+000", {}},
        {nullptr, "SOUR:FREQ:STOP? MAX", "+1.00000000E+007", {}},
        {nullptr, "SOUR:FREQ:STOP? MIN", "+0.00000000E+000", {}},
        {nullptr, "SOUR:FREQ:CENT? MAX", "+1.00000000E+007", {}},
        {nullptr, "SOUR:FREQ:CENT? MIN", "+0.00000000E+000", {}},
        {nullptr, "SOUR:FREQ:SPAN? MAX", "+1.00000000E+007", {}},
        {nullptr, "SOUR:FREQ:SPAN? MIN", "-1.00000000E+007", {}},
        {"SOUR:FUNC TRI", "SOUR:FREQ:STOP? MAX", "+2.50000000E+004", {}}, // low range: /1600
        {nullptr, "SOUR:SWE:TIME? MIN", "+1.00000000E-003", {}},
        {nullptr, "SOUR:SWE:TIME? MAX", "+1.00000000E+006", {}},
        {nullptr, "FREQ? MIN", "+0.00000000E+000", {}},
        {nullptr, "FREQ? MAX", "+1.00000000E+007", {}},
        // The instrument couples start/stop with center/span.
        {"SOUR:FREQ:STAR 1500;:SOUR:FREQ:STOP 3000",
         "SOUR:FREQ:CENT?;:SOUR:FREQ:SPAN?",
         "+2.25000000E+003;+1.50000000E+003",
         {}},
        {"SOUR:FREQ:CENT 2000;:SOUR:FREQ:SPAN 500",
         "SOUR:FREQ:STAR?;:SOUR:FREQ:STOP?",
         "+1.75000000E+003;+2.25000000E+003",
         {}},
        {"SOUR:FREQ:STAR 3000;:SOUR:FREQ:STOP 1000", "SOUR:FREQ:SPAN?", "-2.00000000E+003", {}},
        {nullptr, "SOUR:FREQ:STOP 2E7", nullptr, {-222}},
        {nullptr, "SOUR:SWE:TIME 0.0001", nullptr, {-222}},
        // Sweep settings, FSK, reference.
        {"SOUR:SWE:SPAC LIN", "SOUR:SWE:SPAC?", "LIN", {}},
        {"SOUR:SWE:DIR DOWN", "SOUR:SWE:DIR? ", "DOWN", {}},
        {"SOUR:FREQ:RANG 1", "SOUR:FREQ:RANG? ", "1", {}},
        {"SOUR:FREQ:FSK 1234567.891,2e6",
         "SOUR:FREQ:FSK? ",
         "+1.23456789E+006,+2.00000000E+006",
         {}},
        {nullptr, "SOUR:FREQ:FSK 1000", nullptr, {-109}},
        {"SOUR:FREQ:FSK:SOUR TTLT3", "FREQ:FSK:SOUR? ", "TTLT3", {}},
        {nullptr, "FREQ:FSK:SOUR? ", "TTLT0", {}},
        {nullptr, "SOUR:ROSC:SOUR?", "INT", {}},
        {"SOUR:ROSC:FREQ:EXT 5e6", "SOUR:ROSC:FREQ:EXT?", "+5.00000000E+006", {}},
        {nullptr, "SOUR:ROSC:FREQ:EXT 0.5", nullptr, {-222}},
        // Phase modulation: the deviation reads in the current unit.
        {nullptr, "SOUR:PM:STAT?", "0", {}},
        {nullptr, "SOUR:PM:SOUR?", "INT", {}},
        {"SOUR:PM:DEV 90;:SOUR:PM:UNIT RAD", "SOUR:PM:DEV? ", "+1.57079633E+000", {}},
        {nullptr, "SOUR:PM:DEV 181", nullptr, {-222}},
        // The companion: impedances, attenuations, offset, state.
        {nullptr, "INP1:IMP?", "+7.50000000E+001", {}},
        {nullptr, "INP2:IMP?", "+7.50000000E+001", {}},
        {nullptr, "OUTP2:IMP?", "+5.00000000E+001", {}},
        {nullptr, "OUTP3:IMP?", "+5.00000000E+001", {}},
        {nullptr, "OUTP4:IMP?", "+5.00000000E+001", {}},
        {nullptr, "OUTP3:IMP 0", nullptr, {-224}},
        {nullptr, "INP1:IMP 600", nullptr, {-224}},
        {"OUTP2:ATT 20", "OUTP2:ATT? ", "20", {}},
        {"INP2:ATT 12", "INP2:ATT?", "12", {}},
        {nullptr, "INP1:ATT 32", nullptr, {-222}},
        {"SOUR2:VOLT:LEV:IMM:OFFS 9.5", "SOUR2:VOLT:LEV:IMM:OFFS?", "+9.50000000E+000", {}},
        {nullptr, "SOUR2:VOLT:LEV:IMM:OFFS 10.5", nullptr, {-222}},
        {nullptr, "OUTP2:STAT:ACT?", "1", {}},
        // Status: the byte shows a queued error (4); operation complete.
        {nullptr, "*STB?", "0", {}},
        {nullptr, "SOUR:FREQ 1E9;*STB?", "4", {-222}},
        {nullptr, "*OPC?", "1", {}},
        // Lists as the list panels send them.
        {"SOUR:LIST:SEGM:SEL A1;DEF 4;VOLT 0.000000,1.000000,-1.000000,0.500000",
         "SOUR:LIST:SEGM:VOLT:POIN?",
         "4",
         {}},
        {"SOUR:LIST:SEGM:SEL A1;VOLT 1;:SOUR:LIST:SEGM:SEL B2;VOLT 1",
         "SOUR:LIST:SEGM:CAT? ",
         "A1,B2",
         {}},
        {"SOUR:LIST:SEGM:SEL A1;VOLT 1;:SOUR:LIST:SEGM:DEL:SEL ", "SOUR:LIST:SEGM:CAT? ", "", {}},
        {"SOUR:LIST:SEGM:SEL A1;VOLT 1;:SOUR:LIST:SSEQ:SEL S1;DEF 2;:SOUR:LIST:SSEQ:SEQ A1,A1;"
         ":SOUR:LIST:SSEQ:DWEL:COUN 1,2",
         "SOUR:LIST:SSEQ:CAT?;:SOUR:LIST:SSEQ:SEQ?;DWEL:COUN?",
         "S1;A1,A1;1,2",
         {}},
        {nullptr, "SOUR:LIST:SSEQ:SEL S1;:SOUR:LIST:SSEQ:SEQ NOSEG", nullptr, {-224}},
        {"SOUR:LIST2:FREQ 100.000000,250.500000,10.000000",
         "SOUR:LIST2:FREQ?",
         "+1.00000000E+002,+2.50500000E+002,+1.00000000E+001",
         {}},
        {"SOUR:LIST2:FREQ 100.000000", "SOUR:LIST2:FREQ:POIN?", "1", {}},
    };
    // Rows must not inherit settings from earlier ones: one sets the FSK source to TTLT3, and the
    // next, without set-up, expects TTLT0.
    RunCases(cases);
}

// Builds the expected catalog text alongside the uploads, so the reply is compared with every name
// stored, then tries one name beyond the 256.
TEST(PanelVocabulary, AFullCatalogComesWholeWithEveryName) {
    // 256 names of 12 characters: 3327 characters, over a 1024-character buffer.
    Sim sim;
    std::string expected;
    for (int i = 0; i < 256; ++i) {
        // Seven letters, five digits and the terminator take 13 of the 16 bytes.
        char name[16];
        // Zero padding keeps every name at 12 characters, which gives 256 x 12 plus 255 commas,
        // 3327 in all.
        std::snprintf(name, sizeof name, "SEGMENT%05d", i);
        // After the semicolon VOLT stays at the SEGM level, so the point goes into the segment
        // just selected.
        sim(std::string("SOUR:LIST:SEGM:SEL ") + name + ";VOLT 0.5");
        // The std::string conversion is needed because two character pointers cannot be added.
        expected += (i ? "," : "") + std::string(name);
    }
    // Checked before the catalog query, so a refused upload shows here and not just as a missing
    // name.
    EXPECT_EQ(sim.Errors(), std::vector<int>{});
    // A reply cut at 1024 characters would break off inside the 79th name and fail this
    // comparison.
    EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT? "), expected);
    // The name must be new, so that it asks for a 257th entry.
    sim("SOUR:LIST:SEGM:SEL ONEMORE;VOLT 0.5");
    // The whole message leaves exactly one error, though it holds two commands.
    EXPECT_EQ(sim.Errors(), std::vector<int>{-225});
}

} // namespace
