// What the list panels' actions put on the frame's status line, on the real
// widgets over the scripted driver fake: each action says what it did, a
// name the instrument does not hold is said so, an empty catalog says so,
// and a sequence that fails half-way names the partial sequence left.
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>

#include "app/SfpApp.h"
#include "controls/EditField.h"
#include "lists/FreqListDlg.h"
#include "lists/ListDlg.h"
#include "lists/ListPanelObjects.h"
#include "lists/SegListDlg.h"
#include "support/CaseNames.h"
#include "support/FakeDriver.h"
#include "support/RecordingOperator.h"
#include "support/TestFileDir.h"

namespace {

// Runs a table of cases through one parameterised test: a case builds a real dialog, types and
// clicks in it, and the text left in app.status.said is compared whole with the expected line. The
// fixture owns the driver fake, the application, the panel and the frame, and Rig lends them by
// reference to the cases' lambdas, which have no access to the fixture's protected members. An act
// first scripts the fake's answers, then has a builder make panel and dialog, then clicks, since
// the click is what leads to the status text. A Rig is valid only within the test body that made
// it.
struct Rig {
    FakeDriver& fake;
    SfpApp& app;
    QWidget* area;
    RecordingOperator& op;
    std::string directory;
    std::unique_ptr<CPanel>& panel; // outlives the dialog, as a frame's does
};

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Selecting everything first makes the first key replace whatever the field already shows; without
// it the new name would be mixed with the old text.
void Type(CEditField* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
}

// The act is run by the test body, not when the table is built, so it can use the fixture's live
// objects. The expected text may hold {dir} for a path known only then.
struct StatusCase {
    const char* name;
    std::function<void(Rig&)> act;
    const char* said;
};

KVX_PRINT_CASE_BY_NAME(StatusCase)

class StatusLine : public ::testing::TestWithParam<StatusCase>, protected TestFileDir {
protected:
    StatusLine() : TestFileDir("statusline") {
        app.instrument = fake.MakeInstrument(app.settings.functionCode, app.op);
        fake.Answer("OUTP:STAT?", 0.0);
        fake.Answer("STAT:OPER:COND?", 0.0);
        frame.setCentralWidget(new QWidget);
        frame.resize(300, 300);
        frame.show();
    }
    // Declaration order matters from here on: op comes before app because app is constructed from
    // it.
    FakeDriver fake;
    RecordingOperator op;
    SfpApp app{op};
    // Declared before the frame so that it is destroyed after it: the frame takes its central
    // widget and the dialog inside down first, while the panel the dialog was given still exists.
    std::unique_ptr<CPanel> panel;
    QMainWindow frame;
};

TEST_P(StatusLine, SaysWhatTheActionDid) {
    const StatusCase& c = GetParam();
    Rig rig{fake, app, frame.centralWidget(), op, PathOf(""), panel};
    c.act(rig);
    std::string said = c.said;
    // Only the first {dir} is replaced, and 5 is its length with the braces. With the directory
    // "/tmp/x/", "Saved {dir}points.txt" becomes "Saved /tmp/x/points.txt"; a text without the
    // mark is compared as it stands.
    if (const auto at = said.find("{dir}"); at != std::string::npos)
        said.replace(at, 5, rig.directory);
    EXPECT_EQ(app.status.said, said);
}

// The panels, built on the rig's frame area (which owns the dialog).
CSegListDlg* Segments(Rig& r, int points) {
    // The panel goes into the fixture's pointer, not a local, because the dialog gets a reference
    // to it and is still alive when this function returns. The length is set before the dialog is
    // built and must fit 16 bits.
    r.panel = std::make_unique<CSegListObj>(r.app);
    r.app.settings.segmentList.length = static_cast<int16_t>(points);
    return new CSegListDlg(r.area, *r.panel, nullptr);
}

CListDlg* Sequences(Rig& r) {
    r.panel = std::make_unique<CListObj>(r.app);
    return new CListDlg(r.area, *r.panel);
}

CFreqListDlg* Frequencies(Rig& r) {
    r.panel = std::make_unique<CFreqListObj>(r.app);
    return new CFreqListDlg(r.area, *r.panel);
}

// At namespace scope, so the captureless lambdas below can name them. The segment query ends in a
// blank and the sequence query does not; keep that difference.
const std::string kSegments = "SOUR:LIST:SEGM:CAT? ";
const std::string kSequences = "SOUR:LIST:SSEQ:CAT?";

INSTANTIATE_TEST_SUITE_P(
    ListActions, StatusLine,
    ::testing::Values(
        StatusCase{"SendSegment",
                   [](Rig& r) {
                       // The 20 is stored as the segment list's length and has to come back in the
                       // message as "20 points".
                       CSegListDlg* d = Segments(r, 20);
                       Type(d->segName, "wave1");
                       Click(d->sendSegmentButton);
                   },
                   "Segment WAVE1 sent, 20 points"},
        StatusCase{"RemoveSegment",
                   [](Rig& r) {
                       r.fake.Answer(kSegments, "WAVE1");
                       CSegListDlg* d = Segments(r, 4);
                       Type(d->segName, "wave1");
                       Click(d->removeSegmentButton);
                   },
                   "Segment WAVE1 removed"},
        StatusCase{"RemoveSegmentNotHeld",
                   [](Rig& r) {
                       // The catalog has an entry, just not the one typed, which keeps this case
                       // apart from that of an empty catalog.
                       r.fake.Answer(kSegments, "OTHER");
                       CSegListDlg* d = Segments(r, 4);
                       Type(d->segName, "wave1");
                       Click(d->removeSegmentButton);
                   },
                   "The instrument holds no segment WAVE1: nothing removed"},
        StatusCase{"NoSegments",
                   [](Rig& r) {
                       r.fake.Answer(kSegments, "");
                       Click(Segments(r, 4)->showSegmentsButton);
                       // Besides the status text, checks that the operator was handed no catalog
                       // to show.
                       EXPECT_TRUE(r.op.catalogs.empty());
                   },
                   "No segments defined"},
        StatusCase{"TwoSegments",
                   [](Rig& r) {
                       // Two names parted by a comma must be counted as 2, with the plural in the
                       // message.
                       r.fake.Answer(kSegments, "A,B");
                       Click(Segments(r, 4)->showSegmentsButton);
                   },
                   "2 segments defined"},
        StatusCase{"SendSequence",
                   [](Rig& r) {
                       CListDlg* d = Sequences(r);
                       Type(d->seqName, "seqa");
                       Click(d->sendSequenceButton);
                   },
                   "Sequence SEQA sent, 1 entry"},
        StatusCase{"SendSequenceHalfWay",
                   [](Rig& r) {
                       // Set before the click, so that the send meets a timeout at this command
                       // and the message has to tell of the partial sequence instead of success.
                       r.fake.FailCommand("SOUR:LIST:SSEQ:DWEL:COUN ", kStatusTimeout);
                       CListDlg* d = Sequences(r);
                       Type(d->seqName, "seqa");
                       Click(d->sendSequenceButton);
                   },
                   "Sequence SEQA only partly sent: the instrument now holds a partial "
                   "sequence SEQA"},
        StatusCase{"RemoveSequence",
                   [](Rig& r) {
                       r.fake.Answer(kSequences, "SEQA");
                       CListDlg* d = Sequences(r);
                       Type(d->seqName, "seqa");
                       Click(d->removeSequenceButton);
                   },
                   "Sequence SEQA removed"},
        StatusCase{"RemoveSequenceNotHeld",
                   [](Rig& r) {
                       r.fake.Answer(kSequences, "");
                       CListDlg* d = Sequences(r);
                       Type(d->seqName, "seqa");
                       Click(d->removeSequenceButton);
                   },
                   "The instrument holds no sequence SEQA: nothing removed"},
        StatusCase{"NoSequences",
                   [](Rig& r) {
                       r.fake.Answer(kSequences, "");
                       Click(Sequences(r)->showSequenceButton);
                   },
                   "No sequences defined"},
        StatusCase{"SendFrequencyList", [](Rig& r) { Click(Frequencies(r)->sendButton); },
                   "Frequency list sent, 1 point"},
        StatusCase{"SaveFile",
                   [](Rig& r) {
                       // Queued before the click, as the recording operator answers for the user
                       // when a file name is asked for. The path starts with the same directory
                       // that later replaces {dir}, so both sides agree.
                       r.op.saveAnswers = {r.directory + "points.txt"};
                       Click(Frequencies(r)->saveFileButton);
                   },
                   "Saved {dir}points.txt"}),
    ByCaseName());

} // namespace
