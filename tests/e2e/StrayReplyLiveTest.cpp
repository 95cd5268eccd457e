// An instrument that sends one reply twice, or one line "0" that nobody
// asked for, on the live path: the reads that follow report the fault once
// and take no answer for another's, and the Frequency panel then shows what
// the instrument holds.
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

#include "app/SfpApp.h"
#include "e2e/LiveRig.h"
#include "instrument/ReportInstrumentError.h"
#include "panels/FreqDlg.h"
#include "panels/PanelObjects.h"
#include "support/RecordingOperator.h"

namespace {

using Case = std::tuple<Transport, const char*>;

class StrayReplyLive : public ::testing::TestWithParam<Case> {
protected:
    ~StrayReplyLive() override {
        delete frame.centralWidget();
        app.instrument.reset(); // closes the session while the simulator runs
    }

    LiveRig rig{std::get<0>(GetParam())};
    RecordingOperator op;
    SfpApp app{op};
    CFreqObj panel{app};
    QMainWindow frame;
};

TEST_P(StrayReplyLive, TheFaultIsReportedOnceAndNoAnswerIsTakenForAnother) {
    UseBuildLibraries();
    // The fault meets the first read, after the two checked sets below.
    ASSERT_TRUE(rig.Start({std::get<1>(GetParam()), "3"})) << rig.Error();
    app.instrument = rig.Open(op);
    ASSERT_TRUE(app.instrument) << rig.Error();
    CInstrument& live = *app.instrument;
    // Values of their own for start, stop, center and span, so that an
    // answer taken for another's shows.
    live.SetFrequencyStart(1234.0, SweepPairMode::StartStop, 1);
    live.SetFrequencyStop(5678.0, SweepPairMode::StartStop, 1);
    ASSERT_EQ(live.GetLastStatus(), 0);

    // Reads as a panel makes them: a failure is reported, and the value is
    // left as it was (-1 here) or the one the session last set; either way
    // never another read's answer.
    struct Read {
        void (CInstrument::*get)(double*);
        double value;
    } reads[] = {
        {&CInstrument::GetFrequencyStart, 1234.0},  {&CInstrument::GetFrequencyStop, 5678.0},
        {&CInstrument::GetFrequencyCenter, 3456.0}, {&CInstrument::GetFrequencySpan, 4444.0},
        {&CInstrument::GetFrequencyStart, 1234.0},  {&CInstrument::GetFrequencyStop, 5678.0},
    };
    for (const Read& r : reads) {
        double value = -1.0;
        try {
            (live.*r.get)(&value);
            EXPECT_DOUBLE_EQ(value, r.value);
        } catch (const InstrumentError&) {
            EXPECT_TRUE(value == -1.0 || value == r.value) << value;
            ReportInstrumentError(op, live, live.GetLastStatus());
        }
    }
    EXPECT_EQ(op.messages.size(), 1u) << ::testing::PrintToString(op.messages);

    // The panel, opened now, shows what the instrument holds and reports
    // nothing more.
    app.settings.functionCode = FunctionCode::Sine;
    app.settings.frequencyMode = FrequencyMode::Sweep;
    app.settings.sweepPairMode = SweepPairMode::StartStop;
    frame.setCentralWidget(new QWidget);
    auto* dialog = new CFreqDlg(frame.centralWidget(), panel);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_DOUBLE_EQ(dialog->start, 1234.0);
    EXPECT_DOUBLE_EQ(dialog->stop, 5678.0);
    EXPECT_DOUBLE_EQ(dialog->center, 3456.0);
    EXPECT_DOUBLE_EQ(dialog->span, 4444.0);
    EXPECT_EQ(op.messages.size(), 1u) << ::testing::PrintToString(op.messages);
}

INSTANTIATE_TEST_SUITE_P(Live, StrayReplyLive,
                         ::testing::Combine(::testing::Values(Transport::Socket, Transport::Vxi11),
                                            ::testing::Values("--duplicate-reply", "--stray-line")),
                         [](const auto& info) {
                             return std::string(TransportName(std::get<0>(info.param))) +
                                    (std::string(std::get<1>(info.param)) == "--stray-line"
                                         ? "StrayLine"
                                         : "ReplySentTwice");
                         });

} // namespace
