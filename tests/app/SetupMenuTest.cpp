// File > Save Setup and Open Setup in the frame, on the emulation.
#include <gtest/gtest.h>

#include "instrument/EmulatedInstrument.h"
#include "support/FrameFixture.h"
#include "support/TestFileDir.h"

namespace {

class SetupMenu : public FrameFixture {
protected:
    SetupMenu() {
        auto owned = std::make_unique<CEmulatedInstrument>();
        emulation = owned.get();
        app.instrument = std::move(owned);
    }
    void Trigger(const char* item) { Item(frame->FileMenu(), item)->trigger(); }
    double Offset() {
        double value = -99.0;
        emulation->GetVoltageOffset(&value);
        return value;
    }

    CEmulatedInstrument* emulation = nullptr; // owned by app
    TestFileDir dir{"kvx-setup-menu"};
};

TEST_F(SetupMenu, SavedSetupOpensBackIntoTheEmulationAndTheEditors) {
    Start();
    emulation->SetFunction(FunctionCode::Ramp, 1);
    emulation->SetVoltageOffset(0.375, 1);
    app.settings.segmentName = "EDIT1";
    app.settings.segmentList.length = 2;
    app.settings.segmentList.values[0] = 0.5;
    app.settings.segmentList.values[1] = -0.5;
    const std::string path = dir.PathOf("bench.setup");
    op.saveAnswers.push_back(path);
    Trigger("&Save Setup...");
    EXPECT_TRUE(op.messages.empty()) << op.messages.front();
    const std::string text = TestFileDir::Contents(path);
    EXPECT_NE(text.find("\nfunctionCode = RAMP\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsegmentEditor.points = 0.5, -0.5 V\n"), std::string::npos) << text;

    emulation->SetFunction(FunctionCode::Sine, 1);
    emulation->SetVoltageOffset(0.0, 1);
    app.settings.segmentName = "OTHER";
    app.settings.segmentList.length = 0;
    op.openAnswers.push_back(path);
    Trigger("&Open Setup...");
    EXPECT_TRUE(op.messages.empty()) << op.messages.front();
    FunctionCode function = FunctionCode::NoMatch;
    emulation->GetFunction(&function);
    EXPECT_EQ(function, FunctionCode::Ramp);
    EXPECT_EQ(Offset(), 0.375);
    EXPECT_EQ(app.settings.segmentName, "EDIT1");
    EXPECT_EQ(app.settings.segmentList.length, 2);
    EXPECT_EQ(app.settings.segmentList.values[1], -0.5);
    EXPECT_EQ(CurrentTitle(), "Main Panel") << "the shown panel is rebuilt";
}

TEST_F(SetupMenu, ABadFileIsRefusedWithOneMessageAndChangesNothing) {
    Start();
    emulation->SetVoltageOffset(0.25, 1);
    const std::string path = dir.PathOf("bad.setup");
    TestFileDir::Write(path, "kvx7720-setup 1.0\nvoltageOffset = 1 V\nfrequency = nan Hz\n");
    op.openAnswers.push_back(path);
    Trigger("&Open Setup...");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0], "The setup was not opened: \"" + path +
                                  "\" line 3 (frequency): not a finite number: \"nan\"");
    EXPECT_EQ(Offset(), 0.25) << "nothing was sent";
}

TEST_F(SetupMenu, UnknownEntriesAreListedOnceAfterTheRestIsApplied) {
    Start();
    const std::string path = dir.PathOf("newer.setup");
    TestFileDir::Write(path, "kvx7720-setup 1.3\nvoltageOffset = -0.5 V\nsparkle = on\n");
    op.openAnswers.push_back(path);
    Trigger("&Open Setup...");
    EXPECT_EQ(op.messages,
              std::vector<std::string>{"Unknown entries, skipped:\n  line 3: sparkle"});
    EXPECT_EQ(Offset(), -0.5);
}

} // namespace
