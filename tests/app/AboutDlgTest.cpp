/*
 * Checks the About box in two ways: built directly, to compare its texts, geometry and colours,
 * and opened from the Help menu, to check its title, parent and position. The direct tests can
 * inspect the box as soon as its constructor returns, because the revisions are read there and not
 * on opening. Failures are planted in the fixture's instrument before the box is built, and the
 * messages they cause are collected by the fixture's operator.
 */
#include <QLabel>
#include <QPushButton>

#include "app/AboutDlg.h"
#include "support/FrameFixture.h"
#include "support/ModalHelper.h"

namespace {

using About = FrameFixture;

// Matches the whole text exactly, double blanks included, and gives nullptr when no label carries
// it.
QLabel* Line(CAboutDlg& about, const QString& text) {
    for (QLabel* label : about.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

TEST_F(About, ItemsStandAtTheirPositions) {
    CAboutDlg about(app);
    // Positions are written in dialog units and converted with the dialog font, so the expected
    // pixels follow the font of the machine that runs the test.
    const DialogUnits dlu(DialogFont());
    EXPECT_EQ(about.windowTitle(), "About kvx7720 Sfp");
    EXPECT_EQ(about.size(), QSize(dlu.X(232), dlu.Y(147)));
    struct Case {
        const char* text;
        QRect place;
        Qt::Alignment alignment;
    };
    const Qt::Alignment centred = Qt::AlignHCenter;
    const Case cases[] = {
        {"kvx7720  Soft Front Panel", dlu.Rect(32, 4, 160, 8), centred},
        {"VERSION: A.02.02", dlu.Rect(4, 36, 224, 8), centred},
        {"VXIplug&play Driver revison required: A.02.01 or greater", dlu.Rect(24, 52, 183, 8),
         Qt::AlignLeft},
        {"kvx7720 firmware revison date code required: A.02.00 or greater", dlu.Rect(4, 64, 224, 8),
         centred},
        {"QRL version required: 3.0 or greater", dlu.Rect(4, 76, 224, 8), centred},
        {"Found:", dlu.Rect(0, 90, 230, 8), centred},
        {"Driver version is: Emulated", dlu.Rect(0, 105, 230, 8), centred},
        {"Instrument firmware version is: Emulated", dlu.Rect(0, 120, 230, 8), centred},
    };
    for (const Case& c : cases) {
        QLabel* label = Line(about, QString::fromLatin1(c.text));
        ASSERT_NE(label, nullptr) << c.text;
        EXPECT_EQ(label->geometry(), c.place) << c.text;
        // Tests for the horizontal flag alone; a label may carry vertical alignment flags as well.
        EXPECT_TRUE(label->alignment() & c.alignment) << c.text;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << c.text; // the "&" shows
    }
    auto* ok = about.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), dlu.Rect(196, 4, 32, 14));
    auto* icon = about.findChild<QLabel*>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->geometry(), dlu.Rect(4, 4, 20, 20));
    EXPECT_FALSE(icon->pixmap().isNull());
}

TEST_F(About, ReadOutsAreBlueAndKeepWhatWasReadBeforeAFailure) {
    struct Case {
        const char* failing;
        const char* driver;
        const char* firmware;
    };
    const Case cases[] = {
        {"", "Driver version is: Emulated", "Instrument firmware version is: Emulated"},
        {"GetDriverRevision", "", ""},
        {"GetFirmwareRevision", "Driver version is: Emulated", ""},
    };
    for (const Case& c : cases) {
        // The cases share one instrument, so a failure planted for the previous case has to go
        // first.
        instrument->failures.clear();
        if (*c.failing)
            instrument->failures[c.failing] = static_cast<int32_t>(0xBFFF0011u);
        op.messages.clear();
        CAboutDlg about(app);
        // The failure is reported while the box is built, before it opens.
        EXPECT_EQ(op.messages, *c.failing ? std::vector<std::string>{"driver message"}
                                          : std::vector<std::string>{})
            << c.failing;
        auto* driver = about.findChild<QLabel*>("driverText");
        auto* firmware = about.findChild<QLabel*>("firmwareText");
        ASSERT_TRUE(driver && firmware);
        EXPECT_EQ(driver->text(), c.driver) << c.failing;
        // With GetFirmwareRevision failing, the driver line still reads "Driver version is:
        // Emulated": a later failure does not wipe an earlier answer.
        EXPECT_EQ(firmware->text(), c.firmware) << c.failing;
        for (QLabel* line : {driver, firmware})
            EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(Line(about, "Found:")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    }
}

TEST_F(About, MenuItemOpensTheModalBox) {
    Start();
    QStringList seen;
    // Has to be armed before the menu item is triggered, because the box runs its own event loop
    // and the checks can only run inside it.
    AnswerNextModal([&](QWidget* modal) {
        seen << modal->windowTitle();
        EXPECT_EQ(modal->parentWidget(), frame.data());
        // Placed from the frame's client area.
        const QPoint client = frame->centralWidget()->mapToGlobal(QPoint(0, 0));
        const DialogUnits dlu(DialogFont());
        EXPECT_EQ(modal->pos(), client + QPoint(dlu.X(34), dlu.Y(22)));
        // Ends the box; until then trigger() below does not return.
        modal->findChild<QPushButton*>()->click();
    });
    Item(frame->findChild<QMenu*>("helpMenu"), "&About...")->trigger();
    // Shows that the callback really ran, and ran once; without this a box that never opened would
    // pass.
    EXPECT_EQ(seen, QStringList{"About kvx7720 Sfp"});
}

} // namespace
