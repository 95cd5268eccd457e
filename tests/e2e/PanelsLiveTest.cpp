// The Modulation, kvx7721, Status and Main panels on the real driver and
// VISA libraries against the real simulator: one change through each panel,
// read back from the simulator's own state.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "app/SfpApp.h"
#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "e2e/LiveRig.h"
#include "panels/MainDlg.h"
#include "panels/ModDlg.h"
#include "panels/OutpAmpDlg.h"
#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"
#include "panels/StatDlg.h"
#include "support/CodeNumbers.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"

namespace {

// The simulator outlives the application, whose instrument closes its session.
class PanelsLive {
protected:
    explicit PanelsLive(Transport transport) : rig(transport) {}
    // The frame goes first, with the widgets built on it, while the instrument still exists; then
    // the session closes while the simulator still runs. If Connect stopped early, frame is null
    // and the delete does nothing.
    ~PanelsLive() {
        delete frame;
        app.instrument.reset();
    }

    // Starts the simulator and opens the application's live instrument on it.
    void Connect(const std::vector<std::string>& extra = {}) {
        UseBuildLibraries();
        ASSERT_TRUE(rig.Start(extra)) << rig.Error();
        app.instrument = rig.Open(op);
        ASSERT_TRUE(app.instrument) << rig.Error();
        app.settings.functionCode = rig.functionCode;
        frame = new QMainWindow;
        // The frame owns this widget, and Show builds each dialog on it, so deleting the frame is
        // enough to clean up.
        frame->setCentralWidget(new QWidget);
    }

    // The returned dialog belongs to the frame and must not be deleted by the test. Waiting for
    // the window to become active matters because the tests send real mouse and key events.
    template <class Dialog> Dialog* Show(CPanel& panel) {
        auto* dialog = new Dialog(frame->centralWidget(), panel);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        return dialog;
    }

    // Picks the entry through the popup and the Return key, as a user would. QComboBox emits
    // activated() only for user interaction, so setting the index from code would not trigger a
    // handler connected to it.
    static void Choose(QComboBox* combo, const char* text) {
        // findText matches the whole text and its case, and gives -1 when the entry is absent.
        const int index = combo->findText(QString::fromLatin1(text));
        ASSERT_GE(index, 0) << text;
        combo->showPopup();
        combo->view()->setCurrentIndex(combo->model()->index(index, 0));
        QTest::keyClick(combo->view(), Qt::Key_Return);
    }

    // Asks the simulator anew on each call, so a value fetched earlier is not updated. An unknown
    // key gives an empty string.
    std::string SimState(const std::string& key) { return rig.State()[key]; }

    // The order of these members matters: they are destroyed in reverse, so app goes before the
    // operator it refers to, and the simulator goes last.
    LiveRig rig;
    RecordingOperator op;
    SfpApp app{op};
    QMainWindow* frame = nullptr;
};

class ModulationLive : public PanelsLive, public ::testing::TestWithParam<Transport> {
protected:
    // GetParam is a static member, so it can be used here although the TestWithParam base is
    // constructed after PanelsLive.
    ModulationLive() : PanelsLive(GetParam()) {}
};

TEST_P(ModulationLive, AChosenSourceReachesTheGeneratorAndTheOutputStateIsShown) {
    Connect();
    // Both states are set before the panel exists, so what it shows at first must have been read
    // from the instrument.
    app.instrument->SetPhaseModulationState(Code(1), 1);
    app.instrument->SetOutputState(Code(1), 1);
    CModObj panel(app);
    auto* dialog = Show<CModDlg>(panel);
    EXPECT_EQ(dialog->outputToggle->Caption(), QStringLiteral("Output ON"));
    EXPECT_FALSE(dialog->source->isHidden());
    Choose(dialog->source, "VXI Data Bus");
    EXPECT_EQ(SimState("pmsource"), "VXI");
    EXPECT_EQ(dialog->source->currentText(), QStringLiteral("VXI Data Bus"));
    // An empty record means that nothing was reported to the operator along the way.
    EXPECT_EQ(op.messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Live, ModulationLive,
                         ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) { return TransportName(info.param); });

// Every panel shows whether the generator runs, as the instrument says at
// the end of each refresh and of each action that can start or stop it:
// after INIT:IMMediate, after Abort, and after a deviation entry, which
// leaves a running signal stopped.
class RunStateLive : public PanelsLive, public ::testing::TestWithParam<Transport> {
protected:
    RunStateLive() : PanelsLive(GetParam()) {}
};

TEST_P(RunStateLive, InitAbortAndADeviationEntryShowWhatTheGeneratorDoes) {
    Connect();
    app.instrument->SetPhaseModulationState(Code(1), 1);
    CModObj panel(app);
    auto* dialog = Show<CModDlg>(panel);
    EXPECT_EQ(app.status.run, RunState::Stopped) << "read at the end of the opening refresh";
    // One user action with the run state expected afterwards, both as the application shows it and
    // as the simulator reports it.
    struct Step {
        const char* what;
        std::function<void()> act;
        RunState shown;
        const char* simulator;
    };
    // The steps build on each other. Abort and the deviation entry can only be seen to stop the
    // generator if it runs, hence the second INIT between them.
    const Step steps[] = {
        {"INIT", [&] { QTest::mouseClick(dialog->initiateButton, Qt::LeftButton); },
         RunState::Running, "1"},
        {"Abort", [&] { QTest::mouseClick(dialog->abortButton, Qt::LeftButton); },
         RunState::Stopped, "0"},
        {"INIT again", [&] { QTest::mouseClick(dialog->initiateButton, Qt::LeftButton); },
         RunState::Running, "1"},
        {"deviation",
         [&] {
             // Arranged before the click, because the modal entry box runs inside the click, which
             // returns only once the box has closed.
             AnswerNextModalWithText(QStringLiteral("45"));
             QTest::mouseClick(dialog->deviationButton, Qt::LeftButton);
         },
         RunState::Stopped, "0"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(app.status.run, step.shown) << step.what;
        EXPECT_EQ(SimState("running"), step.simulator) << step.what;
    }
    EXPECT_EQ(op.messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Live, RunStateLive, ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) { return TransportName(info.param); });

// Without a parameter: these tests run over the socket transport alone.
class Live : public PanelsLive, public ::testing::Test {
protected:
    Live() : PanelsLive(Transport::Socket) {}
};

TEST_F(Live, AnEnteredInputAttenuationReachesTheCompanion) {
    Connect();
    COutpAmpObj panel(app);
    auto* dialog = Show<COutpAmpDlg>(panel);
    AnswerNextModalWithText(QStringLiteral("12"));
    QTest::mouseClick(dialog->input1Attenuation, Qt::LeftButton);
    EXPECT_EQ(SimState("inp1att"), "12");
    EXPECT_EQ(dialog->input1Attenuation->Text(), QStringLiteral("12"));
    EXPECT_EQ(op.messages, std::vector<std::string>{});
}

TEST_F(Live, TheStatusPanelReadsTheQueuedErrorThenAnEmptyQueue) {
    Connect({"--error", "-113,Undefined header"});
    CStatObj panel(app);
    auto* dialog = Show<CStatDlg>(panel);
    QTest::mouseClick(dialog->readErrorButton, Qt::LeftButton);
    EXPECT_EQ(dialog->errorNumber->Text(), QStringLiteral("-113"));
    EXPECT_TRUE(dialog->errorMessage->text().contains(QStringLiteral("Undefined header")))
        << dialog->errorMessage->text().toStdString();
    // The first read took the only entry off the queue, so this one gets 0, SCPI's number for no
    // error.
    QTest::mouseClick(dialog->readErrorButton, Qt::LeftButton);
    EXPECT_EQ(dialog->errorNumber->Text(), QStringLiteral("0"));
    QTest::mouseClick(dialog->readStatusButton, Qt::LeftButton);
    // Compared with the simulator's own status byte instead of a fixed number.
    EXPECT_EQ(dialog->statusByte->text().toStdString(), SimState("stb"));
}

// An operator who never opened the Frequency panel starts FSK from the Main
// panel: the generator keeps its own FSK frequencies.
TEST_F(Live, InitiateInFskModeLeavesTheGeneratorsFskFrequencies) {
    Connect();
    app.instrument->SetFrequencyMode(Code(4), 1);
    // Recorded after the mode was set, so a difference later on can only come from the panel or
    // its initiate button.
    const std::string before = SimState("fsk");
    // Two empty texts would also compare equal below, so the check needs a real value to start
    // from.
    ASSERT_FALSE(before.empty());
    CMainObj panel(app);
    auto* dialog = Show<CMainDlg>(panel);
    QTest::mouseClick(dialog->initiateButton, Qt::LeftButton);
    EXPECT_EQ(SimState("fsk"), before);
    // Shows that the click did start the generator; otherwise unchanged frequencies would prove
    // nothing.
    EXPECT_EQ(SimState("running"), "1");
    EXPECT_EQ(op.messages, std::vector<std::string>{});
}

} // namespace
