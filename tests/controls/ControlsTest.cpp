// The custom controls as the operator meets them: real widgets, real clicks,
// real modal number dialogs answered by the modal helper.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

#include "controls/BitmapStatic.h"
#include "controls/ColorStatic.h"
#include "controls/ComboItems.h"
#include "controls/DialogUnits.h"
#include "controls/LedIndicator.h"
#include "controls/PanelColor.h"
#include "controls/StaticText.h"
#include "controls/TabOrder.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "support/CaseNames.h"
#include "support/ModalHelper.h"

namespace {

// A shown top-level window holding the control under test.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 100);
        window.show();
        // Mouse and paint events need a window that is really on screen. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Controls made with new and given this window as parent are deleted with it. Those on a
    // test's stack are destroyed earlier and take themselves off the window.
    QWidget window;
};

// PrintTo uses these values as indices into its names, so both lists must keep the same order.
enum class Gesture { Click, DoubleClick, SpaceBar };

// `clicks` is the number of clicked signals the gesture has to give, and `finalState` the state
// after the last of them.
struct ToggleCase {
    Gesture gesture;
    int clicks;
    int finalState;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the gesture's name
// instead of the bytes of the struct.
void PrintTo(const ToggleCase& c, std::ostream* os) {
    const char* const kNames[] = {"Click", "DoubleClick", "SpaceBar"};
    *os << kNames[static_cast<int>(c.gesture)];
}

class ToggleTest : public ControlsTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, FlipsOncePerClickBeforeThePanelHearsOfIt) {
    CToggleButton toggle(QStringLiteral("Output OFF"), QStringLiteral("Output ON"), &window);
    toggle.setGeometry(10, 10, 80, 24);
    toggle.show();
    // The slot stores the state at the moment of the signal. A toggle that flipped only after
    // notifying would record 0 for the first click and fail, although its final state would be
    // right.
    std::vector<int> statesSeen;
    QObject::connect(&toggle, &QAbstractButton::clicked,
                     [&] { statesSeen.push_back(toggle.GetState()); });

    // Mouse input goes through the window system layer, as real input does,
    // so that a double-click arrives as press, release, press, double-click,
    // release.
    QWindow* handle = window.windowHandle();
    // The toggle is a direct child of the window, so its geometry is already in the window
    // coordinates that the handle expects. Here the centre is (49, 21).
    const QPoint centre = toggle.geometry().center();
    switch (GetParam().gesture) {
    case Gesture::Click:
        QTest::mouseClick(handle, Qt::LeftButton, {}, centre);
        break;
    case Gesture::DoubleClick:
        QTest::mouseDClick(handle, Qt::LeftButton, {}, centre);
        break;
    case Gesture::SpaceBar:
        // Keys act on the widget that has the focus, so the toggle is given it before the space
        // bar is pressed.
        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key_Space);
        break;
    }

    // A wrong number of signals ends the test here, before the states are compared one by one.
    ASSERT_EQ(statesSeen.size(), static_cast<size_t>(GetParam().clicks));
    // Each notification already sees the flipped state: 1, then 0 again.
    for (size_t i = 0; i < statesSeen.size(); ++i)
        EXPECT_EQ(statesSeen[i], i % 2 == 0 ? 1 : 0) << "click " << i;
    EXPECT_EQ(toggle.GetState(), GetParam().finalState);
    EXPECT_EQ(toggle.Caption(),
              GetParam().finalState ? QStringLiteral("Output ON") : QStringLiteral("Output OFF"));
}

// A double-click is two full clicks: the toggle goes 0, 1, 0 and ends with its first caption
// again.
INSTANTIATE_TEST_SUITE_P(Gestures, ToggleTest,
                         ::testing::Values(ToggleCase{Gesture::Click, 1, 1},
                                           ToggleCase{Gesture::DoubleClick, 2, 0},
                                           ToggleCase{Gesture::SpaceBar, 1, 1}),
                         ByPrintedCase());

TEST_F(ControlsTest, ShowToggleValueSwitchesAboveTheMeanOfTheMap) {
    const struct {
        double value;
        int state;
    } cases[] = {{0.5, 0}, {0.51, 1}, {1.0, 1}, {0.0, 0}};
    // The toggle is given the map's address, so the map is declared first and outlives it. With
    // the map's initial values the switch lies at 0.5: exactly 0.5 is still state 0, and 0.51 is
    // state 1.
    ToggleValueMap map;
    CToggleButton toggle(QStringLiteral("a"), QStringLiteral("b"), &window);
    toggle.SetValueMap(&map);
    for (const auto& c : cases) {
        // Start from the other state so that each case has to set its own.
        toggle.SetState(1 - c.state);
        ShowToggleValue(toggle, c.value);
        EXPECT_EQ(toggle.GetState(), c.state) << "value " << c.value;
        EXPECT_EQ(toggle.StateValue(), c.state) << "value " << c.value;
    }
}

// The color of the left bevel line as painted (both controls draw it along
// their rectangle shrunk by 2 pixels, with a 2-pixel pen).
QColor TopLeftBevel(QWidget& w) {
    // grab paints the widget into a pixmap. Half way down, column 2 meets the left line and stays
    // clear of both corners, where the other edge color could show.
    const QImage image = w.grab().toImage();
    return QColor(image.pixelColor(2, image.height() / 2).rgb());
}

TEST_F(ControlsTest, BevelsAreSunkenOrRaisedAsTheirEdgeColorsSay) {
    CColorStatic box = CColorStatic(GetPanelColor(6), GetPanelColor(1), GetPanelColor(2),
                                    GetPanelColor(3), true, std::nullopt, nullptr, &window);
    box.setGeometry(0, 0, 60, 30);
    // Passing through rgb() brings these colors to the same 8-bit form as the sampled pixel, so
    // that equal colors also compare equal.
    const QColor shadow(ButtonShadowColor().rgb());
    const QColor highlight(ButtonHighlightColor().rgb());
    // If both edge colors were the same, the checks below could not tell sunken from raised.
    ASSERT_NE(shadow, highlight);
    EXPECT_EQ(TopLeftBevel(box), shadow) << "built sunken";
    // Exchanging the two edge colors is all it takes to turn the sunken box into a raised one.
    box.ExchangeEdgeColors();
    EXPECT_EQ(TopLeftBevel(box), highlight) << "exchanged: raised";

    CToggleButton toggle(QStringLiteral("a"), QStringLiteral("b"), &window);
    toggle.setGeometry(0, 0, 60, 30);
    EXPECT_EQ(TopLeftBevel(toggle), highlight) << "state 0 is raised";
    toggle.SetState(1);
    EXPECT_EQ(TopLeftBevel(toggle), shadow) << "state 1 is sunken";
}

TEST(LedIndicatorTest, LampIsTheCentredSquareWithADiscOfSixtyPercent) {
    // The ring takes the shorter side, 20, and is centred along the longer one: (40 - 20) / 2 =
    // 10. The lamp is 60 percent of 20, so 12, which leaves a margin of 4 on each side.
    const QRect ring = CLedIndicator::RingRect(QRect(0, 0, 40, 20));
    EXPECT_EQ(ring, QRect(10, 0, 20, 20));
    EXPECT_EQ(CLedIndicator::LampRect(ring), QRect(14, 4, 12, 12));
}

// Index 8 is still inside the palette and 9 is not. A negative index is also answered with white
// and never reaches the table.
TEST(PanelColorTest, IndicesOutsideThePaletteAreWhite) {
    EXPECT_EQ(GetPanelColor(4), QColor(64, 64, 64));
    EXPECT_EQ(GetPanelColor(8), QColor(0, 128, 128));
    for (int index : {9, 100, -1})
        EXPECT_EQ(GetPanelColor(index), QColor(255, 255, 255)) << index;
}

TEST_F(ControlsTest, StaticTextTooWideGrowsAwayFromItsAnchoredEdge) {
    // Ten pixels are too few for the text used below, so each label has to grow. QRect counts its
    // right edge inclusively, which puts it at x = 59.
    const QRect place(50, 10, 10, 8);
    const struct {
        Qt::Alignment alignment;
        bool keepsLeft, keepsRight;
    } cases[] = {
        {Qt::AlignLeft, true, false},
        {Qt::AlignRight, false, true},
        {Qt::AlignHCenter, false, false},
    };
    for (const auto& c : cases) {
        QLabel* label = CreateStaticText(&window, QStringLiteral("Freq Mode:"), c.alignment, place);
        const QRect r = label->geometry();
        EXPECT_GE(r.width(), label->sizeHint().width());
        // Comparing with a bool checks both ways: an anchored edge must stay and an edge that is
        // not anchored must move. A centred text moves both.
        EXPECT_EQ(r.left() == place.left(), c.keepsLeft) << int(c.alignment);
        EXPECT_EQ(r.right() == place.right(), c.keepsRight) << int(c.alignment);
        EXPECT_EQ(r.top(), place.top());
    }
    // A text that fits keeps its rectangle.
    EXPECT_EQ(CreateStaticText(&window, QStringLiteral("a"), Qt::AlignRight, QRect(0, 0, 80, 8))
                  ->geometry(),
              QRect(0, 0, 80, 8));
}

TEST(ComboItemsTest, EachItemCarriesItsOwnCode) {
    QComboBox combo;
    // "INT" is a prefix of the earlier "INT2"; each keeps its own code.
    AddComboItems(&combo, {"INT2", "INT", "EXT"});
    ASSERT_EQ(combo.count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Starting from -1, which is no valid code, shows that the call really wrote one.
        int16_t code = -1;
        ASSERT_TRUE(ComboItemCode(&combo, i, &code));
        EXPECT_EQ(code, i) << combo.itemText(i).toStdString();
    }
    // One index before the first item and one past the last both return false and leave the
    // caller's variable as it was.
    int16_t untouched = 7;
    EXPECT_FALSE(ComboItemCode(&combo, -1, &untouched));
    EXPECT_FALSE(ComboItemCode(&combo, 3, &untouched));
    EXPECT_EQ(untouched, 7);
}

// ---- Value buttons ---------------------------------------------------------

TEST_F(ControlsTest, SetRealClampsIntoTheRangeAndSetIntDoesNot) {
    CValueButton* button = CValueButton::CreateSunken(&window);
    // These are the ranges of a button that was never given any: wide enough for reals to be
    // practically unlimited, and the 16-bit range for integers.
    EXPECT_EQ(button->realMinimum, -1e19);
    EXPECT_EQ(button->realMaximum, 1e19);
    EXPECT_EQ(button->intMinimum, -32768);
    EXPECT_EQ(button->intMaximum, 32767);

    const struct {
        double minimum, maximum, value;
        const char* shown;
    } cases[] = {
        {0, 10, 1500, "10 "}, // above the maximum: the maximum
        {1, 10, -3, "1 "},    // below the minimum: the minimum
        {10, 0, 5, "10 "},    // an inverted range: the minimum wins
        {-1e19, 1e19, 1500, "1.5 k"},
    };
    for (const auto& c : cases) {
        // The range has to be set before the value, because SetReal clamps the caption with the
        // range in force at that moment. The space after the number stays even where no prefix
        // follows, hence "10 " beside "1.5 k".
        button->SetRealRange(c.minimum, c.maximum);
        button->SetReal(c.value);
        EXPECT_EQ(button->Text(), QString::fromLatin1(c.shown)) << c.value;
    }
    // The value lies above intMaximum, 32767, and is still shown as given; for integers the range
    // counts only when the operator edits.
    button->SetInt(40000);
    EXPECT_EQ(button->Text(), QStringLiteral("40000"));
}

// `ok` says whether the test presses Return, `confirmed` whether the edit is accepted. They differ
// where the dialog refuses the text. `value` is compared only for confirmed cases.
struct EditCase {
    const char* name;
    bool integer;
    double minimum, maximum;
    const char* caption; // shown before editing
    const char* typed;
    bool ok;
    bool confirmed;
    double value;      // delivered (when confirmed)
    const char* shown; // caption afterwards
};

KVX_PRINT_CASE_BY_NAME(EditCase)

class EditTest : public ControlsTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, AsksInTheNumberDialogAndClamps) {
    const EditCase& c = GetParam();
    CValueButton* button = CValueButton::CreateSunken(&window);
    button->SetText(QString::fromLatin1(c.caption));
    button->SetRealRange(c.minimum, c.maximum);
    button->SetIntRange(static_cast<int32_t>(c.minimum), static_cast<int32_t>(c.maximum));

    QString offered;
    // The answer is prepared first, because EditInt and EditReal return only once their dialog is
    // closed. The lambda may hold references to the locals, since it runs during that call.
    AnswerNextModal([&](QWidget* modal) {
        auto* entry = modal->findChild<QLineEdit*>();
        // The selection is read before setText replaces it. It proves that the whole caption was
        // offered and that typing would overwrite it.
        offered = entry->selectedText();
        entry->setText(QString::fromLatin1(c.typed));
        if (c.ok)
            QTest::keyClick(entry, Qt::Key_Return);
        // Text the dialog refuses leaves OK disabled: Escape then.
        if (modal->isVisible())
            QTest::keyClick(entry, Qt::Key_Escape);
    });
    // The value -123 is delivered by none of the cases, so finding it afterwards shows that a
    // dialog left without confirmation did not touch the variable.
    double real = -123.0;
    int32_t integer = -123;
    const bool confirmed = c.integer ? button->EditInt(integer) : button->EditReal(real);

    EXPECT_EQ(offered, QString::fromLatin1(c.caption)) << "the caption is offered selected";
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_EQ(c.integer ? integer : real, c.confirmed ? c.value : -123.0);
    EXPECT_EQ(button->Text(), QString::fromLatin1(c.shown));
}

// A refused text and a cancelled dialog look the same to the caller: false, variable and caption
// unchanged. Prefixes are applied before clamping, so "20 k" is 20000 and ends at the maximum, 10.
// An inverted range of 10 to 0 delivers its minimum, 10, for a typed 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    ::testing::Values(
        EditCase{"RealConfirmed", false, -1e19, 1e19, "1.5 k", "2", true, true, 2, "2 "},
        EditCase{"RealPrefix", false, -1e19, 1e19, "1.5 k", "2.5 M", true, true, 2.5e6, "2.5 M"},
        EditCase{"RealCancelled", false, -1e19, 1e19, "1.5 k", "2", false, false, 0, "1.5 k"},
        EditCase{"RealNoNumberRefused", false, 1, 10, "5 ", "hello", true, false, 0, "5 "},
        EditCase{"RealClamped", false, 1, 10, "5 ", "20 k", true, true, 10, "10 "},
        EditCase{"RealInvertedRange", false, 10, 0, "10 ", "5", true, true, 10, "10 "},
        EditCase{"IntConfirmed", true, -32768, 32767, "7", "12", true, true, 12, "12"},
        EditCase{"IntTrailingTextRefused", true, -32768, 32767, "7", "12abc", true, false, 0, "7"},
        EditCase{"IntClamped", true, -32768, 32767, "7", "99999", true, true, 32767, "32767"},
        EditCase{"IntInvertedRange", true, 10, 0, "7", "5", true, true, 10, "10"},
        EditCase{"IntCancelled", true, -32768, 32767, "7", "12", false, false, 0, "7"}),
    [](const auto& info) { return std::string(info.param.name); });

// OK on the text the dialog offered changes nothing: the exact value behind
// the caption comes back, even where the caption shows it rounded or clamped.
TEST_F(ControlsTest, OkOnTheOfferedTextGivesTheExactValue) {
    // The caption "1.23457 M" read back as a number would be 1234570, so getting 1234567.891 shows
    // that the untouched text was not parsed. In the clamped case the caption says 10 while the
    // button still delivers the 20 it was set to.
    const struct {
        const char* name;
        double minimum, maximum, value;
        const char* caption;
        const char* typed; // null: the offered text is left as it is
        double delivered;
        const char* shownAfter;
    } cases[] = {
        {"rounded", 0, 1e7, 1234567.891, "1.23457 M", nullptr, 1234567.891, "1.23457 M"},
        {"clamped", 0, 10, 20, "10 ", nullptr, 20, "10 "},
        // Another text is read as typed.
        {"edited", 0, 1e7, 1234567.891, "1.23457 M", "2 M", 2e6, "2 M"},
    };
    CValueButton* button = CValueButton::CreateSunken(&window);
    for (const auto& c : cases) {
        button->SetRealRange(c.minimum, c.maximum);
        button->SetReal(c.value);
        // The rest of the case has no meaning unless the caption really is the rounded or clamped
        // one.
        ASSERT_EQ(button->Text(), QString::fromLatin1(c.caption)) << c.name;
        AnswerNextModal([&c](QWidget* modal) {
            auto* entry = modal->findChild<QLineEdit*>();
            // With null the entry is not touched at all; the test only presses Return. Otherwise
            // the text is typed key by key, as an operator would do it.
            if (c.typed) {
                entry->clear();
                QTest::keyClicks(entry, QString::fromLatin1(c.typed));
            }
            QTest::keyClick(entry, Qt::Key_Return);
        });
        double value = 0;
        ASSERT_TRUE(button->EditReal(value)) << c.name;
        EXPECT_DOUBLE_EQ(value, c.delivered) << c.name;
        EXPECT_EQ(button->Text(), QString::fromLatin1(c.shownAfter)) << c.name;
    }
    // A caption set as plain text has no exact value behind it.
    button->SetRealRange(0, 1e7);
    // The button still held 2e6 from the last case. Setting plain text drops that value, so Return
    // now reads the caption itself and 1.5 k gives 1500.
    button->SetText(QStringLiteral("1.5 k"));
    AnswerNextModal(
        [](QWidget* modal) { QTest::keyClick(modal->findChild<QLineEdit*>(), Qt::Key_Return); });
    double value = 0;
    ASSERT_TRUE(button->EditReal(value));
    EXPECT_EQ(value, 1500);
}

// The units are measured once for each font and given again from then on:
// another font, or the same one again later, has its own measurement.
TEST(DialogUnitsTest, EachFontHasItsOwnMeasurement) {
    // Size 8 comes back after 14, so a cache that kept only the latest font, or returned the wrong
    // entry, would be caught.
    for (int points : {8, 14, 8, 20}) {
        QFont font = DialogFont();
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const DialogUnits dlu(font);
        // This is the average width of the 52 letters, rounded to the nearest pixel with integers
        // only. A width of 338 gives 338 / 26 = 13 and (13 + 1) / 2 = 7, so 6.5 is rounded up.
        EXPECT_EQ(dlu.baseX, (width / 26 + 1) / 2) << points << " pt";
        EXPECT_EQ(dlu.baseY, metrics.height()) << points << " pt";
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sees the widget's events before the widget does. Qt drops the connection when
    // either object is destroyed, so a counter may live for a single case.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on. Returning true would swallow it, and the widget
        // would not be painted.
        return false;
    }
};

// A refresh sets every read-out and toggle again, mostly to what it already
// shows; only a change may repaint.
TEST_F(ControlsTest, SettingWhatIsShownRepaintsNothing) {
    CValueButton* button = CValueButton::CreateSunken(&window);
    CColorStatic* box = CColorStatic::CreateSunken(GetPanelColor(0), GetPanelColor(1), &window);
    auto* toggle = new CToggleButton(QStringLiteral("OFF"), QStringLiteral("ON"), &window);
    // The value button appears twice because SetText and SetReal are separate ways to its caption,
    // and each has to notice an unchanged text.
    const struct {
        const char* name;
        QWidget* control;
        std::function<void(int)> set; // shows one of two values
    } cases[] = {
        {"value button", button,
         [button](int v) { button->SetText(v ? QStringLiteral("1 k") : QStringLiteral("2 k")); }},
        {"real value", button, [button](int v) { button->SetReal(v ? 1500 : 2500); }},
        {"static", box,
         [box](int v) { box->SetText(v ? QStringLiteral("Sine") : QStringLiteral("Square")); }},
        {"toggle", toggle, [toggle](int v) { toggle->SetState(v); }},
    };
    for (const auto& c : cases) {
        c.control->setGeometry(10, 10, 60, 20);
        c.control->show();
        PaintCounter counter(c.control);
        c.set(1);
        // Showing the control paints it in any case. This first paint has to be over before the
        // counter is reset, or it would be taken for a repaint caused by the second set.
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << c.name;
        counter.paints = 0;
        c.set(1);
        // An update is only posted and painted later. Both calls run what is pending, so a
        // needless repaint would be counted by the next check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << c.name << ": the same value again";
        // A real change must still paint, which also proves that the counter was working when it
        // stayed at zero.
        c.set(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << c.name;
        // All controls use the same place in the window, so each one is hidden before the next is
        // shown.
        c.control->hide();
    }
}

// Keyboard users see which value button or toggle has the focus.
TEST_F(ControlsTest, ValueButtonsAndTogglesDrawTheFocusFrame) {
    // This field gives the focus somewhere else to be while a control is pictured without it.
    auto* first = new QLineEdit(&window);
    first->setGeometry(0, 0, 40, 20);
    CValueButton* button = CValueButton::CreateSunken(&window);
    button->setGeometry(50, 0, 60, 20);
    button->SetText(QStringLiteral("1 k"));
    auto* toggle = new CToggleButton(QStringLiteral("OFF"), QStringLiteral("ON"), &window);
    toggle->setGeometry(120, 0, 60, 20);
    for (QWidget* w : std::initializer_list<QWidget*>{first, button, toggle})
        w->show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the checks below would
    // fail in an inactive one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QWidget* control : std::initializer_list<QWidget*>{button, toggle}) {
        first->setFocus();
        // The picture is taken with the focus on the line edit. The control's value and state stay
        // the same until the second picture, so a difference between them comes from the focus.
        const QImage unfocused = control->grab().toImage();
        // The keyboard moves the focus: Tab until the control has it.
        for (int i = 0; i < 3 && !control->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The toggle is two Tabs away from the field and the button one; the limit of three keeps
        // a control that cannot be reached from looping for ever.
        ASSERT_TRUE(control->hasFocus()) << control->metaObject()->className();
        EXPECT_NE(control->grab().toImage(), unfocused) << control->metaObject()->className();
    }
}

// A screen reader hears each read-out by its setting with its value, each
// toggle by its state, and the lamp by its meaning, as they change.
TEST_F(ControlsTest, ScreenReadersHearTheSettingTheStateAndTheMeaning) {
    CValueButton* value = CValueButton::CreateSunken(&window);
    // The name becomes what is heard first. The unit is joined to the caption for the description:
    // "1.5 k" and "Hz" give "1.5 kHz", and "5 " gives "5 Hz".
    value->SetSetting(QStringLiteral("Start Freq"), QStringLiteral("Hz"));
    CValueButton* count = CValueButton::CreateSunken(&window);
    // Without a unit the description is the bare number.
    count->SetSetting(QStringLiteral("Reps"));
    auto* toggle =
        new CToggleButton(QStringLiteral("Output OFF"), QStringLiteral("Output ON"), &window);
    auto* lamp = new CLedIndicator(QColor(0, 255, 0), GetPanelColor(6), &window);
    lamp->setAccessibleName(QStringLiteral("Active"));
    // The keys are red, green and blue in one number, without alpha: 0x404040 is the color (64,
    // 64, 64) used below. The meaning follows the lamp's color at the time of asking.
    lamp->meanings = {{0x00FF00, QStringLiteral("live")}, {0x404040, QStringLiteral("emulation")}};
    // A color without an entry in `meanings` falls back to this description, as red does in the
    // last case.
    lamp->setAccessibleDescription(QStringLiteral("link lost"));
    const struct {
        const char* name;
        QWidget* control;
        std::function<void()> change;
        QAccessible::Role role;
        const char* heardName;
        const char* heardDescription;
    } cases[] = {
        {"real value", value, [value] { value->SetReal(1500); }, QAccessible::Button, "Start Freq",
         "1.5 kHz"},
        {"unscaled value", value, [value] { value->SetReal(5); }, QAccessible::Button, "Start Freq",
         "5 Hz"},
        {"zero", value, [value] { value->SetReal(0); }, QAccessible::Button, "Start Freq",
         "0.00 Hz"},
        {"integer", count, [count] { count->SetInt(12); }, QAccessible::Button, "Reps", "12"},
        {"toggle off", toggle, [] {}, QAccessible::Button, "Output OFF",
         "Output OFF; a click switches to Output ON"},
        {"toggle on", toggle, [toggle] { toggle->SetState(1); }, QAccessible::Button, "Output ON",
         "Output ON; a click switches to Output OFF"},
        {"lamp live", lamp, [] {}, QAccessible::Indicator, "Active", "live"},
        {"lamp emulated", lamp, [lamp] { lamp->lampColor = QColor(64, 64, 64); },
         QAccessible::Indicator, "Active", "emulation"},
        {"lamp other", lamp, [lamp] { lamp->lampColor = QColor(255, 0, 0); },
         QAccessible::Indicator, "Active", "link lost"},
    };
    // The cases share their widgets and run in order, so the toggle is heard in state 0 before the
    // next case switches it to 1.
    for (const auto& c : cases) {
        c.change();
        // Qt owns and caches the interface it returns, so it is not deleted here.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(heard, nullptr) << c.name;
        EXPECT_EQ(heard->role(), c.role) << c.name;
        EXPECT_EQ(heard->text(QAccessible::Name), QString::fromLatin1(c.heardName)) << c.name;
        EXPECT_EQ(heard->text(QAccessible::Description), QString::fromLatin1(c.heardDescription))
            << c.name;
    }
}

// Tab walks a dialog's controls in rows from top to bottom, each row from
// left to right, whatever order they were made in; what takes no focus is
// passed over.
TEST_F(ControlsTest, TabFollowsTheLayoutTopToBottomLeftToRight) {
    QWidget dialog(&window);
    dialog.setGeometry(0, 0, 200, 100);
    // setParent hands the widget to the dialog, which deletes it. The object name is what the test
    // later reads from the focused widget.
    auto make = [&dialog](QWidget* w, const char* name, int x, int y, int height) {
        w->setParent(&dialog);
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, 40, height);
        return w;
    };
    // Made bottom up and right to left.
    make(new QPushButton, "abort", 140, 80, 14);
    make(new QPushButton, "init", 10, 80, 14);
    make(CValueButton::CreateSunken(nullptr), "offset", 60, 56, 12);
    // A label takes no focus, so it must be missing from the visited names although it stands left
    // of "offset".
    make(new QLabel(QStringLiteral("Offset:")), "label", 10, 56, 12);
    // The toggle lies 4 pixels below "field" but still belongs to its row, so it comes second
    // there because it stands further right.
    make(new CToggleButton(QStringLiteral("OFF"), QStringLiteral("ON")), "toggle", 110, 34, 14);
    make(new QLineEdit, "field", 10, 30, 14);
    make(new QComboBox, "function", 60, 4, 14);
    // Sorting by the top edge alone would put "function", at y = 4, ahead of this one at y = 8.
    // Their heights overlap, so they form one row, and x decides.
    make(CValueButton::CreateSunken(nullptr), "frequency", 10, 8, 12); // 4 px lower: same row
    // The sorting is requested before the dialog is shown and takes place on showing, when all
    // controls have been made and placed.
    SortTabOrderWhenShown(&dialog);
    dialog.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The walk starts at the first control of the expected order, so that the names come out
    // without a turn around the end.
    dialog.findChild<QWidget*>(QStringLiteral("frequency"))->setFocus();
    QStringList visited;
    // Seven of the eight widgets take the focus. Each name is noted before Tab is pressed, so the
    // last Tab no longer affects the result.
    for (int i = 0; i < 7; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited.join(QLatin1Char(' ')),
              QStringLiteral("frequency function field toggle offset init abort"));
}

TEST_F(ControlsTest, AResourceTooLongForItsBoxIsElidedInTheMiddle) {
    const QString resource = QStringLiteral("TCPIP0::127.0.0.1::49152::SOCKET");
    CColorStatic* box = CColorStatic::CreateSunken(GetPanelColor(0), GetPanelColor(1), &window);
    box->setGeometry(0, 0, 60, 16);
    box->SetText(resource);
    // Without `elide`, ShownText returns the full text even though it is far wider than the box.
    EXPECT_EQ(box->ShownText(), resource) << "cut at the edge unless told to elide";
    box->elide = Qt::ElideMiddle;
    const QString shown = box->ShownText();
    // U+2026 is the single ellipsis character that Qt puts in place of the text it leaves out.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("TC"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ET"))) << shown.toStdString();
    // The text has 56 of the box's 60 pixels; the other 4 are not available to it.
    EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(shown), 56);
    // Only the size changes here, not the text, so the shortened form has to be worked out from
    // the current width and not kept from before.
    box->setGeometry(0, 0, 400, 16);
    EXPECT_EQ(box->ShownText(), resource) << "a text that fits is shown whole";
}

TEST_F(ControlsTest, AFittedPictureLargerThanItsControlIsShownWhole) {
    QPixmap picture(77, 41);
    // A new QPixmap has undefined contents until it is filled.
    picture.fill(Qt::red);
    CBitmapStatic bitmap(picture, &window);
    bitmap.setGeometry(0, 0, 60, 30);
    EXPECT_EQ(bitmap.Shown().size(), QSize(77, 41)) << "unscaled unless told to fit";
    bitmap.fit = true;
    const QSize shown = bitmap.Shown().size();
    EXPECT_LE(shown.width(), 60);
    // The tighter direction sets the scale: 30 / 41 is smaller than 60 / 77, so the height is used
    // in full and the width comes to about 56.
    EXPECT_EQ(shown.height(), 30);
    // The width is a whole number of pixels, so the proportions can only be met roughly: 56 / 30
    // is 1.867 against 1.878.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 77.0 / 41.0, 0.05);
    // The control is now larger than the picture both ways. `fit` is still set, but it only ever
    // shrinks.
    bitmap.setGeometry(0, 0, 100, 50);
    EXPECT_EQ(bitmap.Shown().size(), QSize(77, 41)) << "a picture that fits is not enlarged";
}

} // namespace
