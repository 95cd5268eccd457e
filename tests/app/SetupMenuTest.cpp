// File > Save Setup and Open Setup in the frame, on the emulation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "instrument/EmulatedInstrument.h"
#include "support/ModalHelper.h"
#include "support/FrameFixture.h"
#include "support/TestFileDir.h"

namespace {

// The emulation, but refusing one frequency as a generator does: the status
// that says the instrument reported an error, and the error in its queue.
class RefusingEmulation : public CEmulatedInstrument {
public:
    // Left in lastStatus on a refusal. A test can put a time-out here to make the same frequency
    // fail in another way.
    int32_t failWith = kStatusInstrumentReportsError;
    // Nonzero while an error waits to be read; ErrorQuery clears it.
    int queued = 0;
    // A value above 1e9 never reaches the base class, so the emulated frequency stays as it was.
    // The exception is built without arguments, so the reason has to be in lastStatus before the
    // throw.
    void SetFrequency(double value, int32_t flag) override {
        if (value > 1e9) {
            lastStatus = failWith;
            queued = 1;
            throw InstrumentError();
        }
        CEmulatedInstrument::SetFrequency(value, flag);
    }
    // Reading takes the error out of the queue: after a refusal the first call gives -222, the
    // next gives 0 and "No error".
    const char* ErrorQuery(int32_t* code) override {
        *code = queued > 0 ? -222 : 0;
        // The caller gets only a pointer, so the string is kept in `text`, which outlives this
        // call; the next query overwrites it.
        text = queued > 0 ? "-222,\"Data out of range\"" : "+0,\"No error\"";
        queued = 0;
        return text.c_str();
    }
};

// Puts an emulation into the application before any frame exists; each test then calls Start().
// File names are queued in op.saveAnswers or op.openAnswers before the menu item is triggered, and
// what the operator would be told collects in op.messages.
class SetupMenu : public FrameFixture {
protected:
    SetupMenu() {
        auto owned = std::make_unique<CEmulatedInstrument>();
        // Taken before the move, which leaves `owned` null; the object itself stays where it is.
        emulation = owned.get();
        app.instrument = std::move(owned);
    }
    void Trigger(const char* item) { Item(frame->findChild<QMenu*>("fileMenu"), item)->trigger(); }
    double Offset() {
        // No test uses this offset, so a getter that wrote nothing would fail the comparison.
        double value = -99.0;
        emulation->GetVoltageOffset(&value);
        return value;
    }

    // Has to be set again whenever app.instrument is replaced, because Offset() reads through it.
    CEmulatedInstrument* emulation = nullptr; // owned by app
    TestFileDir dir{"kvx-setup-menu"};
};

TEST_F(SetupMenu, SavedSetupOpensBackIntoTheEmulationAndTheEditors) {
    Start();
    emulation->SetFunction(FunctionCode::Ramp, 1);
    emulation->SetFrequencyMode(FrequencyMode::List, 1);
    emulation->SetVoltageOffset(0.375, 1);
    app.settings.segmentName = "EDIT1";
    app.settings.segmentList.length = 2;
    app.settings.segmentList.values[0] = 0.5;
    app.settings.segmentList.values[1] = -0.5;
    const std::string path = dir.PathOf("bench.setup");
    op.saveAnswers.push_back(path);
    Trigger("&Save Setup...");
    // The streamed front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(op.messages.empty()) << op.messages.front();
    const std::string text = TestFileDir::Contents(path);
    // The line breaks at both ends tie the match to a whole line, so a longer key or value cannot
    // pass for this one.
    EXPECT_NE(text.find("\nfunctionCode = RAMP\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsegmentEditor.points = 0.5, -0.5 V\n"), std::string::npos) << text;

    // What was saved is now changed, both in the emulation and in app.settings, so the values
    // checked after opening have to come from the file.
    emulation->SetFunction(FunctionCode::Sine, 1);
    emulation->SetFrequencyMode(FrequencyMode::Cw, 1);
    app.settings.frequencyMode = FrequencyMode::Cw;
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
    EXPECT_EQ(app.settings.functionCode, FunctionCode::Ramp);
    EXPECT_EQ(app.settings.frequencyMode, FrequencyMode::List) << "the menus follow";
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

TEST_F(SetupMenu, ARefusedSettingOrATimeOutGivesOneReport) {
    struct Case {
        const char* name;
        int32_t status;
        std::vector<std::string> messages;
        bool laterApplied; // the settings after the frequency
    };
    // Both cases fail at the same line of the same file and differ only in the status. A refusal
    // is noted and the later settings still go out; a time-out ends the sending there.
    const Case cases[] = {
        {"refused",
         kStatusInstrumentReportsError,
         {"The instrument refused:\n  frequency: -222,\"Data out of range\""},
         true},
        {"timed out", kStatusTimeout, {"Time Out !"}, false},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<RefusingEmulation>();
        RefusingEmulation* refusing = owned.get();
        refusing->failWith = c.status;
        // The frame goes before its instrument: the assignment below destroys the old emulation,
        // which the frame must not outlive.
        delete frame.data();
        app.instrument = std::move(owned);
        emulation = refusing;
        // The operator is shared by both cases, so the first one's report must not count in the
        // second.
        op.messages.clear();
        Start();
        const std::string path = dir.PathOf("refused.setup");
        // The order matters: 0.5 V is accepted, 5e9 is above the 1e9 limit and throws, and the
        // sweep time shows whether sending went on.
        TestFileDir::Write(path, "kvx7720-setup 1.0\nvoltageOffset = 0.5 V\n"
                                 "frequency = 5e9 Hz\nsweepTime = 7 s\n");
        op.openAnswers.push_back(path);
        Trigger("&Open Setup...");
        EXPECT_EQ(op.messages, c.messages) << c.name;
        EXPECT_EQ(Offset(), 0.5) << c.name << ": what came before stays applied";
        double sweepTime = 0.0;
        refusing->GetSweepTime(&sweepTime);
        EXPECT_EQ(sweepTime == 7.0, c.laterApplied) << c.name;
        EXPECT_EQ(CurrentTitle(), "Main Panel") << c.name;
        // Runs what opening the file left in the event queue, so a second report from there would
        // show in the next check.
        QCoreApplication::processEvents(); // the read-back after a stop
        EXPECT_EQ(op.messages, c.messages) << c.name << ": nothing more is said";
    }
}

// The emulation standing in for a live instrument with an identity of its own.
class IdentifiedEmulation : public CEmulatedInstrument {
public:
    IdentifiedEmulation() { live = 1; }
    // Differs from the first file below only in the third field. The reply ends in a line break
    // and the identity in the file does not, yet the last part of the test expects them to count
    // as the same.
    const char* QueryIdentity() override { return "ZORVANTIX,Q7720,BENCH2,A.02.00\n"; }
};

TEST_F(SetupMenu, ASetupFromAnotherInstrumentAsksFirst) {
    auto owned = std::make_unique<IdentifiedEmulation>();
    emulation = owned.get();
    app.instrument = std::move(owned);
    Start();
    const std::string path = dir.PathOf("other.setup");
    TestFileDir::Write(path, "kvx7720-setup 1.0\nidentity = ZORVANTIX,Q7720,BENCH1,A.02.00\n"
                             "voltageOffset = 0.5 V\n");
    // No comes first, while the offset is still 0.0; after Yes it would be 0.5 already and a
    // wrongly applied file would not show.
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            asked = box->text();
            box->button(button)->click();
        });
        op.openAnswers.push_back(path);
        Trigger("&Open Setup...");
        EXPECT_TRUE(asked.contains("BENCH1") && asked.contains("BENCH2")) << asked.toStdString();
        EXPECT_EQ(Offset(), button == QMessageBox::Yes ? 0.5 : 0.0);
    }
    EXPECT_TRUE(op.messages.empty());
    // The same instrument's setup opens without a question.
    TestFileDir::Write(path, "kvx7720-setup 1.0\nidentity = ZORVANTIX,Q7720,BENCH2,A.02.00\n"
                             "voltageOffset = 0.25 V\n");
    // No answer is arranged this time, since no question may come up. The 0.25 differs from the
    // 0.5 left by Yes, so it proves that the file was applied.
    op.openAnswers.push_back(path);
    Trigger("&Open Setup...");
    EXPECT_EQ(Offset(), 0.25);
}

} // namespace
