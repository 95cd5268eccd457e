// A panel dialog on a live instrument over the scripted driver fake, in a
// shown frame: real widgets, real clicks and real number dialogs, with the
// traffic the panel causes read back from the fake. The generator stops when
// it is aborted and runs once it is started (GeneratorOnFake); a test scripts
// further answers before Open. The operator's gestures (choosing, clicking,
// typing, leaving a field, the spin arrows) go through QTest as a person's
// would.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "support/FakeDriver.h"
#include "support/GeneratorOnFake.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"

using Strings = std::vector<std::string>;

// One gesture of a list panel's rule table: typing into the length or the
// current-entry field, leaving the field, or an arrow of either spin.
enum class Step { TypeMax, TypeCurrent, LeaveField, MaxUp, MaxDown, CurrentUp, CurrentDown };

struct Input {
    Step step;
    const char* text = "";
};

template <class Dialog, class Panel> class PanelFixture : public ::testing::Test {
protected:
    PanelFixture() {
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
        Opened();
    }
    // The rest of Open, for a fixture that builds its dialog otherwise.
    void Opened() {
        if (!frame.isVisible()) {
            frame.show();
            frame.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        }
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

public:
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
    // Clicks a value button and enters `text` in its number dialog.
    static void Enter(CValueButton* button, const char* text) {
        AnswerNextModalWithText(QString::fromLatin1(text));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Type(CEditField* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    static void Arrow(CSpinArrows* spin, bool up) {
        QTest::mouseClick(spin, Qt::LeftButton, {},
                          QPoint(spin->width() / 2, up ? 1 : spin->height() - 2));
    }

protected:
    // Moves the focus to a control that has no rule of its own: a list
    // panel's Get File button.
    void Leave() { dialog->getFileButton->setFocus(); }
    // Plays a list panel's rule table on its length and current-entry fields
    // and spins.
    void Play(const std::vector<Input>& inputs, CEditField* maxField, CEditField* currentField,
              CSpinArrows* maxSpin, CSpinArrows* currentSpin) {
        for (const Input& in : inputs) {
            switch (in.step) {
            case Step::TypeMax:
                Type(maxField, QString::fromLatin1(in.text));
                break;
            case Step::TypeCurrent:
                Type(currentField, QString::fromLatin1(in.text));
                break;
            case Step::LeaveField:
                Leave();
                break;
            case Step::MaxUp:
            case Step::MaxDown:
                Arrow(maxSpin, in.step == Step::MaxUp);
                break;
            case Step::CurrentUp:
            case Step::CurrentDown:
                Arrow(currentSpin, in.step == Step::CurrentUp);
                break;
            }
        }
    }

    FakeDriver fake; // outlives the instrument, which closes its session
    RecordingOperator op;
    SfpApp app{op};
    Panel panel{app};
    QMainWindow frame;
    Dialog* dialog = nullptr; // owned by the frame
};
