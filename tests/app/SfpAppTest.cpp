#include "app/SfpApp.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "instrument/EmulatedInstrument.h"
#include "instrument/ReportInstrumentError.h"
#include "lists/ListFiles.h"
#include "support/RecordingOperator.h"

namespace {

// Records its own destruction in a shared log.
class LoggingPanel : public CPanel {
public:
    LoggingPanel(std::string title, std::vector<std::string>& log)
        : CPanel(std::move(title)), log(log) {}
    ~LoggingPanel() override { log.push_back(title); }

private:
    std::vector<std::string>& log;
};

class LoggingInstrument : public CInstrument {
public:
    explicit LoggingInstrument(std::vector<std::string>& log) : log(log) {}
    ~LoggingInstrument() override { log.push_back("instrument"); }

private:
    std::vector<std::string>& log;
};

} // namespace

TEST(SfpApp, UseEmulationInstallsTheEmulatedInstrumentWithAGreyLamp) {
    RecordingOperator op;
    SfpApp app;
    EXPECT_EQ(app.instrument, nullptr);
    EXPECT_EQ(app.resourceName, "?");
    app.vxiSlot = 12;
    op.BeginWaitCursor();
    app.UseEmulation();

    EXPECT_EQ(app.activeColour, 0x404040u);
    ASSERT_NE(dynamic_cast<CEmulatedInstrument*>(app.instrument.get()), nullptr);
    EXPECT_EQ(app.GetVxiSlot(), -1); // no slot number in emulation
    EXPECT_EQ(op.waitDepth, 0);      // the wait cursor ends
    int16_t function = -1;
    app.instrument->GetFunction(&function);
    EXPECT_EQ(function, 1); // SIN: the Modulation panel is the one enabled

    // A live instrument reports the slot of its resource.
    app.instrument->live = 1;
    EXPECT_EQ(app.GetVxiSlot(), 12);
}

TEST(SfpApp, ErrorReportInEmulationShowsNothing) {
    RecordingOperator op;
    SfpApp app;
    ReportInstrumentError(kStatusInstrumentReportsError); // before any instrument exists
    app.UseEmulation();
    for (const int32_t status : {-1073807343, -1, 0, 1, kStatusInstrumentReportsError})
        ReportInstrumentError(status); // the application's instrument
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.beeps, 0);
    EXPECT_TRUE(op.timerRunning);
}

TEST(SfpApp, DeleteInstrumentAndPanelsDeletesPanelsThenTheInstrument) {
    std::vector<std::string> log;
    SfpApp app;
    app.instrument = std::make_unique<LoggingInstrument>(log);
    app.panels.push_back(std::make_unique<LoggingPanel>("Main Panel", log));
    app.panels.push_back(std::make_unique<LoggingPanel>("Status Panel", log));
    app.currentPanel = app.panels.back().get();

    app.DeleteInstrumentAndPanels();
    EXPECT_EQ(log, (std::vector<std::string>{"Main Panel", "Status Panel", "instrument"}));
    EXPECT_TRUE(app.panels.empty());
    EXPECT_EQ(app.instrument, nullptr);
    EXPECT_EQ(app.currentPanel, nullptr);

    app.DeleteInstrumentAndPanels(); // nothing left: nothing happens
    EXPECT_EQ(log.size(), 3u);
}

TEST(SfpApp, InstanceIsTheNewestLivingApplication) {
    SfpApp outer;
    EXPECT_EQ(&SfpApp::Instance(), &outer);
    {
        SfpApp inner;
        EXPECT_EQ(&SfpApp::Instance(), &inner);
    }
    EXPECT_EQ(&SfpApp::Instance(), &outer);
}

// Loading a file that holds more than a list can take fills the list to its
// 100th entry and touches nothing else in the record.
TEST(SfpApp, FillingAListToItsLastEntryChangesNoOtherField) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvx-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string points, sequence;
    for (int i = 1; i <= 120; ++i) {
        points += (i > 1 ? "," : "") + std::to_string(i);
        sequence += (i > 1 ? "," : "") + std::to_string(i) + ",N" + std::to_string(i);
    }
    const std::string pointPath = (folder / "points.txt").string();
    const std::string sequencePath = (folder / "sequence.txt").string();
    std::ofstream(pointPath) << points;
    std::ofstream(sequencePath) << sequence;

    SfpApp app;
    InstrumentSettings& s = app.settings;
    // Distinct values in every field, so any stray write shows.
    s.functionCode = 5;
    s.pmDeviation = 1.5;
    s.pmUnits = 1;
    s.fixedFrequency = 1e3;
    s.frequencyMode = 3;
    s.referenceSource = 2;
    s.voltageUnit = 4;
    s.outputState = 1;
    s.outputImpedance = 1;
    s.pmState = 1;
    s.pmSource = 3;
    s.restartPending = 1;
    s.outputFilter = 2;
    s.fskSource = 8;
    s.sweepPairMode = 5;
    s.fskFrequency1 = 11;
    s.fskFrequency2 = 22;
    s.amplitude = 0.75;
    s.segmentVoltages.fill(-1);
    s.frequencyListPoints.fill(-2);
    s.sequenceRepeats.fill(-3);
    s.sequenceSegments.fill("old");
    s.segmentLength = 4;
    s.segmentCurrent = 2;
    s.segmentName = "SEG";
    s.sequenceLength = 3;
    s.sequenceCurrent = 1;
    s.sequenceName = "SEQ";
    s.frequencyListLength = 6;
    s.frequencyListCurrent = 5;
    s.companionPresent = 1;

    InstrumentSettings expected = s;
    for (int i = 0; i < kListCapacity; ++i) {
        expected.segmentVoltages[i] = i + 1;
        expected.frequencyListPoints[i] = i + 1;
        expected.sequenceRepeats[i] = static_cast<int16_t>(i + 1);
        expected.sequenceSegments[i] = "N" + std::to_string(i + 1);
    }
    expected.segmentLength = expected.sequenceLength = expected.frequencyListLength = 100;

    const PointFileContents read = ReadPointFile(pointPath);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.moreThanCapacity);
    read.ApplyTo(s.segmentVoltages, s.segmentLength);
    read.ApplyTo(s.frequencyListPoints, s.frequencyListLength);
    const SequenceFileContents readSequence = ReadSequenceFile(sequencePath);
    ASSERT_TRUE(readSequence.ok);
    EXPECT_TRUE(readSequence.moreThanCapacity);
    readSequence.ApplyTo(s.sequenceRepeats, s.sequenceSegments, s.sequenceLength);

    EXPECT_TRUE(s == expected);
    EXPECT_EQ(s.segmentLength, 100);
    EXPECT_EQ(s.sequenceSegments[99], "N100");
    std::filesystem::remove_all(folder);
}
