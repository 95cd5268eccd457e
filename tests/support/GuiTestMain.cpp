// main() of the GUI tests: GoogleTest first (it edits the arguments), then
// the QApplication that every widget needs. The tests never need a display:
// without a platform chosen (as when ctest lists the tests) they run on the
// offscreen one. Each test runs in a home of its own (see TestHomes.h), and
// what one test leaves behind in the application is cleared before the
// next: answers it armed for dialogs that never opened, windows it did not
// delete, deletions still queued.
#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <gmock/gmock.h>

#include <memory>

#include "support/ModalHelper.h"
#include "support/TestHomes.h"

namespace {

class CLeftoverSweeper final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        DisarmModalAnswers();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Qt keeps the folder of its own settings (the file dialog's history
    // among them) from their first use: each test's is given it afresh.
    auto homes = std::make_unique<TestHomes>([](const std::string& configHome) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(configHome));
    });
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CLeftoverSweeper sweeper;
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(homes.get());
    listeners.Append(&sweeper);
    const int status = RUN_ALL_TESTS();
    listeners.Release(&sweeper);
    listeners.Release(homes.get());
    return status;
}
