#include "app/FirstPaintProbe.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

QTimer* boxAnswerer = nullptr;

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Taken while the program's static objects are built: the libraries are
// loaded and linked by then, and main has not begun.
const long long loadedNs = MonotonicNs();

class CPaintWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            // Let this paint finish, then report and leave.
            QTimer::singleShot(0, qApp, [] {
                // The times on CLOCK_MONOTONIC, so that the caller can split
                // the start-up into loading and the program's own work.
                std::printf("first-paint loaded=%lld painted=%lld\n", loadedNs, MonotonicNs());
                std::fflush(stdout);
                if (boxAnswerer)
                    boxAnswerer->stop();
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen = false;
};

} // namespace

bool FirstPaintProbe::Requested() {
    const char* value = std::getenv("KVX7720_EXIT_AFTER_FIRST_PAINT");
    return value != nullptr && *value != '\0';
}

void FirstPaintProbe::AnswerMessageBoxes() {
    if (boxAnswerer)
        return;
    boxAnswerer = new QTimer(qApp);
    boxAnswerer->setInterval(1);
    QObject::connect(boxAnswerer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    boxAnswerer->start();
}

void FirstPaintProbe::QuitAfterFirstPaint(QWidget* widget) {
    if (widget == nullptr)
        return;
    widget->installEventFilter(new CPaintWatcher(widget));
}
