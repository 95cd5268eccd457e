// The window while the instrument is slow or gone, end to end: the frame
// in-process with the real Qt operator (waiting box, input dropping), the
// real driver and VISA libraries, and the real simulator, stopped with
// SIGSTOP, killed and started again. Waits are bounded by watchdogs of
// several times what they should take; the figures are in bench/.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "controls/LedIndicator.h"
#include "controls/ToggleButton.h"
#include "e2e/LiveRig.h"
#include "panels/MainDlg.h"
#include "support/CodeNumbers.h"
#include "support/ModalHelper.h"

namespace {

// Counts the paint events of a widget.
class CPaintCount final : public QObject {
public:
    explicit CPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Lines of the simulator's log that hold `text`.
int Count(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// Waits (processing events) until `done` or `bound` ms have passed.
template <class Done> bool WaitUntil(Done done, int bound = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < bound)
        QTest::qWait(10);
    return done();
}

// SIGSTOP for as long as it lives, or until Resume.
class CStopped {
public:
    explicit CStopped(kvxtest::SimProcess& process) : sim(process) { sim.Pause(); }
    ~CStopped() { Resume(); }
    CStopped(const CStopped&) = delete;
    CStopped& operator=(const CStopped&) = delete;
    void Resume() {
        if (stopped)
            sim.Resume();
        stopped = false;
    }

private:
    kvxtest::SimProcess& sim;
    bool stopped = true;
};

// The simulator outlives the frame, whose destruction closes the session.
struct SimulatorFirst {
    explicit SimulatorFirst(Transport transport) : rig(transport) {}
    LiveRig rig;
};

class Responsiveness : public SimulatorFirst, public ::testing::Test {
protected:
    Responsiveness() : SimulatorFirst(Transport::Socket) {}
    ~Responsiveness() override {
        delete frame.data();
        app.reset();
    }

    // The program on a live instrument with a square wave of 1.25 V.
    void Start(int timeoutMs, CInstrumentLink::Mode mode = CInstrumentLink::Mode::Worker) {
        UseBuildLibraries();
        ASSERT_TRUE(rig.Start()) << rig.Error();
        {
            auto setup = rig.Open(op);
            ASSERT_TRUE(setup) << rig.Error();
            setup->SetFunction(Code(2), 1);
            setup->SetVoltageUnit(Code(1), 1);
            setup->SetVoltage(1.25, 1);
        }
        app = std::make_unique<SfpApp>(op);
        app->instrument = rig.Open(op, timeoutMs, mode);
        ASSERT_TRUE(app->instrument) << rig.Error();
        app->activeColour = kActiveColorLive;
        frame = new CMainFrame(*app);
        op.SetWindow(frame);
        op.SetPollTimer(frame->PollTimer());
        frame->Initialise();
        ASSERT_NE(Main(), nullptr);
    }

    CMainDlg* Main() const {
        CPanel* shown = frame ? frame->Panels().currentPanel : nullptr;
        return shown ? qobject_cast<CMainDlg*>(shown->dialog.data()) : nullptr;
    }
    void Trigger(const char* item) {
        QAction* action = FrameFixtureItem(frame->findChild<QMenu*>("systemsMenu"), item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    static QAction* FrameFixtureItem(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    bool LampIs(const QColor& color) const { return Main() && Main()->lamp->lampColor == color; }

    CQtOperator op;
    std::unique_ptr<SfpApp> app;
    QPointer<CMainFrame> frame;
};

// SIGSTOP: the window repaints and timers fire while a call waits, a click
// then is dropped, Cancel ends the call long before its 20 s time-out with
// the time-out report, and after SIGCONT the next queries get their own
// answers, not the late one.
TEST_F(Responsiveness, StoppedInstrumentCancelFreesTheWindowAndNoLateReplyIsTaken) {
    Start(20000);
    CMainDlg* dlg = Main();
    const int outputsBefore = Count(rig.SimLog(), "OUTP");
    CStopped stopped(rig.Sim());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    CPaintCount painted(dlg);
    QTimer::singleShot(60, dlg, [dlg] {
        QTest::mouseClick(dlg->outputToggle, Qt::LeftButton); // dropped
        dlg->update();
    });
    QStringList box;
    CancelWaitingBox(15000, &box);
    QStringList reports;
    AcceptModals(5, &reports);
    QElapsedTimer clock;
    clock.start();
    Trigger("&Sync");
    EXPECT_LT(clock.elapsed(), 15000) << "Cancel must not wait for the 20 s time-out";
    EXPECT_EQ(reports, QStringList{QStringLiteral("Time Out !")});
    ASSERT_EQ(box.size(), 1);
    EXPECT_TRUE(box[0].startsWith(QStringLiteral("Waiting for the instrument|")))
        << box[0].toStdString();
    EXPECT_GT(ticks, 2);
    EXPECT_GT(painted.paints, 0);

    stopped.Resume();
    CInstrument& instrument = *app->instrument;
    FunctionCode function = FunctionCode::Dc;
    double amplitude = 0.0;
    const CActionScope action(CallGateOf(&instrument));
    instrument.GetVoltage(&amplitude);
    instrument.GetFunction(&function);
    EXPECT_DOUBLE_EQ(amplitude, 1.25);
    EXPECT_EQ(function, FunctionCode::Square);
    EXPECT_EQ(Count(rig.SimLog(), "OUTP"), outputsBefore)
        << "the click during the wait was dropped";
}

// Systems > Sync on a stopped instrument: one wait, one "Time Out !", and
// the rest of the refresh never goes to the instrument; the next action
// asks again.
TEST_F(Responsiveness, SyncOnAStoppedInstrumentWaitsOnceAndReportsOnce) {
    Start(500);
    const size_t before = rig.SimLog().size();
    CStopped stopped(rig.Sim());
    QStringList reports;
    AcceptModals(5, &reports);
    Trigger("&Sync");
    EXPECT_EQ(reports, QStringList{QStringLiteral("Time Out !")});
    stopped.Resume();
    ASSERT_TRUE(WaitUntil([&] { return rig.SimLog().size() > before; }));
    QTest::qWait(100);
    EXPECT_EQ(rig.SimLog().size(), before + 1) << "only the refresh's first query was sent";

    reports.clear();
    Trigger("&Sync");
    EXPECT_EQ(reports, QStringList{});
    EXPECT_GT(rig.SimLog().size(), before + 5);
}

// Closing the window while a call waits cancels it and closes, with no box,
// once the waiting box has ended.
TEST_F(Responsiveness, ClosingWhileACallWaitsCancelsItAndCloses) {
    Start(20000);
    CStopped stopped(rig.Sim());
    QStringList reports;
    AcceptModals(5, &reports);
    QTimer::singleShot(400, frame, [this] { frame->close(); });
    QElapsedTimer clock;
    clock.start();
    Trigger("&Sync");
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(reports, QStringList{});
    ASSERT_FALSE(frame.isNull()) << "deleted only once the handler has unwound";
    // The session closes behind the abandoned call, which ends once the
    // instrument answers again (or at its own time-out).
    stopped.Resume();
    EXPECT_TRUE(WaitUntil([&] { return frame.isNull(); }));
}

// A killed instrument is said once: lamp red, title marked, later actions
// fail at once without further boxes. A new simulator on the same port and
// Reconnect: lamp green again, the Main panel shows the new instrument.
TEST_F(Responsiveness, LostLinkIsSaidOnceAndReconnectRecoversIt) {
    Start(20000);
    const int port = rig.Port();
    ASSERT_EQ(Main()->function->currentIndex(), 2);
    rig.Sim().Kill();

    QStringList reports;
    AcceptModals(5, &reports);
    QElapsedTimer clock;
    clock.start();
    Trigger("&Sync");
    Trigger("&Sync");
    QCoreApplication::processEvents();
    EXPECT_LT(clock.elapsed(), 15000) << "no call waits for the 20 s time-out";
    EXPECT_EQ(reports.size(), 1) << reports.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(LampIs(QColor(255, 0, 0)));
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - link lost")));
    frame->UpdateMenuItems();
    EXPECT_TRUE(
        FrameFixtureItem(frame->findChild<QMenu*>("systemsMenu"), "Re&connect")->isEnabled());

    kvxtest::SimProcess second;
    ASSERT_TRUE(second.Start(kvxtest::SimulatorPath(),
                             {"--port", std::to_string(port), "--no-rpcbind", "--portmapper", "0"}))
        << second.Error();
    reports.clear();
    Trigger("Re&connect");
    EXPECT_EQ(reports, QStringList{});
    EXPECT_TRUE(LampIs(QColor(0, 255, 0)));
    EXPECT_EQ(frame->windowTitle(), QString::fromLatin1(kFrameTitle));
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Main()->function->currentIndex(), 1) << "the new instrument's power-on sine";
    second.Terminate();
}

// Reconnect while the old instrument is still gone says why and stays red.
TEST_F(Responsiveness, ReconnectToNothingSaysWhyAndStaysRed) {
    Start(2000);
    rig.Sim().Kill();
    QStringList reports;
    AcceptModals(5, &reports);
    Trigger("&Sync");
    ASSERT_EQ(reports.size(), 1);
    reports.clear();
    AcceptModals(5, &reports);
    Trigger("Re&connect");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Unable to open ")))
        << reports[0].toStdString();
    EXPECT_TRUE(LampIs(QColor(255, 0, 0)));
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - link lost")));
}

// Reconnect before any call noticed that the instrument is gone: the failed
// open is the one report, the link counts as lost (lamp red, title marked)
// and the old session stays, so later actions fail at once and unreported;
// a new instrument on the port is then reconnected as usual.
TEST_F(Responsiveness, AFailedReconnectMarksTheLinkLostAndALaterOneRecovers) {
    Start(2000);
    const int port = rig.Port();
    rig.Sim().Kill();
    QStringList reports;
    AcceptModals(10, &reports);
    Trigger("Re&connect");
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Unable to open ")))
        << reports[0].toStdString();
    EXPECT_TRUE(LampIs(QColor(255, 0, 0)));
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - link lost")));
    for (int i = 0; i < 3; ++i)
        Trigger("&Sync");
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1) << reports.join(QLatin1Char('|')).toStdString();

    kvxtest::SimProcess second;
    ASSERT_TRUE(second.Start(kvxtest::SimulatorPath(),
                             {"--port", std::to_string(port), "--no-rpcbind", "--portmapper", "0"}))
        << second.Error();
    reports.clear();
    AcceptModals(5, &reports);
    Trigger("Re&connect");
    EXPECT_EQ(reports, QStringList{});
    EXPECT_TRUE(LampIs(QColor(0, 255, 0)));
    EXPECT_EQ(frame->windowTitle(), QString::fromLatin1(kFrameTitle));
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Main()->function->currentIndex(), 1) << "the new instrument's power-on sine";
    second.Terminate();
}

// The start-up traffic does not depend on the worker thread.
TEST(ResponsivenessStartup, TrafficIsTheSameWithAndWithoutTheWorker) {
    std::vector<std::vector<std::string>> logs;
    for (const auto mode : {CInstrumentLink::Mode::Direct, CInstrumentLink::Mode::Worker}) {
        UseBuildLibraries();
        LiveRig rig(Transport::Socket);
        ASSERT_TRUE(rig.Start()) << rig.Error();
        CQtOperator op;
        {
            SfpApp app{op};
            app.instrument = rig.Open(op, 5000, mode);
            ASSERT_TRUE(app.instrument) << rig.Error();
            QPointer<CMainFrame> frame = new CMainFrame(app);
            frame->Initialise();
            delete frame.data();
        }
        logs.push_back(rig.SimLog());
    }
    EXPECT_GT(logs[0].size(), 10u);
    EXPECT_EQ(logs[0], logs[1]);
}

// Over VXI-11 a recovered time-out leaves no false error: after SIGCONT a
// set takes effect and the instrument reports no "Query INTERRUPTED".
TEST(ResponsivenessVxi11, TimeOutThenSetLeavesNoInterruptedQuery) {
    UseBuildLibraries();
    LiveRig rig(Transport::Vxi11);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    CQtOperator op;
    auto live = rig.Open(op, 300);
    ASSERT_TRUE(live) << rig.Error();
    CStopped stopped(rig.Sim());
    double amplitude = 0.0;
    EXPECT_THROW(live->GetVoltage(&amplitude), InstrumentError);
    EXPECT_EQ(live->GetLastStatus(), kStatusTimeout);
    stopped.Resume();
    EXPECT_NO_THROW(live->SetVoltageOffset(0.25, 1));
    int32_t code = -1;
    live->ErrorQuery(&code);
    EXPECT_EQ(code, 0);
    double offset = 0.0;
    live->GetVoltageOffset(&offset);
    EXPECT_DOUBLE_EQ(offset, 0.25);
}

} // namespace
