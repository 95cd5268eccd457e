// A panel dialog on a live instrument over the scripted driver fake, in a
// shown frame: real widgets, real clicks and real number dialogs, with the
// SCPI traffic the panel causes read back from the fake.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "support/FakeDriver.h"
#include "support/GeneratorOnFake.h"
#include "support/RecordingOperator.h"

namespace paneltest {

using Strings = std::vector<std::string>;

template <class Dialog, class Panel> class PanelRig : public ::testing::Test {
protected:
    PanelRig() {
        app.instrument = std::make_unique<GeneratorOnFake>(fake, app.settings.functionCode, app.op);
        fake.Answer(kCondition, 0.0);
        fake.Answer("OUTP:STAT?", 0.0);
        frame.setCentralWidget(new QWidget);
        frame.resize(300, 300);
    }

    // Builds the panel in the shown, active frame, then forgets the traffic
    // of its opening and what was reported.
    void Open() {
        dialog = new Dialog(frame.centralWidget(), panel);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        fake.ClearCalls();
        op.messages.clear();
    }

    // What was sent (commands) and asked (queries, the running-state check
    // left out), as traffic texts; and both in their order.
    Strings Commands() const { return fake.Commands(); }
    Strings Queries() const { return fake.Queries(kCondition); }
    Strings Traffic() const {
        Strings out;
        for (const DriverCall& c : fake.calls)
            if (c.IsCommand())
                out.push_back(c.ToString());
            else if (c.IsQuery() && c.command != kCondition)
                out.push_back(c.command);
        return out;
    }

    // Chooses an item the way the operator does: in the open list, with Enter.
    static void Choose(QComboBox* combo, const char* text) {
        const int index = combo->findText(QString::fromLatin1(text));
        ASSERT_GE(index, 0) << text;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        view->setCurrentIndex(combo->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    FakeDriver fake; // outlives the instrument, which closes its session
    RecordingOperator op;
    SfpApp app{op};
    Panel panel{app};
    QMainWindow frame;
    Dialog* dialog = nullptr; // owned by the frame
};

} // namespace paneltest
