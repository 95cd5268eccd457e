// kvx7720-sfp: the soft front panel. Starts on the generator it finds (or
// the one named with -a), else on the emulation.
#include <QApplication>
#include <QPointer>

#include "app/CommandLine.h"
#include "app/DialogColors.h"
#include "app/MainFrame.h"
#include "app/ProgramIcon.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvx7720-sfp"));
    QApplication::setWindowIcon(ProgramIcon());
    ApplyDialogColors(qtApp);

    // The operator outlives the application state, whose instrument waits
    // through it up to its last call. Qt has taken its own options out of
    // argv by now.
    CQtOperator qtOperator;
    SfpApp app(qtOperator, CommandLine::FromArgs(argc, argv));

    // The toolkit owns the frame: closing it (Exit) deletes it.
    QPointer<CMainFrame> frame = new CMainFrame(app);
    qtOperator.SetWindow(frame);
    qtOperator.SetPollTimer(frame->PollTimer());
    frame->Initialise();

    const int status = QApplication::exec();
    // A frame still there when the loop ends (quit before its deferred
    // deletion ran) goes now, before the application object.
    delete frame.data();
    return status;
}
