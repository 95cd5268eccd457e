// The spin arrows as the operator works them: real presses and releases of
// the mouse and the keyboard, and the codes the control reports for each.
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "controls/SpinArrows.h"
#include "support/CaseNames.h"
#include "support/ModalHelper.h"

namespace {

using Codes = std::vector<SpinCode>;

// Puts one control into a shown window and records each reported code in order, so that a test can
// compare the whole sequence. The window is the control's parent and deletes it. Tests that need
// repeats shorten the two repeat times themselves.
class SpinArrowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(100, 100);
        spin = new CSpinArrows(&window);
        spin->setGeometry(10, 10, 14, 20);
        // No repeat within a plain click, however slow the machine.
        spin->repeatDelayMs = 60000;
        QObject::connect(spin, &CSpinArrows::Scrolled, spin,
                         [this](SpinCode code) { codes.push_back(code); });
        window.show();
        // A failure here ends the set-up, and GoogleTest then skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Points in the control's own coordinates, in its middle column. The control is 20 high, so
    // rows 3 and 16 lie well to either side of the border between the arrows.
    QPoint Upper() const { return {7, 3}; }
    QPoint Lower() const { return {7, 16}; }

    QWidget window;
    CSpinArrows* spin = nullptr;
    Codes codes;
};

enum class Gesture { ClickUpper, ClickLower, DoubleClickUpper, KeyUp, KeyDown, RightClick };

struct GestureCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Gesture gesture;
    Codes expected;
};

KVX_PRINT_CASE_BY_NAME(GestureCase)

class SpinGesture : public SpinArrowsTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(SpinGesture, EachPressReportsItsArrowAndEachReleaseTheEnd) {
    switch (GetParam().gesture) {
    case Gesture::ClickUpper:
        QTest::mouseClick(spin, Qt::LeftButton, {}, Upper());
        break;
    case Gesture::ClickLower:
        QTest::mouseClick(spin, Qt::LeftButton, {}, Lower());
        break;
    case Gesture::DoubleClickUpper:
        QTest::mouseClick(spin, Qt::LeftButton, {}, Upper());
        // Qt delivers the second press of a double click as a double-click event, so an ordinary
        // press handler alone would not see it. The release that ends this second press is sent
        // separately.
        QTest::mouseDClick(spin, Qt::LeftButton, {}, Upper());
        QTest::mouseRelease(spin, Qt::LeftButton, {}, Upper());
        break;
    case Gesture::KeyUp:
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        break;
    case Gesture::KeyDown:
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Down);
        break;
    case Gesture::RightClick:
        // Expects an empty list: another button must start no press, and so there is no end to
        // report either.
        QTest::mouseClick(spin, Qt::RightButton, {}, Upper());
        break;
    }
    EXPECT_EQ(codes, GetParam().expected);
    // EndScroll also stands for the idle state, so this checks that no arrow is left held once the
    // gesture is over.
    EXPECT_EQ(spin->Held(), SpinCode::EndScroll);
}

constexpr SpinCode kUp = SpinCode::LineUp;
constexpr SpinCode kDown = SpinCode::LineDown;
constexpr SpinCode kEnd = SpinCode::EndScroll;

INSTANTIATE_TEST_SUITE_P(
    Gestures, SpinGesture,
    ::testing::Values(GestureCase{"ClickUpper", Gesture::ClickUpper, {kUp, kEnd}},
                      GestureCase{"ClickLower", Gesture::ClickLower, {kDown, kEnd}},
                      // The second press of a double click is a press too.
                      GestureCase{"DoubleClick", Gesture::DoubleClickUpper, {kUp, kEnd, kUp, kEnd}},
                      GestureCase{"KeyUp", Gesture::KeyUp, {kUp, kEnd}},
                      GestureCase{"KeyDown", Gesture::KeyDown, {kDown, kEnd}},
                      GestureCase{"RightClick", Gesture::RightClick, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpinArrowsTest, AHeldArrowRepeatsOnlyWhileThePointerIsOnItAndEndsOnce) {
    // Overrides the 60000 ms from the set-up, under which no repeat would come within the test.
    spin->repeatDelayMs = 10;
    spin->repeatIntervalMs = 10;
    QTest::mousePress(spin, Qt::LeftButton, {}, Lower());
    // Three codes mean the press and two repeats, so both the first delay and the interval after
    // it have run. Waiting for a count instead of a fixed time keeps slow machines from failing.
    QTRY_VERIFY_WITH_TIMEOUT(codes.size() >= 3, 5000);
    for (SpinCode code : codes)
        EXPECT_EQ(code, kDown);

    // Dragged onto the other arrow: the repeats stop until it comes back.
    QMouseEvent away(QEvent::MouseMove, QPointF(Upper()), spin->mapToGlobal(QPointF(Upper())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin, &away);
    // Counted only after the move was handled, since repeats may still arrive before it.
    const std::size_t before = codes.size();
    // Eight repeat intervals, long enough for a timer still reporting to show up.
    QTest::qWait(80);
    EXPECT_EQ(codes.size(), before);
    QMouseEvent back(QEvent::MouseMove, QPointF(Lower()), spin->mapToGlobal(QPointF(Lower())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin, &back);
    QTRY_VERIFY_WITH_TIMEOUT(codes.size() > before, 5000);

    QTest::mouseRelease(spin, Qt::LeftButton, {}, Lower());
    // The test stops here if the release was not reported, as the checks below build on the press
    // having ended.
    ASSERT_EQ(codes.back(), kEnd);
    const std::size_t ended = codes.size();
    QTest::qWait(50);
    EXPECT_EQ(codes.size(), ended);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kEnd), 1);
}

// A handler that opens a message box takes the release away from the
// control; the press must still end, once, and not repeat behind the box.
TEST_F(SpinArrowsTest, APressWhoseReleaseAModalTookStillEndsOnce) {
    spin->repeatDelayMs = 10;
    spin->repeatIntervalMs = 10;
    // Removes the recorder the fixture connected; with both in place each code would be stored
    // twice.
    QObject::disconnect(spin, &CSpinArrows::Scrolled, nullptr, nullptr);
    int boxes = 0;
    QObject::connect(spin, &CSpinArrows::Scrolled, spin, [&](SpinCode code) {
        codes.push_back(code);
        // Only the press opens a box. One opened on the end code as well would wait for an answer
        // that nobody has arranged.
        if (code == kUp) {
            ++boxes;
            // Has to come before the box, because information() blocks until the box is closed.
            AcceptNextModal();
            QMessageBox::information(&window, QStringLiteral("t"), QStringLiteral("failed"));
        }
    });
    // No release is ever sent, so the end code must come from the control itself.
    QTest::mousePress(spin, Qt::LeftButton, {}, Upper());
    // Several times the 10 ms delay: a repeat still running would report kUp again and raise the
    // box count.
    QTest::qWait(60);
    EXPECT_EQ(codes, (Codes{kUp, kEnd}));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(spin->Held(), kEnd);
}

TEST_F(SpinArrowsTest, HidingOrDisablingWhileHeldEndsThePress) {
    QTest::mousePress(spin, Qt::LeftButton, {}, Upper());
    spin->setEnabled(false);
    // Checked without processing events, so the end must be reported while setEnabled() runs. The
    // same holds for hide() below.
    EXPECT_EQ(codes, (Codes{kUp, kEnd}));
    // A disabled widget receives no mouse presses, so the second half needs it enabled again. It
    // uses the other arrow and a cleared list, so its codes cannot be mistaken for those of the
    // first half.
    spin->setEnabled(true);
    codes.clear();
    QTest::mousePress(spin, Qt::LeftButton, {}, Lower());
    spin->hide();
    EXPECT_EQ(codes, (Codes{kDown, kEnd}));
}

} // namespace
