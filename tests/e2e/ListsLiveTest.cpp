// The Sequence List and Frequency List panels on the real driver and VISA
// libraries against the simulator: two segments sent, a sequence of them
// and a frequency list typed and sent through the panels, the sequence
// started in ARB mode and the list run in List mode, all read back through
// the simulator's own queries, and the sequence removed again. It runs under
// a locale whose decimal point is a comma, in which a frequency printed with
// the locale's comma would split in two.
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "controls/EditField.h"
#include "controls/Engineering.h"
#include "controls/SpinArrows.h"
#include "controls/ValueButton.h"
#include "e2e/LiveRig.h"
#include "lists/CatalogNames.h"
#include "lists/FreqListDlg.h"
#include "lists/ListDlg.h"
#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"
#include "support/ModalHelper.h"
#include "support/RecordingOperator.h"
#include "support/TestLocale.h"

namespace {

using Strings = std::vector<std::string>;

void Type(CEditField* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

void Arrow(CSpinArrows* spin, bool up) {
    QTest::mouseClick(spin, Qt::LeftButton, {},
                      QPoint(spin->width() / 2, up ? 1 : spin->height() - 2));
}

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(ListsLive, ASequenceOfTwoSegmentsAndAFrequencyListAreSentStartedAndReadBack) {
    UseBuildLibraries();
    LiveRig rig(Transport::Socket);
    ASSERT_TRUE(rig.Start()) << rig.Error();
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();

    RecordingOperator op;
    SfpApp app{op};
    app.instrument = rig.Open(op);
    ASSERT_TRUE(app.instrument) << rig.Error();
    // Two segments, by the instrument interface.
    for (const char* name : {"SEGA", "SEGB"}) {
        app.instrument->SelectSegment(name, 1);
        app.instrument->DefineSegmentLength(4, 1);
        app.instrument->SetSegmentVoltages("0.000000,0.100000,0.200000,0.100000 ", 1);
    }
    QMainWindow frame;
    frame.setCentralWidget(new QWidget);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    // The sequence: SEGA twice, then SEGB three times.
    CListObj sequencePanel(app);
    auto* sequence = new CListDlg(frame.centralWidget(), sequencePanel);
    Type(sequence->seqName, QStringLiteral("twoseg"));
    Type(sequence->segField, QStringLiteral("SEGA"));
    AnswerNextModalWithText(QStringLiteral("2"));
    Click(sequence->repsButton);
    Arrow(sequence->maxEntriesSpin, true);
    Arrow(sequence->currentEntrySpin, true);
    Type(sequence->segField, QStringLiteral("SEGB"));
    AnswerNextModalWithText(QStringLiteral("3"));
    Click(sequence->repsButton);
    Click(sequence->sendSequenceButton);
    EXPECT_EQ(op.messages, Strings());
    Click(sequence->showSequenceButton);
    EXPECT_EQ(op.catalogs, std::vector<Strings>{{"TWOSEG"}});
    EXPECT_EQ(rig.Query("SOUR:LIST:SSEQ:SEL?"), "TWOSEG");
    EXPECT_EQ(rig.Query("SOUR:LIST:SSEQ:SEQ?"), "SEGA,SEGB");
    EXPECT_EQ(rig.Query("SOUR:LIST:SSEQ:DWEL:COUN?"), "2,3");

    // Started in ARB mode from this panel: the typed name is the user
    // function that INIT:IMMediate selects.
    app.instrument->SetFunction(FunctionCode::User, 1);
    app.settings.functionCode = FunctionCode::User;
    app.settings.fixedFrequency = 1000.0;
    Click(sequence->initiateButton);
    EXPECT_EQ(op.messages, Strings());
    std::map<std::string, std::string> state = rig.State();
    EXPECT_EQ(state["running"], "1");
    EXPECT_EQ(state["function"], "USER");
    EXPECT_EQ(state["user"], "TWOSEG");
    Click(sequence->abortButton);
    EXPECT_EQ(rig.State()["running"], "0");
    delete sequence;

    // The frequency list: three points, the first typed in the instrument's
    // limits, sent, then run in List mode.
    app.settings.frequencyList.length = 3;
    app.settings.frequencyList.current = 1;
    app.settings.frequencyList.values[0] = 100;
    app.settings.frequencyList.values[1] = 250.5;
    app.settings.frequencyList.values[2] = 10;
    CFreqListObj listPanel(app);
    auto* list = new CFreqListDlg(frame.centralWidget(), listPanel);
    AnswerNextModalWithText(QStringLiteral("1.25k"));
    Click(list->pointValue);
    EXPECT_EQ(app.settings.frequencyList.values[0], 1250.0);
    Click(list->sendButton);
    EXPECT_EQ(op.messages, Strings());
    EXPECT_EQ(Reals(rig.Query("SOUR:LIST2:FREQ?")), (std::vector<double>{1250.0, 250.5, 10.0}));
    app.instrument->SetFrequencyMode(FrequencyMode::List, 1);
    app.settings.frequencyMode = FrequencyMode::List;
    Click(list->initiateButton);
    state = rig.State();
    EXPECT_EQ(state["running"], "1");
    EXPECT_EQ(state["freqmode"], "LIST");
    Click(list->abortButton);
    delete list;

    // Removed again, once nothing plays it.
    sequence = new CListDlg(frame.centralWidget(), sequencePanel);
    EXPECT_EQ(sequence->seqName->text(), QStringLiteral("twoseg"));
    Click(sequence->removeSequenceButton);
    EXPECT_TRUE(sequence->seqName->text().isEmpty());
    EXPECT_EQ(SplitCatalog(rig.Query("SOUR:LIST:SSEQ:CAT?")), Strings());
    EXPECT_EQ(rig.State()["errors"], "");
    EXPECT_EQ(op.messages, Strings());
}

} // namespace
