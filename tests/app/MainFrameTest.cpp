/*
 * Drives the main frame as a user would, through menu items, shortcuts and timer ticks, and checks
 * what reaches the instrument, the operator and the panel list. Most tests share the fixture's
 * app, call-logging instrument and recording operator; they plant settings, failures or answers
 * first, then trigger an item and read the logs. Tests of start-up and of the Qt operator build
 * their own app, since the instrument must be in place, or deliberately absent, before Initialise
 * runs. Deletion is partly deferred, so tests of closing run the pending deletes before they look
 * at what is left.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QAbstractButton>
#include <QMenuBar>
#include <QScreen>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "app/QtOperator.h"
#include "app/TraceWindow.h"
#include "instrument/EmulatedInstrument.h"
#include "panels/PanelObjects.h"
#include "support/CodeNumbers.h"
#include "support/FrameFixture.h"
#include "support/ModalHelper.h"

namespace {

using Frame = FrameFixture;

// Separators are written as "-", so comparing the list checks their places along with the order of
// the items.
QStringList Texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

TEST_F(Frame, StartsHiddenAtItsRectangleAndShowsTheMainPanel) {
    frame = new CMainFrame(app);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QString::fromLatin1("kvx7720  ARB/Sweep/Function Generator"));
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // The corner centres a 402 by 404 area, not the 180 by 180 the frame has at this point. On a
    // 1920 by 1080 screen it is (759, 338).
    const QPoint corner((desktop.width() - 402) / 2, (desktop.height() - 404) / 2);
    EXPECT_EQ(frame->pos(), corner);
    EXPECT_EQ(frame->size(), QSize(180, 180));
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);

    // A value other than 0 is planted so that the check below proves Initialise clears it.
    app.settings.sweepPairMode = Code(4);
    frame->Initialise();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), corner);
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()); // no sizing
    EXPECT_EQ(Number(app.settings.sweepPairMode), 0);
    EXPECT_EQ(CurrentTitle(), "Main Panel");
    // Each wait begun during start-up must have been ended, or the wait cursor would stay.
    EXPECT_EQ(op.waitDepth, 0);
    EXPECT_TRUE(frame->PollTimer()->isActive());
    EXPECT_EQ(frame->PollTimer()->interval(), 300);
    // The list order differs from the menu order, and Main Panel is last. Panels are looked up by
    // these titles, so the double blanks in some of them count.
    const char* order[] = {
        "Sequence  List Panel",  "Frequency List  Panel", "Segment List Panel", "Frequency Panel",
        "KVX7721 Control Panel", "Modulation Panel",      "Status Panel",       "Main Panel"};
    ASSERT_EQ(PanelList().panels.size(), std::size(order));
    for (size_t i = 0; i < PanelList().panels.size(); ++i)
        EXPECT_EQ(PanelList().panels[i]->title, order[i]);
}

TEST_F(Frame, TheTraceItemOpensOneModelessWindowThatOutlivesPanelChanges) {
    Start();
    Item(frame->findChild<QMenu*>("systemsMenu"), "&I/O Trace")->trigger();
    // The guarded pointer turns null when the window is deleted, which the last check of this test
    // relies on.
    QPointer<CTraceWindow> window = frame->findChild<CTraceWindow*>("traceWindow");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->isWindow());
    // This instrument is no live one: nothing goes over a wire.
    ASSERT_NE(window->findChild<QLabel*>("emulationNote"), nullptr);

    // A panel change between the two triggers shows that the trace window does not depend on the
    // panel, and the second trigger must find the same window instead of making another.
    Item(frame->findChild<QMenu*>("panelsMenu"), "&Frequency")->trigger();
    Item(frame->findChild<QMenu*>("systemsMenu"), "&I/O Trace")->trigger();
    EXPECT_EQ(frame->findChild<CTraceWindow*>("traceWindow"), window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(CurrentTitle(), "Frequency Panel");

    // The frame takes it with it.
    delete frame.data();
    EXPECT_FALSE(window);
}

TEST_F(Frame, MenusCarryTheirTextsAndEachPanelItemShowsItsPanel) {
    Start();
    const QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Systems");
    EXPECT_EQ(menus[2]->text(), "&Panels");
    EXPECT_EQ(menus[3]->text(), "&Help");
    QMenu* fileMenu = frame->findChild<QMenu*>("fileMenu");
    EXPECT_EQ(Texts(fileMenu),
              QStringList({"&Open Setup...", "&Save Setup...", "Import &Waveform..."}));
    EXPECT_EQ(Item(fileMenu, "&Open Setup...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Item(fileMenu, "&Save Setup...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(
        Texts(frame->findChild<QMenu*>("systemsMenu")),
        QStringList({"&Reset", "&Sync", "Self &Test", "Re&connect", "&I/O Trace",
                               "SCPI Co&nsole", "-", "&Exit"}));
    EXPECT_EQ(Texts(frame->findChild<QMenu*>("helpMenu")),
              QStringList({"&Help Contents", "-", "&About..."}));

    // Texts are compared exactly, so the blank at the end of "&Status " is needed here and
    // wherever the item is looked up by its text.
    EXPECT_EQ(Texts(frame->findChild<QMenu*>("panelsMenu")),
              QStringList({"&Main", "&Frequency", "Modulation", "Se&gment List", "Se&quence List",
                           "Freq &List", "&kvx7721", "&Status ", ""}));

    struct Case {
        const char* item;
        const char* panel;
    };
    // The frame starts on the Main panel, so that item comes last, when another panel is shown and
    // the switch back can be seen.
    const Case cases[] = {
        {"&Frequency", "Frequency Panel"},
        {"Modulation", "Modulation Panel"},
        {"Se&gment List", "Segment List Panel"},
        {"Se&quence List", "Sequence  List Panel"},
        {"Freq &List", "Frequency List  Panel"},
        {"&kvx7721", "KVX7721 Control Panel"},
        {"&Status ", "Status Panel"},
        {"", "Status Panel"},
        {"&Main", "Main Panel"},
    };
    for (const Case& c : cases) {
        QAction* item = Item(frame->findChild<QMenu*>("panelsMenu"), QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(CurrentTitle(), c.panel) << c.item;
        // The title alone would not prove that the panel was built: a panel that is not shown may
        // have no dialog.
        ASSERT_NE(Current()->dialog, nullptr);
        EXPECT_TRUE(Current()->dialog->isVisible()) << c.item;
    }
}

// Sets the three settings directly and compares the enabled state of each item with a table, so no
// instrument call is needed to reach a combination.
TEST_F(Frame, PanelItemsAreEnabledByFunctionFrequencyModeAndCompanion) {
    Start();
    struct Case {
        int16_t function;
        int16_t mode;
        int16_t companion;
        bool modulation, lists, frequencyList, kvx7721;
    };
    // Modulation is on only in the SIN row, the two list items follow function 5, the frequency
    // list follows mode 3, and the last flag follows the companion. The last row, function 5 with
    // mode 3 and no companion, therefore enables both kinds of list at once and nothing else of
    // the four.
    const Case cases[] = {
        {1, 0, 1, true, false, false, true},  // SIN
        {5, 0, 1, false, true, false, true},  // USER
        {0, 3, 0, false, false, true, false}, // DC, LIST, no companion
        {2, 4, 1, false, false, false, true}, // SQU, FSK
        {5, 3, 0, false, true, true, false},
    };
    // These items must stay enabled in every row, whatever the settings are.
    const QStringList always = {"&Main", "&Frequency", "&Status ", ""};
    for (const Case& c : cases) {
        app.settings.functionCode = Code(c.function);
        app.settings.frequencyMode = Code(c.mode);
        app.settings.companionPresent = c.companion;
        // The rules run when the menu opens.
        QMenu* menu = frame->findChild<QMenu*>("panelsMenu");
        // popup() returns at once, unlike exec(), but still announces that the menu is about to
        // show; that is enough to run the rules, and the menu can be hidden again.
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        menu->hide();
        const std::string label = "function " + std::to_string(c.function) + " mode " +
                                  std::to_string(c.mode) + " companion " +
                                  std::to_string(c.companion);
        EXPECT_EQ(Item(menu, "Modulation")->isEnabled(), c.modulation) << label;
        EXPECT_EQ(Item(menu, "Se&gment List")->isEnabled(), c.lists) << label;
        EXPECT_EQ(Item(menu, "Se&quence List")->isEnabled(), c.lists) << label;
        EXPECT_EQ(Item(menu, "Freq &List")->isEnabled(), c.frequencyList) << label;
        EXPECT_EQ(Item(menu, "&kvx7721")->isEnabled(), c.kvx7721) << label;
        for (const QString& text : always)
            EXPECT_TRUE(Item(menu, text)->isEnabled()) << label << " " << text.toStdString();
    }
}

TEST_F(Frame, ResetResetsTheInstrumentAndSwitchesToTheMainPanel) {
    Start();
    // Starting away from the Main panel makes the switch visible, and 3 in the next line makes the
    // clearing of the pair mode visible.
    frame->ShowPanel("Frequency Panel");
    app.settings.sweepPairMode = Code(3);
    QPointer<QWidget> mainBefore = PanelList().FindPanel("Main Panel")->dialog;
    Item(frame->findChild<QMenu*>("systemsMenu"), "&Reset")->trigger();
    EXPECT_EQ(instrument->Count("Reset"), 1);
    EXPECT_EQ(Number(app.settings.sweepPairMode), 0);
    EXPECT_EQ(CurrentTitle(), "Main Panel");
    // Leaving a panel destroys its dialog while the panel itself stays in the list.
    EXPECT_EQ(PanelList().FindPanel("Frequency Panel")->dialog, nullptr);

    // Reset with the Main panel shown rebuilds it.
    QPointer<QWidget> shown = Current()->dialog;
    Item(frame->findChild<QMenu*>("systemsMenu"), "&Reset")->trigger();
    // A null guarded pointer proves the old dialog was deleted. Comparing addresses would not,
    // because the new dialog could be given the same one.
    EXPECT_TRUE(shown.isNull());
    EXPECT_NE(Current()->dialog, nullptr);
}

// On a live instrument Reset asks first; No, the default, sends nothing and
// leaves the panel shown. Yes resets.
TEST_F(Frame, ResetOfALiveInstrumentAsksAndNoSendsNothing) {
    Start();
    frame->ShowPanel("Frequency Panel");
    // This flag is what brings up the question; the test above resets without having an answer
    // prepared.
    instrument->live = 1;
    // Drops the calls made during start-up, so that an empty log below means the refused reset
    // sent nothing at all.
    log->clear();
    Item(frame->findChild<QMenu*>("systemsMenu"), "&Reset")->trigger();
    EXPECT_EQ(op.questions, std::vector<std::string>{"Reset the generator? Its output turns off "
                                                     "and every setting returns to its default."});
    EXPECT_EQ(*log, std::vector<std::string>());
    EXPECT_EQ(CurrentTitle(), "Frequency Panel");

    // Without a prepared answer the operator says No, as it did the first time.
    op.yesNoAnswers = {true};
    Item(frame->findChild<QMenu*>("systemsMenu"), "&Reset")->trigger();
    EXPECT_EQ(instrument->Count("Reset"), 1);
    EXPECT_EQ(CurrentTitle(), "Main Panel");
}

// Both cases run on the same frame, so failures, log and messages are cleared at the start of each
// round.
TEST_F(Frame, SelfTestShowsItsResultOrTheTimeOut) {
    struct Case {
        bool timeOut;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {false, {"Self Test Passed"}},
        {true, {"Time Out !"}},
    };
    Start();
    for (const Case& c : cases) {
        instrument->failures.clear();
        if (c.timeOut)
            instrument->failures["SelfTest"] = kStatusTimeout;
        log->clear();
        op.messages.clear();
        Item(frame->findChild<QMenu*>("systemsMenu"), "Self &Test")->trigger();
        EXPECT_EQ(op.messages, c.messages);
        EXPECT_EQ(op.waitDepth, 0) << "the wait cursor ends";
        // Only the first two calls are compared, because a passed test is followed by calls that
        // read the panel again. The order matters: Abort has to come before SelfTest.
        const std::vector<std::string> sent(log->begin(), log->begin() + 2);
        EXPECT_EQ(sent, (std::vector<std::string>{"Abort", "SelfTest"}));
        // The shown Main panel is re-read before the result shows.
        EXPECT_EQ(instrument->Count("GetFunction") > 0, !c.timeOut);
    }
}

// Uses the real Qt operator in place of the recording one, so a real message box opens and the
// timer is really paused. The operator and the app are declared before the frame and therefore
// outlive it.
TEST(FrameOnQtOperator, PollTimerStopsWhileAnErrorIsReported) {
    CQtOperator qtOperator;
    SfpApp app{qtOperator};
    auto owned = std::make_unique<CCallLogInstrument>();
    // The app takes ownership below; this plain pointer is kept to plant the failure and is valid
    // as long as the app holds the instrument.
    CCallLogInstrument* instrument = owned.get();
    app.instrument = std::move(owned);
    const auto frame = std::make_unique<CMainFrame>(app);
    frame->Initialise();
    qtOperator.SetWindow(frame.get());
    // The operator can pause only a timer it has been given, so this must come before the self
    // test.
    qtOperator.SetPollTimer(frame->PollTimer());
    instrument->failures["SelfTest"] = kStatusTimeout;

    // Starts as true so that the check at the end fails if the callback never runs.
    bool timerActiveUnderBox = true;
    QString text, caption;
    QMessageBox::StandardButtons buttons;
    // Armed before SelfTest() because that call does not return until the box has been answered.
    AnswerNextModal([&](QWidget* modal) {
        timerActiveUnderBox = frame->PollTimer()->isActive();
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    frame->SelfTest();
    EXPECT_EQ(text, "Time Out !");
    EXPECT_EQ(caption, "Kvx7720 Soft Front Panel");
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_FALSE(timerActiveUnderBox);
    // The pause must end with the box, and the interval must survive the restart.
    EXPECT_TRUE(frame->PollTimer()->isActive());
    EXPECT_EQ(frame->PollTimer()->interval(), 300);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Start-up asks for the second output's state to find out whether the companion is there. An
// answer means present; a time-out means absent, without a message; any other error means absent
// too, but is reported.
TEST_F(Frame, CompanionProbeDecidesTheKvx7721Item) {
    struct Case {
        const char* name;
        bool fails;
        int32_t status;
        int16_t present;
        bool message;
    };
    const Case cases[] = {
        {"answers", false, 0, 1, false},
        {"time-out", true, kStatusTimeout, 0, false},
        {"other error", true, static_cast<int32_t>(0xBFFF0000u), 0, true},
    };
    for (const Case& c : cases) {
        // The probe runs inside Initialise, so each case needs an operator, app and frame of its
        // own, with the failure planted before the frame starts.
        RecordingOperator localOp;
        SfpApp localApp{localOp};
        auto owned = std::make_unique<CCallLogInstrument>();
        CCallLogInstrument& probed = *owned;
        if (c.fails)
            probed.failures["GetOutput2State"] = c.status;
        localApp.instrument = std::move(owned);
        auto localFrame = std::make_unique<CMainFrame>(localApp);
        localFrame->Initialise();

        EXPECT_EQ(localApp.settings.companionPresent, c.present) << c.name;
        const std::vector<std::string> expectedCalls =
            c.fails ? std::vector<std::string>{"GetOutput2State", "ErrorQuery", "ErrorQuery"}
                    : std::vector<std::string>{"GetOutput2State"};
        // Only the start of the log is the probe; panel reads may follow. The length is capped at
        // the log's size, so a log that is too short fails the comparison instead of being read
        // past its end.
        const std::vector<std::string> probe(
            probed.log->begin(),
            probed.log->begin() +
                static_cast<long>(std::min(probed.log->size(), expectedCalls.size())));
        EXPECT_EQ(probe, expectedCalls) << c.name;
        // Counts over the whole log: a failed probe queries the error queue exactly twice, and
        // nothing else in start-up does.
        EXPECT_EQ(probed.Count("ErrorQuery"), c.fails ? 2 : 0) << c.name;
        EXPECT_EQ(localOp.messages.size(), c.message ? 1u : 0u) << c.name;
        if (c.message && !localOp.messages.empty()) {
            EXPECT_EQ(localOp.messages[0], kCompanionProbeMessage);
        }
        // Opening the menu runs the enabling rules, which turn the probe's result into the item's
        // state.
        localFrame->findChild<QMenu*>("panelsMenu")->popup(QPoint(0, 0));
        localFrame->findChild<QMenu*>("panelsMenu")->hide();
        EXPECT_EQ(Item(localFrame->findChild<QMenu*>("panelsMenu"), "&kvx7721")->isEnabled(),
                  c.present != 0)
            << c.name;
    }
}

TEST_F(Frame, PollTicksCallEveryPanelUnlessAPassIsRunning) {
    // A panel that counts its polls and notes the frame's inPoll flag from inside the call. The -1
    // stands until the first poll, so it cannot be taken for a flag value.
    struct CCountingPanel final : CPanel {
        CCountingPanel(AppState& app, CMainFrame* frame) : CPanel("counting", app), frame(frame) {}
        void Poll() override {
            ++calls;
            inPollSeen = frame->inPoll;
        }
        CMainFrame* frame;
        int calls = 0;
        int32_t inPollSeen = -1;
    };
    Start();
    auto owned = std::make_unique<CCountingPanel>(app, frame);
    // The list takes over the pointer in the next line, but the panel itself does not move, so
    // this reference stays valid.
    CCountingPanel& counting = *owned;
    PanelList().panels.push_back(std::move(owned));
    QSignalSpy ticks(frame->PollTimer(), &QTimer::timeout);

    // A tick that comes while a pass runs does nothing.
    frame->inPoll = 1;
    // Waits for one timeout; at an interval of 300 ms the 2000 ms leave ample room. The tick must
    // come, or a count of 0 would prove nothing.
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_EQ(counting.calls, 0);

    // The test set the flag by hand, so it has to clear it by hand before a pass can run.
    frame->inPoll = 0;
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_EQ(counting.calls, 1);
    // The flag is 1 while the panels are polled and 0 again afterwards; if it stayed set, all
    // later ticks would be ignored.
    EXPECT_EQ(counting.inPollSeen, 1);
    EXPECT_EQ(frame->inPoll, 0);
}

// Records the order of destruction from inside the instrument's deletion, since afterwards
// everything is gone and the order can no longer be seen.
TEST_F(Frame, ClosingDeletesTheShownDialogOnceThenPanelsThenInstrument) {
    Start();
    frame->ShowPanel("Frequency Panel");
    QWidget* shown = Current()->dialog;
    int deletions = 0;
    QObject::connect(shown, &QObject::destroyed, [&] { ++deletions; });
    // The -1 tells "the instrument was never deleted" apart from "it was deleted before the
    // dialog", which would give 0.
    int deletionsWhenInstrumentWent = -1;
    bool panelsGoneFirst = false;
    instrument->onDelete = [&] {
        deletionsWhenInstrumentWent = deletions;
        panelsGoneFirst = PanelList().panels.empty();
    };
    Item(frame->findChild<QMenu*>("systemsMenu"), "&Exit")->trigger();
    // Objects handed to deleteLater() go only when their deferred deletes are processed.
    RunDeferredDeletes();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(deletions, 1);
    // A 1 here means the shown dialog had already been deleted when the instrument went.
    EXPECT_EQ(deletionsWhenInstrumentWent, 1);
    EXPECT_TRUE(panelsGoneFirst);
    EXPECT_EQ(app.instrument, nullptr);
}

// A close request while a modal box is up leaves the frame in place, from
// under neither the box nor the handler that opened it; it takes effect once
// the box has ended.
TEST_F(Frame, AClosingRequestedUnderAModalBoxTakesEffectWhenTheBoxEnds) {
    Start();
    bool visibleUnderTheBox = false;
    // The callback runs in the box's event loop, below the menu handler. Processing events after
    // close() gives a wrongly early closing its chance to happen, and testing frame first avoids
    // using it if it has gone.
    AnswerNextModal([&](QWidget* box) {
        frame->close();
        QCoreApplication::processEvents();
        visibleUnderTheBox = frame && frame->isVisible();
        box->close();
    });
    Item(frame->findChild<QMenu*>("helpMenu"), "&About...")->trigger();
    EXPECT_TRUE(visibleUnderTheBox);
    // The handler has only just returned, so the frame object must still exist here, whether or
    // not it is about to close.
    ASSERT_FALSE(frame.isNull());
    QElapsedTimer clock;
    clock.start();
    // The closing may come some time after the box ends, so events are run until the frame is
    // hidden or deleted, for 5 seconds at most.
    while (frame && frame->isVisible() && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
    RunDeferredDeletes();
    EXPECT_TRUE(frame.isNull());
}

TEST_F(Frame, HelpContentsOpensTheGuideAtItsContents) {
    Start();
    Item(frame->findChild<QMenu*>("helpMenu"), "&Help Contents")->trigger();
    ASSERT_NE(frame->findChild<QTextBrowser*>("helpBrowser"), nullptr);
    EXPECT_TRUE(frame->findChild<QTextBrowser*>("helpBrowser")->window()->isVisible());
    EXPECT_EQ(frame->findChild<QTextBrowser*>("helpBrowser")->window()->parentWidget(),
              frame.data());
    // Only the end of the path is checked, so the guide may lie in any directory; the fragment is
    // what makes it open at the contents.
    const QUrl source = frame->findChild<QTextBrowser*>("helpBrowser")->source();
    EXPECT_TRUE(source.path().endsWith("/kvx7720.html")) << source.toString().toStdString();
    EXPECT_EQ(source.fragment(), "contents");
    EXPECT_TRUE(frame->findChild<QTextBrowser*>("helpBrowser")->toPlainText().contains("Contents"));
    EXPECT_TRUE(op.messages.empty());

    frame->ShowHelpFile("/nonexistent/share/kvx7720.html");
    // A guide that cannot be found gives one message, and the message names the path that was
    // tried.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("/nonexistent/share/kvx7720.html"), std::string::npos);
}

TEST_F(Frame, F1OpensTheGuideAndCtrlQExitsFromThePanelsToo) {
    Start();
    QAction* help = Item(frame->findChild<QMenu*>("helpMenu"), "&Help Contents");
    QAction* exit = Item(frame->findChild<QMenu*>("systemsMenu"), "&Exit");
    // The keys the menus show.
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    frame->ShowPanel("Frequency Panel");
    // The key goes to the panel's dialog and not to the frame, to show that the shortcut works
    // while a panel has the keyboard.
    QWidget* panel = Current()->dialog;
    ASSERT_NE(panel, nullptr);
    // Keys reach a program only while one of its windows is active.
    panel->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    QTest::keyClick(panel, Qt::Key_F1);
    ASSERT_NE(frame->findChild<QTextBrowser*>("helpBrowser"), nullptr);
    EXPECT_TRUE(frame->findChild<QTextBrowser*>("helpBrowser")->window()->isVisible());

    // From the guide's own window as well.
    QTest::keyClick(frame->findChild<QTextBrowser*>("helpBrowser"), Qt::Key_Q, Qt::ControlModifier);
    // The exit may delete the frame by a deferred delete, so this must run before the frame is
    // checked.
    RunDeferredDeletes();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app.instrument, nullptr);
}

} // namespace

namespace {

TEST(FrameStart, WithoutAGeneratorItRunsOnTheEmulation) {
    // No VISA library to be found: start-up falls back to the emulation.
    qputenv("KVX7720_VISA_LIBRARY", "/nonexistent/libvisa-for-this-test.so");
    RecordingOperator op;
    // The app is left without an instrument, so Initialise has to find one itself.
    SfpApp app{op};
    auto frame = std::make_unique<CMainFrame>(app);
    frame->Initialise();
    // The variable belongs to the whole process; left set, it would reach later tests.
    qunsetenv("KVX7720_VISA_LIBRARY");

    // The cast gives null for any other kind of instrument, so this checks the type that start-up
    // chose.
    EXPECT_NE(dynamic_cast<CEmulatedInstrument*>(app.instrument.get()), nullptr);
    EXPECT_EQ(app.activeColour, kActiveColorEmulated);
    EXPECT_EQ(op.waitDepth, 0);
    // The emulation answers the companion probe, so the companion counts as present.
    EXPECT_EQ(app.settings.companionPresent, 1);
    // The emulation's function is Sine once the Main panel has read it.
    EXPECT_EQ(Number(app.settings.functionCode), 1);
    QMenu* panels = frame->findChild<QMenu*>("panelsMenu");
    // With function 1 and the companion present, the rules should turn Modulation and the kvx7721
    // item on and both segment and sequence lists off, as in the SIN row of the table test.
    panels->popup(QPoint(0, 0));
    panels->hide();
    EXPECT_TRUE(FrameFixture::Item(panels, "Modulation")->isEnabled());
    EXPECT_FALSE(FrameFixture::Item(panels, "Se&gment List")->isEnabled());
    EXPECT_FALSE(FrameFixture::Item(panels, "Se&quence List")->isEnabled());
    EXPECT_TRUE(FrameFixture::Item(panels, "&kvx7721")->isEnabled());
    // Reconnect is for a live instrument only.
    EXPECT_FALSE(
        FrameFixture::Item(frame->findChild<QMenu*>("systemsMenu"), "Re&connect")->isEnabled());
}

} // namespace
