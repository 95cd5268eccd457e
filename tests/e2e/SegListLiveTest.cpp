// The Segment List panel on the real driver and VISA libraries against the
// simulator: a segment typed point by point is sent, found in the catalog,
// read back point for point through the simulator's own list queries, and
// removed again. It runs under a locale whose decimal point is a comma, in
// which a point printed with the locale's comma would split in two.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "controls/EditField.h"
#include "controls/Engineering.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "e2e/LiveRig.h"
#include "lists/CatalogNames.h"
#include "lists/SegListDlg.h"
#include "lists/WaveDlg.h"
#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"
#include "support/CaseNames.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"
#include "support/TestLocale.h"

namespace {

TEST(SegListLive, ATypedSegmentIsSentListedReadBackAndRemoved) {
    UseBuildLibraries();
    LiveRig rig(Transport::Socket);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();

    RecordingOperator op;
    SfpApp app{op};
    app.instrument = rig.Open(op);
    ASSERT_TRUE(app.instrument) << rig.Error();
    // Amplitudes in volts, 2 V: the point values may then lie in -2..2.
    app.instrument->SetVoltageUnit(VoltageUnit::Volts, 1);
    app.instrument->SetVoltage(2.0, 1);
    CSegListObj panel(app);
    CWaveDlg waveform;
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    auto* dialog = new CSegListDlg(frame.centralWidget(), panel, &waveform);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    // One arrow click reads the amplitude for the point value's range; then
    // each point is chosen by its number and typed.
    QTest::mouseClick(dialog->currentPointSpin, Qt::LeftButton, {},
                      QPoint(dialog->currentPointSpin->width() / 2, 1));
    ASSERT_EQ(dialog->pointValue->realMinimum, -2.0);
    const std::vector<std::string> typed = {"0", "1.5", "0.25", "-1.75"};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        dialog->currentPoint->setFocus();
        dialog->currentPoint->selectAll();
        QTest::keyClicks(dialog->currentPoint, QString::number(i + 1));
        AnswerNextModalWithText(QString::fromStdString(typed[i]));
        QTest::mouseClick(dialog->pointValue, Qt::LeftButton);
    }
    dialog->segName->setFocus();
    QTest::keyClicks(dialog->segName, QStringLiteral("zigzag"));
    QTest::mouseClick(dialog->sendSegmentButton, Qt::LeftButton);
    EXPECT_EQ(op.messages, std::vector<std::string>());

    QTest::mouseClick(dialog->showSegmentsButton, Qt::LeftButton);
    ASSERT_EQ(op.catalogs.size(), 1u);
    EXPECT_EQ(op.catalogs[0], std::vector<std::string>{"ZIGZAG"});
    EXPECT_EQ(rig.Query("SOUR:LIST:SEGM:SEL?"), "ZIGZAG");
    EXPECT_EQ(rig.Query("SOUR:LIST:SEGM:VOLT:POIN?"), "4");
    EXPECT_EQ(Reals(rig.Query("SOUR:LIST:SEGM:VOLT?")),
              (std::vector<double>{0.0, 1.5, 0.25, -1.75}));

    QTest::mouseClick(dialog->removeSegmentButton, Qt::LeftButton);
    EXPECT_TRUE(dialog->segName->text().isEmpty());
    EXPECT_EQ(SplitCatalog(rig.Query("SOUR:LIST:SEGM:CAT?")), std::vector<std::string>());
    EXPECT_EQ(rig.State()["errors"], "");
    EXPECT_EQ(op.messages, std::vector<std::string>());
}

// One arrow press steps one point whatever the instrument's delay and the
// click's length: the release may come while the amplitude read of the press
// is still under way, when the waiting operator drops it.
struct SpinCase {
    const char* name;
    Transport transport;
    int delayMs; // before each amplitude reply
    int clickMs; // from press to release
};

KVX_PRINT_CASE_BY_NAME(SpinCase)

class SpinLive : public testing::TestWithParam<SpinCase> {};

TEST_P(SpinLive, FiftyClicksStepFiftyPoints) {
    const SpinCase& c = GetParam();
    UseBuildLibraries();
    LiveRig rig(c.transport);
    ASSERT_TRUE(rig.Start({"--delay-header", "VOLT?:" + std::to_string(c.delayMs)})) << rig.Error();

    CQtOperator op;
    SfpApp app{op};
    app.instrument = rig.Open(op);
    ASSERT_TRUE(app.instrument) << rig.Error();
    app.settings.segmentList.length = 60;
    CSegListObj panel(app);
    CWaveDlg waveform;
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    op.SetWindow(&frame);
    auto* dialog = new CSegListDlg(frame.centralWidget(), panel, &waveform);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    // The panel opens on the last point; the clicks start from point 1.
    dialog->currentPoint->setText(QStringLiteral("1"));
    dialog->ApplyCurrent();
    ASSERT_EQ(app.settings.segmentList.current, 1);
    CSpinArrows* spin = dialog->currentPointSpin;
    QWindow* window = frame.windowHandle();
    const QPoint up = spin->mapTo(&frame, QPoint(spin->width() / 2, 1));
    for (int click = 0; click < 50; ++click) {
        bool released = false;
        QTimer::singleShot(c.clickMs, [&] {
            QTest::mouseRelease(window, Qt::LeftButton, {}, up);
            released = true;
        });
        QTest::mousePress(window, Qt::LeftButton, {}, up);
        QElapsedTimer clock;
        clock.start();
        while ((!released || spin->Held() != SpinCode::EndScroll) && clock.elapsed() < 2000)
            QTest::qWait(5);
        ASSERT_EQ(spin->Held(), SpinCode::EndScroll) << "click " << click;
        ASSERT_EQ(app.settings.segmentList.current, click + 2) << "click " << click;
    }
    // Nothing steps after the last release.
    QTest::qWait(spin->repeatDelayMs + 100);
    EXPECT_EQ(app.settings.segmentList.current, 51);
    EXPECT_EQ(dialog->currentPoint->text(), QStringLiteral("51"));
    EXPECT_EQ(op.Closing(), false);
}

INSTANTIATE_TEST_SUITE_P(
    DelaysAndClicks, SpinLive,
    testing::Values(SpinCase{"Socket_50msDelay_30msClick", Transport::Socket, 50, 30},
                    SpinCase{"Socket_20msDelay_10msClick", Transport::Socket, 20, 10},
                    SpinCase{"Socket_10msDelay_40msClick", Transport::Socket, 10, 40},
                    SpinCase{"Vxi11_50msDelay_30msClick", Transport::Vxi11, 50, 30}),
    ByCaseName());

} // namespace
