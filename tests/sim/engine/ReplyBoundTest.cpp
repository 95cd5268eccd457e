// The engine's bounds on what one message may ask for: the message bound
// that --max-message sets, the bound of a message's whole response, and the
// delay for one header.
#include "SimTestFixture.h"

#include <string>

namespace {

// A log of 256 entries of 256 characters: each SIM:LOG? then answers about
// 66 KB.
void FillLog(Sim& sim) {
    for (int i = 0; i < 256; ++i)
        sim("*CLS;" + std::string(251, 'x'));
    sim.Errors();
}

std::string Repeated(const std::string& unit, int times) {
    std::string message;
    for (int i = 0; i < times; ++i)
        message += (i ? ";" : "") + unit;
    return message;
}

TEST(ReplyBound, AMessageOfManyLongQueriesStopsAtTheBoundWithOutOfMemory) {
    // Answers of about 66 KB each, a fifth below and a fifth above the bound,
    // for the default message bound and a doubled one.
    struct Case {
        size_t maxMessage;
        double share; // of the reply bound that the answers ask for
        bool overBound;
    };
    const Case cases[] = {
        {SimInstrument::kMaxMessageLength, 0.8, false},
        {SimInstrument::kMaxMessageLength, 1.2, true},
        {2 * SimInstrument::kMaxMessageLength, 0.8, false},
        {2 * SimInstrument::kMaxMessageLength, 1.2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxMessage) + " / " + std::to_string(c.share));
        SimOptions options;
        options.maxMessage = c.maxMessage;
        Sim sim(options);
        FillLog(sim);
        const std::string one = sim.Query("SIM:LOG?");
        const int queries = static_cast<int>(
            c.share * static_cast<double>(SimInstrument::ReplyLimit(c.maxMessage)) /
            static_cast<double>(one.size() + 1));
        // The message goes on after the answers: FREQ 5 is not reached past the bound.
        std::string reply = sim.Query(Repeated(":SIM:LOG?", queries) + ";:FREQ 5");
        EXPECT_LE(reply.size(), SimInstrument::ReplyLimit(c.maxMessage));
        EXPECT_EQ(sim.Errors(), c.overBound ? std::vector<int>{-225} : std::vector<int>{});
        EXPECT_EQ(sim.Real("FREQ?"), c.overBound ? 1000.0 : 5.0);
        // Whole answers only, each as it is alone.
        size_t answers = (reply.size() + 1) / (one.size() + 1);
        EXPECT_EQ(reply, Repeated(one, static_cast<int>(answers)));
        EXPECT_EQ(answers < static_cast<size_t>(queries), c.overBound);
    }
}

TEST(ReplyBound, TheMessageBoundIsTheOptionsAndCarriesAFullSegment) {
    // 262144 points of "-0.123456789," are 3.4 MB: taken whole under the
    // default bound, refused under a smaller one.
    std::string points = "-0.123456789";
    for (int i = 1; i < 262144; ++i)
        points += ",-0.123456789";
    std::string upload = "SOUR:LIST:SEGM:SEL BIG;VOLT " + points;
    ASSERT_GT(upload.size(), 3400000u);
    for (size_t maxMessage : {SimInstrument::kMaxMessageLength, size_t{2000000}}) {
        SCOPED_TRACE(maxMessage);
        SimOptions options;
        options.maxMessage = maxMessage;
        Sim sim(options);
        sim(upload);
        bool fits = upload.size() <= maxMessage;
        EXPECT_EQ(sim.Errors(), fits ? std::vector<int>{} : std::vector<int>{-100});
        EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:CAT?"), fits ? "BIG" : "");
        if (fits) {
            EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:SEL BIG;VOLT:POIN?"), "262144");
            EXPECT_EQ(sim.Query("SOUR:LIST:SEGM:SEL BIG;FREE?"), "0,262144");
            // The largest read-back fits the reply bound.
            const std::string back = sim.Query("SOUR:LIST:SEGM:SEL BIG;VOLT?");
            EXPECT_EQ(back.size(), 262144u * 17 - 1);
            EXPECT_EQ(sim.Errors(), std::vector<int>{});
        }
    }
}

TEST(HeaderDelay, OnlyMessagesWithThatHeaderWaitAndTheLongestWins) {
    SimOptions options;
    options.headerDelays = {{"SOUR:FREQ:STAR?", 2000}, {"*IDN?", 300}, {"OUTP", 50}};
    SimInstrument inst(options);
    struct Case {
        const char* message;
        int delayMs;
    };
    const Case cases[] = {
        {"SOUR:FREQ:STAR?", 2000},
        {"FREQ:STAR?", 2000},               // optional nodes left out
        {":sour1:frequency1:start?", 2000}, // long forms, suffixes, lower case
        {"FREQ:STAR 100", 0},               // the command of the same header
        {"FREQ:STOP?", 0},
        {"*IDN?", 300},
        {"*IDN?;:FREQ:STAR?", 2000},
        {"FREQ:STAR 1;STAR?", 2000}, // reached through the compound level
        {"OUTP 1", 50},              // a command: no response, still the delay
        {"OUTP?", 0},
    };
    auto delay = [&inst](std::string_view message) {
        return inst.Execute(message, [](std::string&) {}).delayMs;
    };
    for (const Case& c : cases)
        EXPECT_EQ(delay(c.message), c.delayMs) << c.message;
    EXPECT_TRUE(inst.Faults().headerDelays);

    // The same at run time, with the simulator's own command.
    inst.Execute("SIM:DEL:HEAD \"FREQ:STOP?\",700;HEAD \"*IDN?\",0");
    EXPECT_EQ(delay("FREQ:STOP?"), 700);
    EXPECT_EQ(delay("*IDN?"), 0);
    inst.Execute("SIM:DEL:HEAD 'FREQ:BOGUS?',5");
    inst.Execute("SIM:DEL:HEAD 'FREQ?'");
    EXPECT_EQ(inst.Execute("SYST:ERR?;:SYST:ERR?"), "-224,\"Illegal parameter value\";"
                                                    "-109,\"Missing parameter\"");
    inst.Execute("SIM:DEL:HEAD 'FREQ:STOP?',0;HEAD 'FREQ:STAR?',0;HEAD 'OUTP',0");
    EXPECT_FALSE(inst.Faults().headerDelays);
}

TEST(HeaderDelay, OnlyHeadersTheInstrumentKnowsAreTaken) {
    const std::pair<const char*, bool> cases[] = {
        {"SOUR:FREQ:STAR?", true},
        {"FREQ?", true},
        {"*IDN?", true},
        {"OUTP2:IMP", true},
        {"SOUR:FREQ:BOGUS?", false},
        {"*XYZ?", false},
        {"FREQ 5", false},
        {"FREQ?;VOLT?", false},
        {"", false},
        {"SIM:LOG?", true},
    };
    for (const auto& [header, known] : cases)
        EXPECT_EQ(SimInstrument::KnownHeader(header), known) << header;
}

} // namespace
