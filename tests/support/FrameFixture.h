// A started frame on an instrument whose calls the test reads: the
// application object, a recording operator (or a real one the test brings)
// and the frame, torn down in the program's own order.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

#include "app/MainFrame.h"
#include "app/SfpApp.h"
#include "support/CallLogInstrument.h"
#include "support/RecordingOperator.h"

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture() {
        auto owned = std::make_unique<CCallLogInstrument>(log);
        instrument = owned.get();
        app.instrument = std::move(owned);
    }
    ~FrameFixture() override { delete frame.data(); }

    // Builds and initialises the frame as start-up does.
    void Start() {
        frame = new CMainFrame(app);
        frame->Initialise();
    }

public:
    // Runs deferred deletions (a frame closed with WA_DeleteOnClose).
    static void RunDeferredDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QAction* Item(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

protected:
    std::string CurrentTitle() const {
        CPanel* shown = frame ? frame->Panels().currentPanel : nullptr;
        return shown ? shown->title : std::string("(none)");
    }

    // The frame's panel objects.
    CPanelList& PanelList() { return frame->Panels(); }
    CPanel* Current() { return frame->Panels().currentPanel; }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    RecordingOperator op;
    SfpApp app{op};
    CCallLogInstrument* instrument = nullptr; // owned by app
    QPointer<CMainFrame> frame;
};
