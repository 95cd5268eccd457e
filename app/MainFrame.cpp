#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AboutDlg.h"
#include "app/ProgramIcon.h"
#include "app/ScpiConsole.h"
#include "app/SfpApp.h"
#include "app/TraceWindow.h"
#include "instrument/InstrumentIdentity.h"
#include "instrument/InstrumentLink.h"
#include "instrument/Operator.h"
#include "instrument/ReportInstrumentError.h"
#include "controls/LedIndicator.h"
#include "panels/MainDlg.h"
#include "lists/WaveDlg.h"
#include "lists/ListPanelObjects.h"
#include "waveforms/ImportDlg.h"
#include "panels/PanelObjects.h"
#include "framework/PanelDlg.h"
#include "framework/PanelOps.h"
#include "setups/SetupFile.h"
#include "setups/SetupTransfer.h"

namespace {

constexpr int kPollPeriodMs = 300;
// How often a close held back by a modal box looks again.
constexpr int kCloseRetryMs = 20;

constexpr const char* kResetQuestion =
    "Reset the generator? Its output turns off and every setting returns to its default.";
// The program and its version, as a saved setup records them.
constexpr const char* kSetupProgramName = "kvx7720-sfp " KVX_PROGRAM_VERSION;

// Caption, system menu and minimize box; no maximize box. The fixed size
// the panels give the frame takes away the sizing border.
constexpr Qt::WindowFlags kFrameFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowCloseButtonHint;

} // namespace

CMainFrame::CMainFrame(SfpApp& application) : QMainWindow(nullptr, kFrameFlags), app(application) {
    setWindowTitle(QString::fromLatin1(kFrameTitle));
    setWindowIcon(ProgramIcon());
    // Exit, and closing the window, destroy the frame; the toolkit owns it.
    setAttribute(Qt::WA_DeleteOnClose);
    panelArea = new QWidget(this);
    panelArea->setObjectName(QStringLiteral("panelArea"));
    setCentralWidget(panelArea);
    BuildMenus();

    // The status line: the last action's result on the left, the run state
    // on the right. It lies below the panel and moves none of its controls.
    auto* line = new QStatusBar(this);
    line->setSizeGripEnabled(false);
    saidLabel = new QLabel(line);
    saidLabel->setObjectName(QStringLiteral("said"));
    saidLabel->setTextFormat(Qt::PlainText);
    runLabel = new QLabel(line);
    runLabel->setObjectName(QStringLiteral("runState"));
    line->addWidget(saidLabel, 1);
    line->addPermanentWidget(runLabel);
    setStatusBar(line);
    app.status.changed = [this] { ShowStatusLine(); };
    ShowStatusLine();

    // Centred on a 402 x 404 window, 180 x 180 until the first panel fits it.
    QRect desktop(0, 0, 1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->geometry();
    move(desktop.x() + (desktop.width() - 402) / 2, desktop.y() + (desktop.height() - 404) / 2);
    setFixedSize(180, 180);

    pollTimer.setInterval(kPollPeriodMs);
    connect(&pollTimer, &QTimer::timeout, this, &CMainFrame::OnTimer);
}

CMainFrame::~CMainFrame() {
    pollTimer.stop();
    app.status.changed = nullptr;
    // The window's children go first: the shown panel's dialog with its
    // controls, and the help window.
    delete takeCentralWidget();
    panelArea = nullptr;
    delete helpWindow.data();
    delete traceWindow.data();
    delete importDialog.data();
    // Then the panel objects and the instrument (a live one closes its driver
    // session).
    panelList.Clear();
    app.instrument.reset();
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();

    // Each command is one operator action: an instrument error that nothing
    // inside it caught ends it here, is reported, and never leaves the Qt
    // slot.
    // A command that failed without saying so says that it failed.
    auto command = [this](QMenu* menu, const char* text, void (CMainFrame::*run)()) {
        QString name = QString::fromLatin1(text);
        name.remove(QLatin1Char('&'));
        connect(menu->addAction(QString::fromLatin1(text)), &QAction::triggered, this,
                [this, run, name = name.toStdString()] {
                    const unsigned sayings = app.status.sayings;
                    if (!OperatorAction(app, [this, run] { (this->*run)(); }) &&
                        app.status.sayings == sayings)
                        app.status.Say(name + " failed");
                });
    };
    // File comes first; its items are added here in the order they show.
    fileMenu = bar->addMenu(tr("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QAction* openSetup = fileMenu->addAction(tr("&Open Setup..."));
    openSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openSetup, &QAction::triggered, this,
            [this] { OperatorAction(app, [this] { OpenSetup(); }); });
    QAction* saveSetup = fileMenu->addAction(tr("&Save Setup..."));
    saveSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveSetup, &QAction::triggered, this,
            [this] { OperatorAction(app, [this] { SaveSetup(); }); });
    connect(fileMenu->addAction(tr("Import &Waveform...")), &QAction::triggered, this,
            [this] { OperatorAction(app, [this] { ImportWaveform(); }); });

    systemsMenu = bar->addMenu(QStringLiteral("&Systems"));
    systemsMenu->setObjectName(QStringLiteral("systemsMenu"));
    command(systemsMenu, "&Reset", &CMainFrame::Reset);
    command(systemsMenu, "&Sync", &CMainFrame::Sync);
    command(systemsMenu, "Self &Test", &CMainFrame::SelfTest);
    command(systemsMenu, "Re&connect", &CMainFrame::Reconnect);
    reconnectItem = systemsMenu->actions().back();
    command(systemsMenu, "&I/O Trace", &CMainFrame::ShowTrace);
    command(systemsMenu, "SCPI Co&nsole", &CMainFrame::ShowConsole);
    systemsMenu->addSeparator();
    command(systemsMenu, "&Exit", &CMainFrame::Exit);
    // The desktop's usual keys, shown in the menus; they work from the panel
    // windows too.
    systemsMenu->actions().back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    systemsMenu->actions().back()->setShortcutContext(Qt::ApplicationShortcut);

    panelsMenu = bar->addMenu(QStringLiteral("&Panels"));
    panelsMenu->setObjectName(QStringLiteral("panelsMenu"));
    auto addPanel = [this](const char* text, const char* title) {
        QAction* item = panelsMenu->addAction(QString::fromLatin1(text));
        const std::string panelTitle = title;
        connect(item, &QAction::triggered, this, [this, panelTitle] {
            OperatorAction(app, [this, &panelTitle] { ShowPanel(panelTitle); });
        });
        return item;
    };
    addPanel("&Main", kMainPanelTitle);
    addPanel("&Frequency", kFrequencyPanelTitle);
    modulationItem = addPanel("Modulation", kModulationPanelTitle);
    segmentListItem = addPanel("Se&gment List", kSegmentListPanelTitle);
    sequenceListItem = addPanel("Se&quence List", kSequenceListPanelTitle);
    frequencyListItem = addPanel("Freq &List", kFrequencyListPanelTitle);
    companionItem = addPanel("&kvx7721", kCompanionPanelTitle);
    addPanel("&Status ", kStatusPanelTitle);
    addPanel("", kStatusPanelTitle);

    helpMenu = bar->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    command(helpMenu, "&Help Contents", &CMainFrame::HelpContents);
    helpMenu->actions().back()->setShortcuts(QKeySequence::HelpContents);
    helpMenu->actions().back()->setShortcutContext(Qt::ApplicationShortcut);
    helpMenu->addSeparator();
    command(helpMenu, "&About...", &CMainFrame::About);

    for (QMenu* menu : {fileMenu, systemsMenu, panelsMenu, helpMenu})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenuItems);
}

void CMainFrame::UpdateMenuItems() {
    const InstrumentSettings& s = app.settings;
    modulationItem->setEnabled(s.functionCode == FunctionCode::Sine);
    segmentListItem->setEnabled(s.functionCode == FunctionCode::User);
    sequenceListItem->setEnabled(s.functionCode == FunctionCode::User);
    frequencyListItem->setEnabled(s.frequencyMode == FrequencyMode::List);
    companionItem->setEnabled(s.companionPresent != 0);
    reconnectItem->setEnabled(app.instrument && app.instrument->live != 0);
}

void CMainFrame::Initialise() {
    app.settings.sweepPairMode = SweepPairMode::StartStop;
    {
        const CWaitCursor wait(app.op);
        if (!app.instrument)
            app.ConnectInstrument();
        CCallGate* gate = CallGateOf(app.instrument.get());
        if (gate)
            gate->SetLinkListener([this](bool lost) { ShowLinkState(lost); });
        // The start-up sequence is one action for the call rules.
        const CActionScope startUp(gate);
        ProbeCompanion();
        // The waveform window stays, hidden until a segment is plotted, for
        // the whole run; as the frame's child it goes after the panels and
        // the instrument.
        if (waveformDialog == nullptr) {
            waveformDialog = new CWaveDlg(this);
            waveformDialog->setObjectName(QStringLiteral("waveformWindow"));
        }
        panelList.CreatePanels(app, waveformDialog);
        pollTimer.start(kPollPeriodMs);
        ShowPanel(kMainPanelTitle);
    }
    show();
}

void CMainFrame::ProbeCompanion() {
    CInstrument& instrument = *app.instrument;
    app.settings.companionPresent = 1;
    // Its time-out only says that no kvx7721 is fitted: the calls after it
    // still go to the instrument.
    const CCallGate::Exempt exempt(CallGateOf(&instrument));
    try {
        OnOff state = OnOff::Off;
        instrument.GetOutput2State(&state);
    } catch (const InstrumentError&) {
        // A time-out means, silently, that no companion module is fitted.
        app.settings.companionPresent = 0;
        if (instrument.GetLastStatus() != kStatusTimeout)
            app.op.ShowMessage(kCompanionProbeMessage);
        // Empty the error queue of the failed query.
        int32_t code = 0;
        instrument.ErrorQuery(&code);
        instrument.ErrorQuery(&code);
    }
}

void CMainFrame::OnTimer() {
    if (inPoll != 0)
        return;
    inPoll = 1;
    OperatorAction(app, [this] {
        for (const auto& panel : panelList.panels)
            panel->Poll();
    });
    inPoll = 0;
    app.ReportTraceFileTrouble();
}

void CMainFrame::ShowPanel(const std::string& title) {
    panelList.ShowPanel(panelArea, title);
}

void CMainFrame::ShowStatusLine() {
    // The text is elided to the line's width; the whole of it is the tip.
    const QString said = QString::fromStdString(app.status.said);
    saidLabel->setToolTip(said);
    saidLabel->setText(saidLabel->fontMetrics().elidedText(
        said, Qt::ElideMiddle, std::max(40, width() - runLabel->sizeHint().width() - 24)));
    runLabel->setText(QString::fromLatin1(RunStateText(app.status.run)));
}

void CMainFrame::Reset() {
    // A live generator's output turns off: the operator says so first.
    if (app.instrument->live && !app.op.AskYesNo(kResetQuestion))
        return;
    app.status.runMayChange = true;
    app.instrument->Reset();
    app.settings.sweepPairMode = SweepPairMode::StartStop;
    ShowPanel(kMainPanelTitle);
    app.status.Say("Generator reset to its defaults");
}

void CMainFrame::Sync() {
    CPanel* shown = panelList.currentPanel;
    if (!shown)
        return;
    shown->Refresh();
    const auto* dialog = qobject_cast<const CPanelDlg*>(shown->dialog.data());
    app.status.Say(dialog && dialog->lastActionFailed ? "Reading the panel failed"
                                                      : "Panel read from the instrument");
}

void CMainFrame::SelfTest() {
    CInstrument& instrument = *app.instrument;
    std::string message;
    try {
        const CWaitCursor wait(app.op);
        app.status.runMayChange = true;
        instrument.Abort();
        int32_t result = 0;
        // Copied at once: the text lives in the instrument's buffer, which
        // the refresh below may reuse.
        const char* text = instrument.SelfTest(&result);
        message = text ? text : "";
        Sync();
    } catch (const InstrumentError&) {
        ReportInstrumentError(app.op, instrument, instrument.GetLastStatus());
        app.status.Say("Self Test failed");
        return;
    }
    app.status.Say("Self test done: " + message);
    app.op.ShowMessage(message);
}

void CMainFrame::Reconnect() {
    auto* owner = dynamic_cast<CLinkOwner*>(app.instrument.get());
    if (!owner)
        return;
    CInstrument& instrument = *app.instrument;
    std::string why;
    {
        const CWaitCursor wait(app.op);
        why = owner->Reopen();
        if (why.empty()) {
            // The identity check of discovery: the reply starts with the
            // generator's identity text.
            const std::string identity = instrument.QueryIdentity();
            if (identity.rfind(kIdentityPrefix, 0) != 0) {
                owner->Link().Gate().LinkLostAgain();
                why = "The instrument at " + app.resourceName +
                      " does not answer as a kvx7720: " + identity;
            }
        }
        if (why.empty()) {
            ProbeCompanion();
            // Rebuilt, the shown panel reads what the instrument now holds.
            if (CPanel* shown = panelList.currentPanel)
                ShowPanel(std::string(shown->title));
        }
    }
    if (!why.empty())
        app.op.ShowMessage(why);
}

void CMainFrame::SaveSetup() {
    const std::string path = app.op.ChooseFileToSave();
    if (path.empty())
        return;
    InstrumentSetup setup;
    {
        // Read fresh from the instrument; a failure ends the action with its
        // report, and nothing is written.
        const CWaitCursor wait(app.op);
        setup = ReadInstrumentSetup(*app.instrument, app.settings.companionPresent != 0);
    }
    setup.program = kSetupProgramName;
    AddEditorLists(setup, app.settings);
    const FileWriteResult written = WriteSetupFile(path, setup);
    if (!written.ok)
        app.op.ShowMessage(written.error);
}

void CMainFrame::OpenSetup() {
    const std::string path = app.op.ChooseFileToOpen();
    if (path.empty())
        return;
    // Read and checked whole before anything is sent.
    const SetupReadResult read = ReadSetupFile(path);
    if (!read.ok) {
        app.op.ShowMessage("The setup was not opened: " + read.error);
        return;
    }
    const InstrumentSetup& setup = read.setup;
    CInstrument& instrument = *app.instrument;
    // Only between two known instruments: the emulation takes any setup.
    const std::string identity = InstrumentIdentityText(instrument);
    if (!setup.identity.empty() && !identity.empty() && setup.identity != identity) {
        const QString question =
            tr("This setup was saved from another instrument:\n%1\n\nThis one is:\n%2\n\n"
               "Restore it here?")
                .arg(QString::fromStdString(setup.identity), QString::fromStdString(identity));
        if (QMessageBox::question(this, QString::fromLatin1(kFrameTitle), question) !=
            QMessageBox::Yes)
            return;
    }

    RestoreOutcome outcome;
    {
        const CWaitCursor wait(app.op);
        outcome = RestoreInstrumentSetup(instrument, setup, app.settings.companionPresent != 0);
        ApplyEditorLists(setup, app.settings);
    }

    // One report: what was skipped and what the instrument refused.
    std::string report;
    if (!read.unknownKeys.empty()) {
        report += "Unknown entries, skipped:";
        for (const std::string& key : read.unknownKeys)
            report += "\n  " + key;
    }
    if (!outcome.refused.empty()) {
        if (!report.empty())
            report += "\n\n";
        report += "The instrument refused:";
        for (const RefusedSetting& refused : outcome.refused)
            report += "\n  " + refused.key + ": " + refused.message;
    }
    if (outcome.stoppedStatus != 0) {
        if (!report.empty())
            app.op.ShowMessage(report);
        // The display follows what the instrument took before it stopped:
        // read back in an action of its own, since this one's remaining
        // calls fail at once after a time-out or a cancel.
        QTimer::singleShot(0, this, [this] { OperatorAction(app, [this] { Sync(); }); });
        throw InstrumentError();
    }
    // The settings that decide which panels the menus offer, and the shown
    // panel, are read back from what the instrument now holds.
    instrument.GetFunction(&app.settings.functionCode);
    instrument.GetFrequencyMode(&app.settings.frequencyMode);
    if (CPanel* shown = panelList.currentPanel)
        ShowPanel(std::string(shown->title));
    if (!report.empty())
        app.op.ShowMessage(report);
}

void CMainFrame::ShowLinkState(bool lost) {
    QString title = QString::fromLatin1(kFrameTitle);
    if (lost)
        title += QString::fromLatin1(kLinkLostTitleSuffix);
    setWindowTitle(title);
    app.activeColour = lost ? kActiveColorLinkLost : kActiveColorLive;
    // The lamp of a Main panel on show changes at once; one built later
    // takes the color from the application state.
    CPanel* shown = panelList.currentPanel;
    if (auto* main = shown ? qobject_cast<CMainDlg*>(shown->dialog.data()) : nullptr) {
        main->lamp->lampColor = QColor::fromRgb(app.activeColour);
        main->lamp->update();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // From a close request on nothing more is shown and no call is waited
    // for: a wait under way is cancelled, and the handler that waits goes on
    // with a cancelled call and unwinds. Closing the session when the frame
    // goes then shows no box either.
    COperator& op = app.op;
    op.WindowClosing();
    // While a modal box is up (the waiting box until its loop has ended, a
    // message box until it is answered) the frame stays: it takes effect
    // once the box has ended, so that no box is left without its window.
    if (op.WaitingForInstrument() || QApplication::activeModalWidget() != nullptr) {
        event->ignore();
        if (!closePending) {
            closePending = true;
            QTimer::singleShot(kCloseRetryMs, this, [this] {
                closePending = false;
                close();
            });
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::Exit() {
    close();
}

QStringList CMainFrame::HelpFileCandidates() {
    // KVX_HELP_FILE is relative to the program's folder, from the install
    // dirs the build was configured with; the build tree has the same layout.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/" KVX_HELP_FILE)};
}

void CMainFrame::HelpContents() {
    const QStringList candidates = HelpFileCandidates();
    for (const QString& path : candidates) {
        if (QFileInfo(path).isReadable()) {
            ShowHelpFile(QFileInfo(path).canonicalFilePath());
            return;
        }
    }
    QStringList tried;
    for (const QString& path : candidates)
        tried << QFileInfo(path).absoluteFilePath();
    app.op.ShowMessage("Unable to open the help file " +
                       tried.join(QStringLiteral(" or ")).toStdString());
}

void CMainFrame::ShowHelpFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        app.op.ShowMessage("Unable to open the help file " + path.toStdString());
        return;
    }
    if (!helpWindow) {
        // A window of its own that the frame owns and takes with it.
        auto* window = new QWidget(this, Qt::Window);
        window->setWindowTitle(QStringLiteral("kvx7720 Soft Front Panel Help"));
        window->resize(640, 560);
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        browser->setOpenExternalLinks(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        helpWindow = window;
        helpBrowser = browser;
    }
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    url.setFragment(QStringLiteral("contents"));
    helpBrowser->setSource(url);
    helpWindow->show();
    helpWindow->raise();
}

void CMainFrame::ShowTrace() {
    if (!traceWindow) {
        // A window of its own, kept across panel changes; the frame owns it.
        CInstrument* instrument = app.instrument.get();
        traceWindow =
            new CTraceWindow(app.op, instrument && instrument->live ? &app.trace : nullptr, this);
    }
    traceWindow->show();
    traceWindow->raise();
}

void CMainFrame::ShowConsole() {
    if (!console) {
        // A window of its own, kept across panel changes; the frame owns it.
        // What it sends is followed by a read-back of the shown panel.
        console = new CScpiConsole(
            app, [this] { Sync(); }, this);
    }
    console->show();
    console->raise();
}

CImportDlg* CMainFrame::ImportDialog() const {
    return importDialog.data();
}

void CMainFrame::ImportWaveform() {
    if (!importDialog)
        importDialog = new CImportDlg(this, app);
    importDialog->Open();
}

void CMainFrame::About() {
    CAboutDlg about(app, this);
    about.exec();
}
