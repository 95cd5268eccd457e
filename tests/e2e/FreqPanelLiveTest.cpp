// The Frequency panel on the real driver and VISA libraries against the
// simulator over SOCKET: changes made through the panel's own controls, read
// back from the simulator's record of its state.
#include <QAbstractItemView>
#include <QComboBox>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "app/SfpApp.h"
#include "controls/ValueButton.h"
#include "e2e/LiveRig.h"
#include "panels/FreqDlg.h"
#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"

namespace {

class FreqPanelLive : public ::testing::Test {
protected:
    ~FreqPanelLive() override {
        delete frame.centralWidget();
        app.instrument.reset(); // closes the session while the simulator runs
    }

    LiveRig rig{Transport::Socket};
    RecordingOperator op;
    SfpApp app{op};
    CFreqObj panel{app};
    QMainWindow frame;
};

TEST_F(FreqPanelLive, AStopFrequencyAndAnExternalReferenceReachTheSimulator) {
    UseBuildLibraries();
    ASSERT_TRUE(rig.Start()) << rig.Error();
    app.instrument = rig.Open(op);
    ASSERT_TRUE(app.instrument) << rig.Error();
    // As the Main panel leaves them: a sine sweep, edited by start and stop.
    app.settings.functionCode = FunctionCode::Sine;
    app.settings.frequencyMode = FrequencyMode::Sweep;
    app.settings.sweepPairMode = SweepPairMode::StartStop;
    frame.setCentralWidget(new QWidget);
    auto* dialog = new CFreqDlg(frame.centralWidget(), panel);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_EQ(op.messages, std::vector<std::string>{});

    AnswerNextModalWithText(QStringLiteral("5k"));
    QTest::mouseClick(dialog->stopButton, Qt::LeftButton);
    auto state = rig.State();
    EXPECT_DOUBLE_EQ(std::stod(state["stop"]), 5000.0);
    // The panel shows what the simulator reports, the coupled center too.
    EXPECT_DOUBLE_EQ(dialog->stop, 5000.0);
    EXPECT_DOUBLE_EQ(dialog->center, std::stod(state["center"]));

    // An external source gets its frequency first, then the source.
    dialog->source->showPopup();
    dialog->source->view()->setCurrentIndex(dialog->source->model()->index(2, 0));
    QTest::keyClick(dialog->source->view(), Qt::Key_Return);
    state = rig.State();
    EXPECT_EQ(state["rosc"], "EXT");
    EXPECT_DOUBLE_EQ(std::stod(state["extref"]), 42949672.0);
    EXPECT_FALSE(dialog->externalButton->isHidden());
    EXPECT_EQ(op.messages, std::vector<std::string>{});

    // A fresh session of the instrument reads the same.
    auto fresh = rig.Open(op);
    ASSERT_TRUE(fresh) << rig.Error();
    double stop = 0.0;
    fresh->GetFrequencyStop(&stop);
    EXPECT_DOUBLE_EQ(stop, 5000.0);
}

} // namespace
