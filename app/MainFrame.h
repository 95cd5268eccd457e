// The program's only top-level window: the menu bar (File, Systems, Panels, Help),
// the central area that holds the shown panel's dialog, and the 300 ms poll
// timer. Its initialisation connects the instrument, probes the companion
// module and creates the panels; its destruction takes them with it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <string>

#include <QTextBrowser>

#include "app/TraceWindow.h"
#include "app/PanelList.h"

class CImportDlg;
class CScpiConsole;
class CWaveDlg;
class QAction;
class QLabel;
class QMenu;
class SfpApp;

inline constexpr const char* kFrameTitle = "kvx7720  ARB/Sweep/Function Generator";
inline constexpr const char* kCompanionProbeMessage =
    "System error encountered while searching for 7721.  This may mean that firmware revision "
    "on 21/20 is wrong.  Exit soft front panel as soon as possible, then remove all 7721's from "
    "frame, set the 7720 servant area to 0 restart the SFP and then select the 'About' from the "
    "menu and check the version.";

// The title's ending while the link to the instrument is lost, and the
// Active lamp's color then.
inline constexpr const char* kLinkLostTitleSuffix = " - link lost";
inline constexpr uint32_t kActiveColorLinkLost = 0xFF0000; // RGB(255, 0, 0)

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    // Created hidden, at its initial rectangle; Initialise shows it. The
    // frame owns the panel objects, built with `app`.
    explicit CMainFrame(SfpApp& app);
    ~CMainFrame() override;

    // Connects the instrument (unless one was installed beforehand, as tools
    // and tests do), probes the companion module, creates the panels, starts
    // the poll timer, shows the Main panel and then the frame.
    void Initialise();

    // The commands of the menus.
    void Reset();
    void Sync();
    void SelfTest();
    // Opens the live instrument's resource again after a lost link.
    void Reconnect();
    void Exit();
    void HelpContents();
    void About();
    // Opens the I/O trace window, or brings it to the front.
    void ShowTrace();
    // Opens the SCPI console (one, kept for the run), or brings it to the
    // front.
    void ShowConsole();
    void ShowPanel(const std::string& title);
    // Opens the Import Waveform window (one, kept for the run), or brings it
    // to the front.
    void ImportWaveform();
    // File > Save Setup and Open Setup: the whole instrument to a setup file
    // and back.
    void SaveSetup();
    void OpenSetup();

    // Applies the menu items' enable rules; runs whenever a menu opens.
    void UpdateMenuItems();

    // Shows an operator's guide in the help window, at its contents; a file
    // that cannot be read is reported with its path.
    void ShowHelpFile(const QString& path);
    // Where Help Contents looks for the guide, in order: next to the
    // installed program, then in the source tree of a build.
    static QStringList HelpFileCandidates();

    // The panel objects and the shown one.
    CPanelList& Panels() { return panelList; }
    QTimer* PollTimer() { return &pollTimer; }
    // The Import Waveform window, null until it is first opened.
    CImportDlg* ImportDialog() const;
    // The status line below the panel: what the last action did, and
    // whether the generator runs.
    QLabel* SaidLabel() const { return saidLabel; }
    QLabel* RunLabel() const { return runLabel; }

    // Set while a poll pass runs.
    int32_t inPoll = 0;

private:
    void BuildMenus();
    void ProbeCompanion();
    void OnTimer();
    // The link to the instrument was found lost, or works again: the title
    // and the Main panel's Active lamp say it.
    void ShowLinkState(bool lost);
    // Shows the application state's status line.
    void ShowStatusLine();

protected:
    // Closing cancels an instrument call that is waited for, and waits for a
    // modal box that is up to end.
    void closeEvent(QCloseEvent* event) override;

private:
    SfpApp& app;
    CPanelList panelList;
    QWidget* panelArea = nullptr;
    QTimer pollTimer;
    QMenu* fileMenu = nullptr;
    QMenu* systemsMenu = nullptr;
    QMenu* panelsMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* modulationItem = nullptr;
    QAction* segmentListItem = nullptr;
    QAction* sequenceListItem = nullptr;
    QAction* frequencyListItem = nullptr;
    QAction* companionItem = nullptr;
    QAction* reconnectItem = nullptr;
    CWaveDlg* waveformDialog = nullptr; // a Qt child of the frame
    QLabel* saidLabel = nullptr;
    QLabel* runLabel = nullptr;
    QPointer<QWidget> helpWindow;
    QPointer<QTextBrowser> helpBrowser;
    QPointer<CTraceWindow> traceWindow;
    QPointer<CScpiConsole> console;
    QPointer<CImportDlg> importDialog;
    // A close request waits for a modal box to end.
    bool closePending = false;
};
