/*
 * Carries settings between an instrument and an InstrumentSetup, using emulated instruments in
 * place of hardware. SetAway moves a source off its defaults, ReadInstrumentSetup captures it, and
 * RestoreInstrumentSetup sends the result to a fresh target, which is then read to see what
 * arrived. The flag given to both functions says whether the companion's settings take part.
 */
#include "setups/SetupTransfer.h"

#include <gtest/gtest.h>

#include "instrument/EmulatedInstrument.h"

namespace {

// The emulation away from its power-on state.
void SetAway(CInstrument& in) {
    in.SetFunction(FunctionCode::Ramp, 1);
    in.SetVoltageUnit(VoltageUnit::VoltsRms, 1);
    in.SetVoltage(0.7, 1);
    in.SetVoltageOffset(-0.125, 1);
    in.SetOutputLoad(OutputLoad::Ohms75, 1);
    in.SetOutputImpedance(OutputImpedance::Ohms75, 1);
    in.SetOutputFilter(OutputFilter::Cutoff10MHz, 1);
    in.SetRampPolarity(Polarity::Inverted, 1);
    in.SetFrequencyMode(FrequencyMode::Sweep, 1);
    in.SetFrequencyRange(1, 1);
    in.SetReferenceSource(ReferenceSource::External, 1);
    in.SetReferenceExternalFrequency(5e6, 1);
    in.SetFrequency(4321.5, 1);
    in.SetFrequencyStart(100, SweepPairMode::StartStop, 1);
    in.SetFrequencyStop(9000, SweepPairMode::StartStop, 1);
    in.SetSweepTime(0.5, 1);
    in.SetSweepSpacing(SweepSpacing::Linear, 1);
    in.SetSweepDirection(SweepDirection::Down, 1);
    in.SetFskSource(FskSource::Ttlt5, 1);
    in.SetPhaseModulationUnits(PmUnits::Radians, 1);
    in.SetPhaseModulationDeviation(1.25, 1);
    in.SetPhaseModulationSource(PmSource::LocalBus, 1);
    in.SetPhaseModulationState(OnOff::On, 1);
    in.SetInput1Impedance(InputImpedance::Megohm1, 1);
    in.SetInput2Attenuation(20, 1);
    in.SetOutput2Impedance(Output2Impedance::Ohms0, 1);
    in.SetOutput2Attenuation(Attenuation::Db20, 1);
    in.SetOutput2State(OnOff::Off, 1);
    in.SetOutput4Impedance(OutputImpedance::Ohms75, 1);
    in.SetOutputState(OnOff::On, 1);
}

TEST(SetupTransfer, EmulationStateRoundTripsThroughTheFileText) {
    CEmulatedInstrument source;
    SetAway(source);
    const InstrumentSetup saved = ReadInstrumentSetup(source, true);
    // Guards the test itself: had SetAway left the state at power-on, the final comparison would
    // hold even if the restore sent nothing.
    EXPECT_NE(saved, ReadInstrumentSetup(*std::make_unique<CEmulatedInstrument>(), true));

    std::string text;
    std::string error;
    ASSERT_TRUE(SetupText(saved, text, error)) << error;
    const SetupReadResult read = ParseSetup(text);
    ASSERT_TRUE(read.ok) << read.error;

    CEmulatedInstrument target;
    const RestoreOutcome outcome = RestoreInstrumentSetup(target, read.setup, true);
    // Equal readings alone are not enough; the target must also have refused none of the settings.
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(ReadInstrumentSetup(target, true), saved) << text;
}

TEST(SetupTransfer, WithoutTheCompanionItsSettingsAreNeitherReadNorSent) {
    CEmulatedInstrument source;
    SetAway(source);
    const InstrumentSetup saved = ReadInstrumentSetup(source, false);
    EXPECT_FALSE(saved.input1Impedance);
    EXPECT_FALSE(saved.output2State);

    CEmulatedInstrument target;
    // The setup is read with the companion's settings and restored without them, so the values are
    // there and the restore has to leave them out.
    RestoreInstrumentSetup(target, ReadInstrumentSetup(source, true), false);
    // Starts from a value the check does not expect, so a getter that wrote nothing would fail the
    // test.
    InputImpedance input1 = InputImpedance::NoMatch;
    target.GetInput1Impedance(&input1);
    EXPECT_EQ(input1, InputImpedance::Ohms75) << "the power-on value stays";
}

TEST(SetupTransfer, CancelStopsBeforeTheNextSetting) {
    CEmulatedInstrument source;
    SetAway(source);
    const InstrumentSetup saved = ReadInstrumentSetup(source, true);
    CEmulatedInstrument target;
    int asked = 0;
    // Abort, output off and the function go; the restore stops there.
    const RestoreOutcome outcome =
        RestoreInstrumentSetup(target, saved, true, [&] { return ++asked > 3; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(asked, 4) << "asked once more, then never again";
    FunctionCode function = FunctionCode::NoMatch;
    target.GetFunction(&function);
    EXPECT_EQ(function, FunctionCode::Ramp);
    // Starts at 1.0 so that the expected 0.0 must come from the target. The saved setup holds
    // -0.125, which would show here if the restore had gone on.
    double offset = 1.0;
    target.GetVoltageOffset(&offset);
    EXPECT_EQ(offset, 0.0) << "nothing after the cancel was sent";
}

} // namespace
