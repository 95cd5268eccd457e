// The status model (error queue, event-status register, status byte) and
// the simulator's own SIM commands.
#include <gtest/gtest.h>

#include "tests/sim/engine/SimTestFixture.h"

// Drives the instrument with messages that fail or change its state, then reads the outcome back
// through queries or directly from the instrument. An error is both queued and recorded as an
// event-status bit, and the enable masks decide which of those bits reach the status byte. Reading
// an error removes it and reading *ESR? clears that register, so the order of the checks matters.
// The SIM tests cover the injected faults, the state line and the message log.
TEST(ErrorQueue, OverflowReplacesTheNewestEntryOnce) {
    SimOptions small;
    small.errorQueueDepth = 3;
    Sim sim(small);
    sim("FOO1");
    sim("FREQ 1E9");
    sim("FOO2");
    // The queue is full after FOO2, so this error turns the third entry into -350; FOO4 is then
    // dropped and the count stays at 3.
    sim("FOO3");
    sim("FOO4");
    EXPECT_EQ(sim.Query("SYST:ERR:COUN?"), "3");
    EXPECT_EQ(sim.Query("SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(sim.Query("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(sim.Query("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(sim.Query("SYST:ERR?"), "0,\"No error\"");

    // The default depth is 30: forty failures leave 29 entries of -113 and the overflow mark at
    // index 29.
    Sim standard;
    for (int i = 0; i < 40; ++i)
        standard("FOO");
    std::vector<int> codes = standard.Errors();
    ASSERT_EQ(codes.size(), 30u);
    EXPECT_EQ(codes.back(), -350);
    EXPECT_EQ(codes[28], -113);
}

TEST(ErrorQueue, StandardMessagesAndTheReadAllQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"FOO", "-113,\"Undefined header\""},
        {"FREQ 1 2", "-102,\"Syntax error\""},
        {"*RST 1", "-108,\"Parameter not allowed\""},
        {"FREQ", "-109,\"Missing parameter\""},
        {"FREQ 1E9", "-222,\"Data out of range\""},
        {"OUTP:IMP 60", "-224,\"Illegal parameter value\""},
        {"INIT;:INIT", "-213,\"Init ignored\""},
        {"INIT;:FUNC SQU", "-221,\"Settings conflict\""},
        {"SIM:ERR -100", "-100,\"Command error\""},
        {"SIM:ERR -410", "-410,\"Query INTERRUPTED\""},
        {"SIM:ERR 1234,'Relay stuck'", "1234,\"Relay stuck\""},
    };
    for (const auto& [message, entry] : cases) {
        Sim sim;
        sim(message);
        EXPECT_EQ(sim.Query("SYST:ERR?"), entry) << message;
    }
    Sim sim;
    sim("FOO;");
    sim("FREQ 1E9");
    // The whole queue comes back in one response, oldest first, and is emptied by it.
    EXPECT_EQ(sim.Query("SYST:ERR:ALL?"), "-113,\"Undefined header\",-222,\"Data out of range\"");
    EXPECT_EQ(sim.Query("SYST:ERR:ALL?"), "0,\"No error\"");
}

TEST(StatusRegisters, ErrorClassesSetTheirEventStatusBits) {
    // The hundreds of the code choose the bit: -1xx sets 32, -2xx 16, -3xx 8 and -4xx 4, and
    // positive codes count with -3xx. The *IDN? row shows that a new instrument starts with no bit
    // set.
    const std::pair<const char*, const char*> cases[] = {
        {"FOO", "32"},         {"FREQ 1E9", "16"}, {"SIM:ERR -310", "8"}, {"SIM:ERR 5", "8"},
        {"SIM:ERR -420", "4"}, {"*OPC", "1"},      {"FOO;", "32"},        {"*IDN?", "0"},
    };
    for (const auto& [message, esr] : cases) {
        Sim sim;
        sim(message);
        EXPECT_EQ(sim.Query("*ESR?"), esr) << message;
        EXPECT_EQ(sim.Query("*ESR?"), "0") << "reading clears it";
    }
}

TEST(StatusRegisters, StatusByteSummarisesQueueEventsAndOperation) {
    Sim sim;
    EXPECT_EQ(sim.inst.StatusByte(), 0);
    sim("FOO");
    EXPECT_EQ(sim.inst.StatusByte(), 0x04); // error queue not empty
    sim("*ESE 32");
    // The enabled command error adds 0x20 to the 0x04 of the queue, which is the 36 that *STB?
    // answers.
    EXPECT_EQ(sim.inst.StatusByte(), 0x24);
    EXPECT_EQ(sim.Query("*STB?"), "36");
    sim("*SRE 32");
    EXPECT_EQ(sim.inst.StatusByte(), 0x64); // the summary follows the enable
    // The argument adds the message-available bit, 0x10.
    EXPECT_EQ(sim.inst.StatusByte(true), 0x74);
    EXPECT_EQ(sim.Query("*ESE?;*SRE?"), "32;32");
    sim("*CLS");
    EXPECT_EQ(sim.inst.StatusByte(), 0);
    EXPECT_EQ(sim.Query("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(sim.Query("*ESE?"), "32"); // *CLS keeps the enables

    sim("*SRE 16");
    EXPECT_EQ(sim.inst.StatusByte(true), 0x50); // message available asks for service
    // 256 is the operation bit that INIT raises, so enabling it lets the start show up as 0x80.
    sim("STAT:OPER:ENAB 256;:INIT");
    EXPECT_EQ(sim.inst.StatusByte() & 0x80, 0x80);
    EXPECT_EQ(sim.Query("STAT:OPER:ENAB?"), "256");
    sim("STAT:PRES");
    EXPECT_EQ(sim.Query("STAT:OPER:ENAB?"), "0");

    // The enable register is eight bits wide, so 255 is its largest value.
    sim("*ESE 256");
    EXPECT_EQ(sim.Errors(), std::vector<int>{-222});
    EXPECT_EQ(sim.Query("*OPC?;*TST?"), "1;0");
    // Errors() emptied the queue but not the event register, where -222 left 16; without this the
    // last check would read 20 instead of 4.
    sim("*CLS");
    sim.inst.QueueError(-420);
    EXPECT_EQ(sim.Query("SYST:ERR?"), "-420,\"Query UNTERMINATED\"");
    EXPECT_EQ(sim.Query("*ESR?"), "4");
}

TEST(SimulatorCommands, FaultsAreSetAndReadBack) {
    Sim sim;
    sim("SIM:DEL 250;HANG 1;DROP 5");
    EXPECT_EQ(sim.inst.Faults().replyDelayMs, 250);
    EXPECT_TRUE(sim.inst.Faults().hangQueries);
    EXPECT_EQ(sim.inst.Faults().dropAfterMessages, 5);
    // Queries still answer here with the hang fault on: Execute stores the faults without acting
    // on them.
    EXPECT_EQ(sim.Query("SIM:DEL?;HANG?;DROP?"), "250;1;5");
    sim("SIM:HANG OFF;:SIM:DROP -1;:SIM:DELAY 0");
    EXPECT_FALSE(sim.inst.Faults().hangQueries);
    EXPECT_EQ(sim.inst.Faults().dropAfterMessages, -1);
    EXPECT_EQ(sim.inst.Faults().replyDelayMs, 0);
    // -1 is accepted for DROP, as above, but not for DEL.
    sim("SIM:DEL -1");
    sim("SIM:DROP -2");
    sim("SIM:ERR 0");
    EXPECT_EQ(sim.Errors(), (std::vector<int>{-222, -222, -224}));
}

TEST(SimulatorCommands, StateIsOneLineOfKeyValuePairs) {
    Sim sim;
    sim("SOUR:FUNC SQU;:FREQ 2500;:VOLT:UNIT VPP;:OUTP:LOAD INF;:SOUR:LIST:SEGM:SEL A;VOLT 1");
    // The unknown header comes last so that the state has an error to show, which also gives
    // stb=4.
    sim("SOUR:LIST:SEGM:SEL B;:SOUR:LIST:SSEQ:SEL Q;SEQ A,B;:SIM:DEL 20;:SIM:COMP 0;:INIT;:FOO");
    std::string state = sim.inst.StateText();
    EXPECT_EQ(sim.Query("SIM:STATE?"), state);
    EXPECT_EQ(state.find('\n'), std::string::npos);
    for (const char* pair :
         {"running=1", "function=SQU", "frequency=2500", "unit=VPP", "load=INF", "segments=A,B",
          "sequences=Q", "companion=0", "delay=20", "errors=-113", "stb=4"}) {
        // The added semicolons make the match cover a whole pair, even the first or last, so
        // delay=20 cannot match delay=200.
        EXPECT_NE((";" + state + ";").find(std::string(";") + pair + ";"), std::string::npos)
            << pair << " in " << state;
    }
}

TEST(SimulatorCommands, LogKeepsTheClientsMessagesButNotTheSimulatorsOwn) {
    Sim sim;
    sim("SOUR:FUNC  SIN");
    sim("SIM:DEL 5");
    sim("*IDN?");
    sim("SIM:ERR -300,'x'");
    EXPECT_EQ(sim.inst.Log(), (std::vector<std::string>{"SOUR:FUNC  SIN", "*IDN?"}));
    EXPECT_EQ(sim.Query("SIM:LOG?"), "\"SOUR:FUNC  SIN\",\"*IDN?\"");
    sim("SIM:LOG:CLE");
    EXPECT_EQ(sim.Query("SIM:LOG?"), "");
    // Of 300 messages the newest 256 stay, so 0 to 43 are gone and the log begins with FREQ 44.
    // Each text is over 400 characters long and is cut to 256.
    for (int i = 0; i < 300; ++i)
        sim("FREQ " + std::to_string(i) + std::string(400, ' '));
    std::vector<std::string> log = sim.inst.Log();
    ASSERT_EQ(log.size(), 256u);
    EXPECT_EQ(log.front().substr(0, 8), "FREQ 44 ");
    EXPECT_EQ(log.back().size(), 256u);
}
