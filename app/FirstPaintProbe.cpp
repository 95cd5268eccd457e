// Start-up timing for the benchmark and the whole-program tests, kept out of
// the program itself: a library that is preloaded (LD_PRELOAD) into a Qt
// Widgets program. Once the application object exists it presses OK on every
// message box that opens, and once the first main window has painted it
// prints "first-paint loaded=<ns> painted=<ns>" on stdout (the times on
// CLOCK_MONOTONIC: libraries loaded, and painted) and quits the event loop,
// so that a script can time the start-up of the whole process.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Taken while the preloaded library's static objects are built: the program
// and its libraries are loaded and linked by then, and main has not begun.
const long long loadedNs = MonotonicNs();

class CFirstPaintWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                // Answered from its own event loop, once it runs.
                QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
                    if (box)
                        box->accept();
                });
            }
        } else if (event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(widget->window())) {
            // The whole window paints in this pass; report once it is done.
            done = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("first-paint loaded=%lld painted=%lld\n", loadedNs, MonotonicNs());
                std::fflush(stdout);
                qApp->removeEventFilter(this);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool done = false;
};

void InstallWatcher() {
    // Owned by the application object, which takes it along when it goes.
    qApp->installEventFilter(new CFirstPaintWatcher(qApp));
}

} // namespace

// Runs as the application object is built, before main() goes on.
Q_COREAPP_STARTUP_FUNCTION(InstallWatcher)
