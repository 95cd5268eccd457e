// Preloaded (LD_PRELOAD) into kvx7720-sfp by the whole-program exit test.
// Once the main window has painted it stops the instrument (SIGSTOP to the
// process that $KVX_TEST_STOP_PID names), runs Systems > Sync, presses
// Cancel on the first waiting box and OK on every message box, and once Sync
// has returned, with the cancelled call still on the worker, closes the
// window. Each step is printed on stdout. Whether the program then ends is
// the test's question: this probe never quits it.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/types.h>

namespace {

void Say(const char* step) {
    std::printf("probe: %s\n", step);
    std::fflush(stdout);
}

class CCloseAfterCancel final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
                    if (box)
                        box->accept();
                });
            } else if (!cancelled && widget->objectName() == "instrumentWaitingBox") {
                cancelled = true;
                QTimer::singleShot(0, widget, [widget] {
                    if (auto* cancel = widget->findChild<QPushButton*>())
                        cancel->click();
                    Say("cancelled");
                });
            }
        } else if (!started && event->type() == QEvent::Paint) {
            if (auto* frame = qobject_cast<QMainWindow*>(widget->window())) {
                started = true;
                QTimer::singleShot(0, this, [this, frame = QPointer<QMainWindow>(frame)] {
                    if (frame)
                        Run(frame);
                });
            }
        }
        return false;
    }

private:
    void Run(QMainWindow* frame) {
        const char* pid = std::getenv("KVX_TEST_STOP_PID");
        if (pid == nullptr || ::kill(static_cast<pid_t>(std::atoi(pid)), SIGSTOP) != 0) {
            Say("cannot stop the instrument");
            return;
        }
        Say("stopped");
        for (QAction* action : frame->findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("&Sync")) {
                action->trigger();
                break;
            }
        }
        if (!cancelled) {
            Say("no waiting box");
            return;
        }
        Say("closing");
        frame->close();
    }

    bool started = false;
    bool cancelled = false;
};

void InstallProbe() {
    qApp->installEventFilter(new CCloseAfterCancel(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
