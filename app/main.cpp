// kvx7720-sfp: the soft front panel. Starts on the generator it finds (or
// the one named with -a), else on the emulation.
#include <QApplication>
#include <QPointer>

#include <cstdio>

#include "app/CommandLine.h"
#include "app/DialogColors.h"
#include "app/MainFrame.h"
#include "app/ProgramIcon.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "controls/DialogUnits.h"

int main(int argc, char** argv) {
    // --help and --version answer on the terminal before any window system is
    // needed. Qt's own options are still in argv here; they hold neither word.
    if (const CommandLine asked = CommandLine::FromArgs(argc, argv);
        asked.HelpAsked() || asked.VersionAsked()) {
        std::fputs(asked.HelpAsked() ? CommandLine::Usage() : "kvx7720-sfp " KVX_VERSION "\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvx7720-sfp"));
    QApplication::setApplicationVersion(QStringLiteral(KVX_VERSION));
    // The desktop entry's name, so that a desktop shell pairs the window with
    // its entry (and the window's class with StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kvx7720.sfp"));
    QApplication::setWindowIcon(ProgramIcon());
    ApplyDialogColors(qtApp);
    // Menus, message boxes and panels share the dialog font, so that one
    // font engine serves every text the window shows.
    QApplication::setFont(DialogFont());

    // The operator outlives the application state, whose instrument waits
    // through it up to its last call. Qt has taken its own options out of
    // argv by now.
    CQtOperator qtOperator;
    SfpApp app(qtOperator, CommandLine::FromArgs(argc, argv));

    // The toolkit owns the frame: closing it (Exit) deletes it.
    QPointer<CMainFrame> frame = new CMainFrame(app);
    // The program ends with its window: once the frame is gone, and with it
    // the instrument's session, the event loop has nothing left to serve.
    QObject::connect(frame, &QObject::destroyed, &qtApp, [] { QCoreApplication::exit(0); });
    qtOperator.SetWindow(frame);
    qtOperator.SetPollTimer(frame->PollTimer());
    frame->Initialise();

    const int status = QApplication::exec();
    // A frame still there when the loop ends (quit before its deferred
    // deletion ran) goes now, before the application object.
    delete frame.data();
    return status;
}
