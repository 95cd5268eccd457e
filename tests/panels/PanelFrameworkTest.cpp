#include <QImage>
#include <QMenuBar>
#include <QStatusBar>
#include <QSignalSpy>

#include "controls/PanelColor.h"
#include "framework/PanelDlg.h"
#include "framework/PanelOps.h"
#include "support/FakeDriver.h"
#include "panels/PanelObjects.h"
#include "support/FrameFixture.h"

namespace {

using Panels = FrameFixture;

const char* const kTitles[] = {
    "Main Panel",   "Frequency Panel",      "Modulation Panel",      "KVX7721 Control Panel",
    "Status Panel", "Sequence  List Panel", "Frequency List  Panel", "Segment List Panel"};

TEST_F(Panels, FindPanelMatchesTitlesExactly) {
    Start();
    for (const char* title : kTitles) {
        CPanel* panel = PanelList().FindPanel(title);
        ASSERT_NE(panel, nullptr) << title;
        EXPECT_EQ(panel->title, title);
    }
    for (const char* near : {"Sequence List Panel", "main panel", "Main Panel ", ""})
        EXPECT_EQ(PanelList().FindPanel(near), nullptr) << near;
    // An unknown title leaves the shown panel alone.
    QWidget* shown = Current()->dialog;
    frame->ShowPanel("Sequence List Panel");
    EXPECT_EQ(CurrentTitle(), "Main Panel");
    EXPECT_EQ(Current()->dialog, shown);
}

TEST_F(Panels, ChoosingTheShownPanelAgainRebuildsIt) {
    Start();
    for (const char* title : kTitles) {
        frame->ShowPanel(title);
        QPointer<QWidget> first = Current()->dialog;
        frame->ShowPanel(title);
        EXPECT_TRUE(first.isNull()) << title;
        ASSERT_NE(Current()->dialog, nullptr) << title;
        EXPECT_EQ(CurrentTitle(), title);
        // Only the shown panel has a dialog.
        for (const auto& panel : PanelList().panels)
            EXPECT_EQ(panel->dialog != nullptr, panel.get() == Current()) << panel->title;
    }
}

// The dialog base paints the dark grey behind every panel's controls: the
// corners, where no control lies, show it.
TEST_F(Panels, EveryPanelPaintsItsBackgroundDarkGrey) {
    Start();
    for (const char* title : kTitles) {
        frame->ShowPanel(title);
        QWidget* dialog = Current()->dialog;
        const QImage image = dialog->grab().toImage();
        for (const QPoint corner : {QPoint(1, 1), QPoint(image.width() - 2, image.height() - 2)})
            EXPECT_EQ(image.pixelColor(corner), GetPanelColor(4)) << title;
    }
}

TEST_F(Panels, EachPanelFitsTheFrameAndKeepsItsTopLeftCorner) {
    Start();
    QCoreApplication::processEvents();
    const QPoint corner = frame->pos();
    for (const char* title : {"Frequency Panel", "Main Panel", "Status Panel", "Main Panel"}) {
        frame->ShowPanel(title);
        QCoreApplication::processEvents();
        QWidget* dialog = Current()->dialog;
        const DialogUnits dlu(DialogFont());
        EXPECT_EQ(dialog->size(), QSize(dlu.X(180), dlu.Y(180))) << title;
        EXPECT_EQ(frame->pos(), corner) << title;
        // The client area is exactly the dialog: below the menu bar, nothing
        // to its right, and below it only the status line, as wide as it.
        const QRect client = frame->centralWidget()->geometry();
        EXPECT_EQ(client.size(), dialog->size()) << title;
        EXPECT_EQ(dialog->pos(), QPoint(0, 0)) << title;
        EXPECT_EQ(client.top(), frame->menuBar()->geometry().bottom() + 1) << title;
        const QRect line = frame->statusBar()->geometry();
        EXPECT_EQ(line.top(), client.bottom() + 1) << title;
        EXPECT_EQ(line.width(), client.width()) << title;
        EXPECT_EQ(frame->size(), QSize(client.right() + 1, line.bottom() + 1)) << title;
        EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << title;
    }
}

TEST_F(Panels, SyncRereadsTheShownPanelOnly) {
    Start();
    frame->ShowPanel("Status Panel");
    log->clear();
    frame->Sync();
    EXPECT_TRUE(log->empty()) << "the Status panel reads only when it is shown";

    frame->ShowPanel("Main Panel");
    log->clear();
    frame->Sync();
    EXPECT_EQ(instrument->Count("GetFunction"), 1);
}

TEST_F(Panels, APanelDeletedBeforeTheFrameTakesItsDialogAlong) {
    Start();
    QPointer<QWidget> shown = Current()->dialog;
    PanelList().Clear();
    app.instrument.reset();
    EXPECT_TRUE(shown.isNull());
    delete frame.data(); // must not touch the deleted panels
    EXPECT_TRUE(frame.isNull());
}

// A frame command's failure that nothing inside it caught ends the command
// and is reported, never passed over in silence.
TEST(OperatorActionTest, AnEscapingFailureEndsTheActionAndIsReportedOnce) {
    FakeDriver fake;
    RecordingOperator op;
    SfpApp app{op};
    app.instrument = fake.MakeInstrument(app.settings.functionCode, app.op);
    fake.FailCommand("SOUR:FUNC?", kStatusTimeout);
    bool finished = false;
    OperatorAction(app, [&] {
        FunctionCode code = FunctionCode::Sine;
        app.instrument->GetFunction(&code);
        finished = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(op.messages, std::vector<std::string>{"Time Out !"});
}

} // namespace
