// The wait for a slow driver call on Qt: the real operator, the real link
// and worker, a call that blocks until the test lets it go.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

#include "app/QtOperator.h"
#include "app/WaitingBox.h"
#include "instrument/InstrumentLink.h"
#include "support/ModalHelper.h"

namespace {

// A window that counts its paint events.
class CPaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// A driver call that ends when the test says, or after `bound` (a watchdog
// that keeps a broken test from hanging).
struct BlockedCall {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::function<int32_t()> Job(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return [f = released, bound] {
            return f.wait_for(bound) == std::future_status::ready ? 0 : kStatusTimeout;
        };
    }
};

class InstrumentWait : public ::testing::Test {
protected:
    InstrumentWait() {
        window.resize(200, 100);
        button = new QPushButton(QStringLiteral("Output"), &window);
        button->resize(100, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        op.SetWindow(&window);
        op.SetPollTimer(&poll);
        poll.start(kPollIntervalMs);
    }

    // Runs `fn` from the event loop `afterMs` after now.
    static void At(int afterMs, std::function<void()> fn) {
        QTimer::singleShot(afterMs, qApp, std::move(fn));
    }

    CQtOperator op;
    CPaintCounter window;
    QPushButton* button = nullptr;
    int clicks = 0;
    QTimer poll;
    CInstrumentLink link{op};
};

} // namespace

// While a call waits the window keeps painting and timers fire; input made
// before the box and under it is dropped, not replayed; the box names the
// operation and counts; the poll timer is paused and runs again afterwards.
TEST_F(InstrumentWait, WindowStaysAliveInputIsDroppedAndTheBoxShows) {
    BlockedCall call;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    const int paintsBefore = window.paints;
    bool pollActiveDuring = true;
    QString operation;
    QString seconds;
    At(50, [&] {
        // Early input, before the box.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        window.update();
        pollActiveDuring = poll.isActive();
    });
    At(1300, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        if (auto* box = qobject_cast<CWaitingBox*>(FindWaitingBox())) {
            operation = box->findChild<QLabel*>("operation")->text();
            seconds = box->findChild<QLabel*>("seconds")->text();
        }
        call.release.set_value();
    });
    const auto outcome = link.Run("SetOutputState", call.Job());
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_GT(ticks, 5);
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_FALSE(pollActiveDuring);
    EXPECT_EQ(operation, QStringLiteral("SetOutputState"));
    EXPECT_EQ(seconds, QStringLiteral("1 s"));
    EXPECT_TRUE(poll.isActive());
    EXPECT_EQ(FindWaitingBox(), nullptr);
    // Nothing of what was clicked during the wait comes back afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Cancel ends the wait long before the call would end; the modal helper
// armed for the program's next message box leaves the waiting box alone; the
// next call waits for the abandoned one and gets its own answer.
TEST_F(InstrumentWait, CancelGivesUpAtOnceAndTheModalHelperLeavesTheBoxAlone) {
    BlockedCall call;
    QStringList answered;
    AcceptNextModal(&answered);
    QStringList boxTexts;
    CancelWaitingBox(10000, &boxTexts);
    QElapsedTimer clock;
    clock.start();
    const auto outcome = link.Run("GetVoltage", call.Job(std::chrono::seconds(30)));
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.status, kStatusTimeout);
    EXPECT_LT(clock.elapsed(), 20000); // watchdog: far below the call's own 30 s
    ASSERT_EQ(boxTexts.size(), 1);
    EXPECT_TRUE(boxTexts[0].startsWith(QStringLiteral("Waiting for the instrument|GetVoltage|")))
        << boxTexts[0].toStdString();
    EXPECT_TRUE(answered.isEmpty());

    // The next call queues behind the abandoned one, under the same box,
    // and ends once the first has.
    At(300, [&] {
        EXPECT_NE(FindWaitingBox(), nullptr);
        call.release.set_value();
    });
    const auto next = link.Run("GetFrequency", [] { return 5; });
    EXPECT_TRUE(next.ended);
    EXPECT_EQ(next.status, 5);

    // The helper still answers a real message box afterwards.
    op.ShowMessage("Time Out !");
    EXPECT_EQ(answered, QStringList{QStringLiteral("Time Out !")});
}

// Closing the window while a call waits cancels the call at once, and from
// then on nothing holds the program up.
TEST_F(InstrumentWait, ClosingCancelsTheWaitAndSilencesTheRest) {
    BlockedCall call;
    At(400, [&] {
        EXPECT_TRUE(op.WaitingForInstrument());
        op.WindowClosing();
    });
    const auto outcome = link.Run("GetVoltage", call.Job());
    EXPECT_FALSE(outcome.ended);
    EXPECT_FALSE(op.WaitingForInstrument());
    op.ShowMessage("Time Out !"); // shows nothing, returns at once
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    call.release.set_value();
}
