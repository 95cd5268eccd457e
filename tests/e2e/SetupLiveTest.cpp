// A setup saved from the simulator and restored onto it after a reset, over
// both LAN transports, through the real driver and VISA libraries: the
// simulator's whole state and its lists come back as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/LiveRig.h"
#include "setups/SetupFile.h"
#include "setups/SetupTransfer.h"
#include "support/BlockingWaiter.h"
#include "support/TestLocale.h"

namespace {

// Everything the simulator reports of itself: SIM:STATE? and the lists.
std::map<std::string, std::string> WholeState(LiveRig& rig) {
    // This snapshot comes before the list queries below, so its "errors" entry tells of what the
    // caller did, not of errors these queries might cause.
    std::map<std::string, std::string> state = rig.State();
    for (const char* query : {"SOUR:LIST:SEGM:CAT?", "SOUR:LIST:SSEQ:CAT?", "SOUR:LIST2:FREQ?"})
        state[query] = rig.Query(query);
    // The catalogs give names only. Contents can be read just for the selected list, so this
    // function changes the selection as it reads. A select has no reply of its own; the appended
    // *OPC? supplies the one Query waits for.
    for (const char* segment : {"WAVA", "WAVB"}) {
        rig.Query(std::string("SOUR:LIST:SEGM:SEL ") + segment + ";*OPC?");
        state[std::string(segment) + " points"] = rig.Query("SOUR:LIST:SEGM:VOLT?");
    }
    rig.Query("SOUR:LIST:SSEQ:SEL SEQA;*OPC?");
    state["SEQA segments"] = rig.Query("SOUR:LIST:SSEQ:SEQ?");
    state["SEQA dwell"] = rig.Query("SOUR:LIST:SSEQ:DWEL:COUN?");
    return state;
}

// Carries only the transport; each test builds its own rig, so no simulator state passes from one
// test to the next.
class SetupLive : public ::testing::TestWithParam<Transport> {};

TEST_P(SetupLive, SavedSetupRestoresTheWholeStateAfterAReset) {
    // With a decimal comma, 0.5 printed by the locale would become "0,5" and read as two values in
    // a comma-separated list.
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    BlockingWaiter waiter;
    LiveRig rig(GetParam());
    ASSERT_TRUE(rig.Start()) << rig.Error();
    // Declared after the rig, so it is destroyed first and the session closes while the simulator
    // still runs.
    auto live = rig.Open(waiter);
    ASSERT_TRUE(live) << rig.Error();

    // Away from the power-on state, lists included.
    try {
        CInstrument& in = *live;
        // Select, length, values: the later calls name no segment and act on the selected one. The
        // length matches the values sent, four here and two for WAVB.
        in.SelectSegment("WAVA", 1);
        in.DefineSegmentLength(4, 1);
        in.SetSegmentVoltages("0,0.5,1,-0.25", 1);
        in.SelectSegment("WAVB", 1);
        in.DefineSegmentLength(2, 1);
        in.SetSegmentVoltages("0.125,-1", 1);
        // The sequence follows the segments it names. Dwell counts pair with segments by position:
        // WAVA 3, WAVB 7.
        in.SelectSequence("SEQA", 1);
        in.DefineSequenceLength(2, 1);
        in.SetSequenceSegments("WAVA,WAVB", 1);
        in.SetSequenceDwellCounts("3,7", 1);
        in.SetUserFunction("SEQA", 1);
        in.SetFunction(FunctionCode::Square, 1);
        in.SetOutputLoad(OutputLoad::Infinite, 1);
        // The unit precedes the amplitude, so 1.5 is taken as peak to peak.
        in.SetVoltageUnit(VoltageUnit::VoltsPeakToPeak, 1);
        in.SetVoltage(1.5, 1);
        in.SetVoltageOffset(0.25, 1);
        in.SetRampPolarity(Polarity::Inverted, 1);
        in.SetOutputFilter(OutputFilter::Cutoff250kHz, 1);
        in.SetFrequencyMode(FrequencyMode::Sweep, 1);
        in.SetFrequencyStart(1500, SweepPairMode::StartStop, 1);
        in.SetFrequencyStop(25000, SweepPairMode::StartStop, 1);
        in.SetSweepTime(2.5, 1);
        in.SetSweepSpacing(SweepSpacing::Linear, 1);
        in.SetSweepDirection(SweepDirection::Down, 1);
        in.SetFskSource(FskSource::Ttlt3, 1);
        in.SetFskFrequencies(1200, 3400, 1);
        in.SetFrequencyListPoints("1000,2000,3500.5", 1);
        in.SetPhaseModulationUnits(PmUnits::Radians, 1);
        in.SetPhaseModulationDeviation(0.75, 1);
        in.SetPhaseModulationSource(PmSource::VxiBus, 1);
        in.SetPhaseModulationState(OnOff::On, 1);
        in.SetInput1Impedance(InputImpedance::Megohm1, 1);
        in.SetOutput2Attenuation(Attenuation::Db20, 1);
        in.SetOutput3Impedance(OutputImpedance::Ohms75, 1);
        in.SetOutputState(OnOff::On, 1);
        // Started last, once everything is set; the saved text must then say running = ON.
        in.Initiate();
    } catch (const InstrumentError&) {
        FAIL() << "setting up raised, status 0x" << std::hex
               << static_cast<uint32_t>(live->GetLastStatus());
    }
    const std::map<std::string, std::string> before = WholeState(rig);
    ASSERT_EQ(before.at("errors"), "");

    InstrumentSetup saved;
    try {
        saved = ReadInstrumentSetup(*live, true);
    } catch (const InstrumentError&) {
        FAIL() << "saving raised, status 0x" << std::hex
               << static_cast<uint32_t>(live->GetLastStatus());
    }
    // The user function comes from the settings record, as the frame adds it.
    saved.userFunction = "SEQA";
    std::string text;
    std::string error;
    ASSERT_TRUE(SetupText(saved, text, error)) << error;
    // The newlines on both sides make this match a whole line, not part of a longer key or value.
    EXPECT_NE(text.find("\nrunning = ON\n"), std::string::npos) << text;
    // The restore below uses this parsed copy rather than the saved record, so a value lost in the
    // text shows up as a difference.
    const SetupReadResult read = ParseSetup(text);
    ASSERT_TRUE(read.ok) << read.error << "\n" << text;

    rig.Query("*RST;*OPC?");
    // SEQA refers to WAVA and WAVB, so sequences are deleted before segments.
    rig.Query("SOUR:LIST:SSEQ:DEL:ALL;*OPC?");
    rig.Query("SOUR:LIST:SEGM:DEL:ALL;*OPC?");
    // Without this check, a restore that did nothing could pass.
    ASSERT_NE(WholeState(rig), before);

    const RestoreOutcome outcome = RestoreInstrumentSetup(*live, read.setup, true);
    EXPECT_FALSE(outcome.cancelled);
    // Each refusal is a non-fatal failure, so the comparison below still runs and shows its
    // effect.
    for (const RefusedSetting& refused : outcome.refused)
        ADD_FAILURE() << refused.key << ": " << refused.message;
    const std::map<std::string, std::string> after = WholeState(rig);
    // Goes through the earlier keys only; one that has vanished is reported as "<missing>" instead
    // of throwing from at().
    for (const auto& [key, value] : before)
        EXPECT_EQ(after.count(key) ? after.at(key) : "<missing>", value) << key << "\n" << text;
}

TEST_P(SetupLive, ARefusedSettingIsReportedOnceAndTheRestApplied) {
    BlockingWaiter waiter;
    LiveRig rig(GetParam());
    ASSERT_TRUE(rig.Start()) << rig.Error();
    auto live = rig.Open(waiter);
    ASSERT_TRUE(live) << rig.Error();

    // Five fields are given: the frequency is to be refused, and the other four are read back at
    // the end.
    InstrumentSetup setup;
    setup.functionCode = FunctionCode::Triangle;
    setup.frequencyMode = FrequencyMode::Fixed;
    setup.frequency = 1e12; // beyond any function's limit
    setup.voltageOffset = 0.5;
    setup.rampPolarity = Polarity::Inverted;
    const RestoreOutcome outcome = RestoreInstrumentSetup(*live, setup, true);
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].key, "frequency");
    EXPECT_FALSE(outcome.refused[0].message.empty());
    EXPECT_EQ(outcome.refused[0].message.find("status 0x"), std::string::npos)
        << outcome.refused[0].message;

    // Taken before the read-back, whose own queries could otherwise add errors.
    auto state = rig.State();
    EXPECT_EQ(state["errors"], "") << "the refusal's error was read from the queue";
    InstrumentSetup back = ReadInstrumentSetup(*live, false);
    EXPECT_EQ(back.functionCode, FunctionCode::Triangle);
    EXPECT_EQ(back.frequencyMode, FrequencyMode::Fixed);
    // 0.5 is exact in binary, so plain equality holds after the trip through text.
    EXPECT_EQ(back.voltageOffset, 0.5);
    EXPECT_EQ(back.rampPolarity, Polarity::Inverted);
}

// Both tests run on both transports, four runs in all; the names must be unique and valid in a
// test name.
INSTANTIATE_TEST_SUITE_P(Live, SetupLive, ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) { return TransportName(info.param); });

} // namespace
