// What the Sequence List and Frequency List panel tests share: a live
// instrument over the scripted driver fake in a shown, active frame, the
// operator's gestures (typing, leaving a field, arrow clicks) and the
// commands the panel sent, as traffic texts.
#pragma once

#include <QMainWindow>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SfpApp.h"
#include "controls/EditField.h"
#include "controls/SpinArrows.h"
#include "support/FakeDriver.h"
#include "support/RecordingOperator.h"
#include "support/TestFileDir.h"

using Strings = std::vector<std::string>;

// One gesture of a rule table: typing into the length or the current-entry
// field, leaving the field, or an arrow of either spin.
enum class Step { TypeMax, TypeCurrent, LeaveField, MaxUp, MaxDown, CurrentUp, CurrentDown };

struct Input {
    Step step;
    const char* text = "";
};

template <class Panel, class Dialog>
class ListPanelFixture : public ::testing::Test, protected TestFileDir {
protected:
    ListPanelFixture() : TestFileDir("listpanel") {
        app.instrument = fake.MakeInstrument(app.settings.functionCode, app.op);
        fake.Answer("OUTP:STAT?", 0.0);
        frame.setCentralWidget(new QWidget);
        frame.resize(300, 300);
    }

    // Builds the panel in the shown, active frame, then forgets the traffic
    // of its opening.
    void Open() {
        dialog = new Dialog(frame.centralWidget(), panel);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        fake.ClearCalls();
    }

    static void Type(CEditField* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    // Plays a rule table's gestures on the panel's length and current-entry
    // fields and spins.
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
    // Moves the focus to a control that has no rule of its own.
    void Leave() { dialog->getFileButton->setFocus(); }
    static void Arrow(CSpinArrows* spin, bool up) {
        QTest::mouseClick(spin, Qt::LeftButton, {},
                          QPoint(spin->width() / 2, up ? 1 : spin->height() - 2));
    }

    // Commands sent (not queries), as traffic texts.
    Strings Commands() const { return fake.Commands(); }

    FakeDriver fake; // outlives the instrument, which closes its session
    RecordingOperator op;
    SfpApp app{op};
    Panel panel{app};
    QMainWindow frame;
    Dialog* dialog = nullptr; // owned by the frame
};
