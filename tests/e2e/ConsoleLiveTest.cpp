// The SCPI console end to end: the frame in-process with the real Qt operator
// (waiting box, message boxes), the real driver and VISA libraries, and the
// real simulator; its scripts replayed into a fresh simulator; and the
// console of the emulation.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/QtOperator.h"
#include "app/ScpiConsole.h"
#include "app/SfpApp.h"
#include "app/TraceModel.h"
#include "app/TraceWindow.h"
#include "e2e/LiveRig.h"
#include "instrument/EmulatedInstrument.h"
#include "panels/MainDlg.h"
#include "support/ModalHelper.h"

namespace {

// The settings in SIM:STATE?, without the error queue and event status.
std::map<std::string, std::string> Settings(LiveRig& rig) {
    std::map<std::string, std::string> state = rig.State();
    for (const char* key : {"errors", "esr", "stb"})
        state.erase(key);
    return state;
}

int Count(const QString& text, const QString& part) {
    return static_cast<int>(text.count(part));
}

// The simulator outlives the frame, whose destruction closes the session.
struct SimulatorFirst {
    SimulatorFirst() : rig(Transport::Socket) {}
    LiveRig rig;
};

class ConsoleLive : public SimulatorFirst, public ::testing::Test {
protected:
    ~ConsoleLive() override {
        delete frame.data();
        app.reset();
    }

    void Start(int timeoutMs = 5000) {
        UseBuildLibraries();
        ASSERT_TRUE(rig.Start()) << rig.Error();
        app = std::make_unique<SfpApp>(op);
        std::unique_ptr<CLiveInstrument> live = rig.Open(op, timeoutMs);
        ASSERT_TRUE(live) << rig.Error();
        live->SetTrace(&app->trace);
        app->instrument = std::move(live);
        app->activeColour = kActiveColorLive;
        frame = new CMainFrame(*app);
        op.SetWindow(frame);
        op.SetPollTimer(frame->PollTimer());
        frame->Initialise();
        frame->PollTimer()->stop();
        for (QAction* action : frame->findChild<QMenu*>("systemsMenu")->actions())
            if (action->text() == QStringLiteral("SCPI Co&nsole"))
                action->trigger();
        console = frame->findChild<CScpiConsole*>();
        ASSERT_NE(console, nullptr);
    }
    QString Transcript() const { return console->Transcript()->toPlainText(); }
    CMainDlg* Main() const {
        CPanel* shown = frame ? frame->Panels().currentPanel : nullptr;
        return shown ? qobject_cast<CMainDlg*>(shown->dialog.data()) : nullptr;
    }

    CQtOperator op;
    std::unique_ptr<SfpApp> app;
    QPointer<CMainFrame> frame;
    CScpiConsole* console = nullptr;
};

// What each entry leaves: its transcript, where the simulator stands, and
// the shown panel read back.
TEST_F(ConsoleLive, EntriesShowTheirRepliesAndErrorsAndThePanelFollows) {
    Start();
    ASSERT_NE(Main(), nullptr);
    const QString shapeBefore = Main()->function->currentText();

    // A command: sent, no reply read, the Main panel shows the new shape.
    EXPECT_TRUE(console->Submit(QStringLiteral("SOUR:FUNC SQU")));
    EXPECT_EQ(rig.State()["function"], "SQU");
    EXPECT_NE(Main()->function->currentText(), shapeBefore);
    EXPECT_TRUE(Main()->function->currentText().startsWith(QStringLiteral("Sq")))
        << Main()->function->currentText().toStdString();
    EXPECT_EQ(Count(Transcript(), QStringLiteral("->")), 0);

    // A query: its reply under it.
    EXPECT_TRUE(console->Submit(QStringLiteral("SOUR:FUNC?")));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("SOUR:FUNC?   (")));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("    -> SQU\\n")))
        << Transcript().toStdString();

    // A command the instrument refuses: its error once, under it.
    console->Transcript()->clear();
    EXPECT_FALSE(console->Submit(QStringLiteral("SOUR:VOLT 99")));
    const QStringList lines = Transcript().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << Transcript().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("SOUR:VOLT 99")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("    !! -222,"))) << lines[1].toStdString();
    EXPECT_EQ(Count(Transcript(), QStringLiteral("-222")), 1);
    EXPECT_EQ(console->History().back(), QStringLiteral("SOUR:VOLT 99"));
    // Up brings the entry back, Down goes back to the empty line.
    QTest::keyClick(console->CommandLine(), Qt::Key_Up);
    EXPECT_EQ(console->CommandLine()->toPlainText(), QStringLiteral("SOUR:VOLT 99"));
    QTest::keyClick(console->CommandLine(), Qt::Key_Up);
    EXPECT_EQ(console->CommandLine()->toPlainText(), QStringLiteral("SOUR:FUNC?"));
    QTest::keyClick(console->CommandLine(), Qt::Key_Down);
    QTest::keyClick(console->CommandLine(), Qt::Key_Down);
    EXPECT_EQ(console->CommandLine()->toPlainText(), QString());

    // Check errors: the queue is read after each entry while it is on, and
    // not after an entry that went through while it is off.
    const auto errorReads = [&] {
        const std::vector<std::string> log = rig.SimLog();
        return std::count(log.begin(), log.end(), std::string("SYST:ERR?"));
    };
    const auto readsBefore = errorReads();
    EXPECT_TRUE(console->Submit(QStringLiteral("SOUR:FREQ 100")));
    EXPECT_GT(errorReads(), readsBefore);
    console->CheckErrorsBox()->setChecked(false);
    const auto readsUnchecked = errorReads();
    EXPECT_TRUE(console->Submit(QStringLiteral("SOUR:FREQ 200")));
    EXPECT_EQ(errorReads(), readsUnchecked);
    console->CheckErrorsBox()->setChecked(true);

    // A pasted block: runs in order, stops at its first error, says which.
    console->Transcript()->clear();
    const std::vector<std::string> logBefore = rig.SimLog();
    EXPECT_FALSE(console->Submit(
        QStringLiteral("SOUR:FREQ 1234\r\n# a comment\n\nSOUR:VOLT 99\nSOUR:FREQ 4321\n")));
    EXPECT_EQ(Reals(rig.Query("SOUR:FREQ?")), std::vector<double>{1234.0});
    EXPECT_EQ(Count(Transcript(), QStringLiteral("!! -222")), 1);
    EXPECT_TRUE(Transcript().contains(QStringLiteral("Stopped at line 4: SOUR:VOLT 99")))
        << Transcript().toStdString();
    EXPECT_FALSE(Transcript().contains(QStringLiteral("4321")));

    // A line end inside one command line never goes out: refused before
    // anything is sent. A line over 16 MiB is refused before anything runs.
    const std::size_t heard = rig.SimLog().size();
    EXPECT_THROW(app->instrument->SendCommandLine("SOUR:FREQ 1\nSOUR:FREQ 2"), InstrumentError);
    EXPECT_EQ(app->instrument->GetLastStatus(), kStatusTextSplitsCommand);
    std::string reply;
    bool cut = false;
    EXPECT_THROW(app->instrument->QueryCommandLine("*IDN?\r*IDN?", reply, cut), InstrumentError);
    EXPECT_FALSE(console->Submit(QStringLiteral("SOUR:FREQ 5\n") +
                                 QString(static_cast<int>(scpi::kMaxLineBytes) + 1, 'A')));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("Refused: ")));
    EXPECT_EQ(rig.SimLog().size(), heard);

    // Every entry is in the I/O trace.
    bool traced = false;
    for (const TraceRecord& record : app->trace.Snapshot())
        traced = traced || record.command == "SOUR:FREQ 1234";
    EXPECT_TRUE(traced);
}

// SIGSTOP: the entry waits behind the waiting box; Cancel ends it with one
// "Time Out !" report long before the time-out, and the block stops there.
TEST_F(ConsoleLive, CancelWhileTheInstrumentIsStoppedEndsTheBlockWithOneReport) {
    Start(20000);
    rig.Sim().Pause();
    QStringList box;
    CancelWaitingBox(15000, &box);
    QStringList reports;
    AcceptModals(5, &reports);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(console->Submit(QStringLiteral("SOUR:FREQ 1000\nSOUR:FREQ 2000")));
    EXPECT_LT(clock.elapsed(), 15000);
    rig.Sim().Resume();
    EXPECT_EQ(reports, QStringList{QStringLiteral("Time Out !")});
    EXPECT_EQ(box.size(), 1);
    EXPECT_TRUE(Transcript().contains(QStringLiteral("Stopped at line 1: SOUR:FREQ 1000")))
        << Transcript().toStdString();
    // The next entry asks the instrument again.
    EXPECT_TRUE(console->Submit(QStringLiteral("*OPC?")));
}

// A trace's saved script, run from the console into a fresh simulator, sets
// it the same way; a refused script and a failing line are named.
TEST_F(ConsoleLive, RunScriptReplaysATracesScriptAndNamesTheLineThatFails) {
    LiveRig source(Transport::Socket);
    ASSERT_TRUE(source.Start()) << source.Error();
    CTraceRecorder recorder;
    const std::string script = source.Directory() + "/setup.scpi";
    {
        CQtOperator quiet;
        auto live = source.Open(quiet);
        ASSERT_TRUE(live) << source.Error();
        live->SetTrace(&recorder);
        live->SetFunction(FunctionCode::Square, 1);
        live->SetFrequency(2500.0, 1);
        live->SetVoltage(1.25, 1);
        live->SetOutputState(OnOff::On, 1);
        CTraceWindow window(quiet, &recorder, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model()->rowCount() >= 4; }, 5000));
        std::string error;
        ASSERT_TRUE(window.SaveAsScript(script, &error)) << error;
    }
    Start();
    ASSERT_NE(Settings(rig), Settings(source));
    EXPECT_TRUE(console->RunScript(QString::fromStdString(script))) << Transcript().toStdString();
    EXPECT_EQ(Settings(rig), Settings(source));

    const std::string failing = rig.Directory() + "/failing.scpi";
    std::ofstream(failing) << "# set up\nSOUR:FREQ 1000\nSOUR:VOLT 99\nSOUR:FREQ 2000\n";
    EXPECT_FALSE(console->RunScript(QString::fromStdString(failing)));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("Stopped at line 3 of %1: SOUR:VOLT 99")
                                          .arg(QString::fromStdString(failing))))
        << Transcript().toStdString();
    EXPECT_EQ(Reals(rig.Query("SOUR:FREQ?")), std::vector<double>{1000.0});

    // Cancel on the progress bar ends the script before its next line.
    const std::string longer = rig.Directory() + "/longer.scpi";
    {
        std::ofstream out(longer);
        for (int i = 1; i <= 200; ++i)
            out << "SOUR:FREQ " << i << "\n";
    }
    AnswerNextModal([](QWidget* modal) {
        if (auto* progress = qobject_cast<QProgressDialog*>(modal))
            progress->cancel();
    });
    EXPECT_FALSE(console->RunScript(QString::fromStdString(longer)));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("cancelled"))) << Transcript().toStdString();
    const std::vector<double> stoppedAt = Reals(rig.Query("SOUR:FREQ?"));
    ASSERT_EQ(stoppedAt.size(), 1u);
    EXPECT_LT(stoppedAt[0], 200.0);

    const std::string fifo = rig.Directory() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(console->RunScript(QString::fromStdString(fifo)));
    EXPECT_TRUE(Transcript().contains(QStringLiteral("refused")));
}

} // namespace

// The emulation has no instrument: the console says so and sends nothing.
TEST(ConsoleEmulated, SaysThereIsNoInstrumentAndRefusesEntries) {
    CQtOperator op;
    SfpApp app(op);
    app.instrument = std::make_unique<CEmulatedInstrument>();
    CScpiConsole console(app, nullptr, nullptr);
    EXPECT_FALSE(console.CommandLine()->isEnabled());
    EXPECT_FALSE(console.RunScriptButton()->isEnabled());
    EXPECT_FALSE(console.Submit(QStringLiteral("*IDN?")));
    EXPECT_TRUE(console.Transcript()->toPlainText().contains(
        QStringLiteral("In emulation there is no instrument to talk to")));
    std::string reply;
    bool cut = false;
    EXPECT_THROW(app.instrument->QueryCommandLine("*IDN?", reply, cut), InstrumentError);
    EXPECT_EQ(app.instrument->GetLastStatus(), kStatusNoInstrument);

    // The history outlives the window, at most its last 200 entries.
    QString many;
    for (int i = 0; i < kConsoleHistorySize + 5; ++i)
        many += QStringLiteral("SOUR:FREQ %1\n").arg(i);
    many += QString(kConsoleHistoryEntryBytes + 1, QLatin1Char('1')); // not remembered
    console.Submit(many);
    const CScpiConsole again(app, nullptr, nullptr);
    ASSERT_EQ(again.History().size(), kConsoleHistorySize);
    EXPECT_EQ(again.History().front(), QStringLiteral("SOUR:FREQ 5"));
    EXPECT_EQ(again.History().back(), QStringLiteral("SOUR:FREQ %1").arg(kConsoleHistorySize + 4));
}

// A reply as the transcript shows it.
TEST(ConsoleReply, IsEscapedAndCutWithItsLength) {
    struct Case {
        std::string reply;
        bool cutByInstrument;
        int shown;
        const char* expected;
    };
    const Case cases[] = {
        {"1.25\n", false, 100, "1.25\\n"},
        {std::string("#14\x00\x7F\xFF\\", 7), false, 100, "#14\\x00\\x7F\\xFF\\\\"},
        {"ABCDEFGH", false, 3, "ABC ... (cut: the reply holds 8 bytes)"},
        {"ABC", true, 100, "ABC ... (cut: the reply holds more than 3 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownReply(c.reply, c.cutByInstrument, c.shown).toStdString(), c.expected)
            << c.expected;
}
