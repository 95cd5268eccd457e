// The Sequence List panel against a live instrument over the scripted
// driver fake: real widgets, real typing, real arrow presses and answered
// dialogs, with the assertions on the sequence in the settings record, on
// what the panel shows and on the SCPI traffic it causes.
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "controls/ColorStatic.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"
#include "instrument/EmulatedInstrument.h"
#include "lists/CatalogNames.h"
#include "lists/FreqListDlg.h"
#include "lists/ListDlg.h"
#include "lists/ListPanelObjects.h"
#include "support/PanelFixture.h"
#include "support/TestFileDir.h"
#include "support/CaseNames.h"
#include "support/FrameFixture.h"
#include "support/ModalHelper.h"

namespace {

// The bare query text, as the fake takes it for scripted answers and failures. The constants below
// are instead beginnings of recorded calls, to which the tests append the argument and the last
// field; kDelete is a complete record.
const std::string kCatalog = "SOUR:LIST:SSEQ:CAT?";
const std::string kSelect = "cmdString|SOUR:LIST:SSEQ:SEL |";
const std::string kDefine = "cmdInt|SOUR:LIST:SSEQ:DEF |";
const std::string kDwell = "cmdString|SOUR:LIST:SSEQ:DWEL:COUN |";
const std::string kSegments = "cmdString|SOUR:LIST:SSEQ:SEQ|";
const std::string kDelete = "cmd|SOUR:LIST:SSEQ:DEL:SEL ||";

// Drives the panel through its real widgets and checks the settings record, the shown texts and
// the recorded calls. The file directory base supplies the paths and file contents for the save
// and load tests.
class ListDlgTest : public PanelFixture<CListDlg, CListObj>, protected TestFileDir {
protected:
    ListDlgTest() : TestFileDir("listpanel") {}

    // A sequence of `length` entries with `current` stored, as an earlier
    // visit left it: entry n plays SEG<n>, n % 3 times (so entries 3, 6, ...
    // have a repeat count of 0).
    void Store(int length, int current) {
        InstrumentSettings& s = app.settings;
        // Fills the list to its capacity, not just to `length`, so that entries beyond the end
        // have known contents too. A case that shortens the list to 4 can then still expect entry
        // 8 to show SEG8 with a count of 2.
        for (int n = 1; n <= kListCapacity; ++n) {
            s.sequenceList.values.repeats[n - 1] = static_cast<int16_t>(n % 3);
            s.sequenceList.values.segments[n - 1] = "SEG" + std::to_string(n);
        }
        s.sequenceList.length = static_cast<int16_t>(length);
        s.sequenceList.current = static_cast<int16_t>(current);
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(ListDlgTest, FirstOpeningMakesAOneEntrySequenceAndWaitsForAName) {
    // The dialog is constructed directly, with nothing stored beforehand, and its traffic is
    // looked at first: opening asks for the output state and sends nothing else.
    dialog = new CListDlg(frame.centralWidget(), panel);
    EXPECT_EQ(fake.Traffic(), Strings{"cmdInt16_Q|OUTP:STAT?||"});
    EXPECT_EQ(app.settings.sequenceList.length, 1);
    EXPECT_EQ(app.settings.sequenceList.current, 1);
    // A fresh count is 0, below the range of 1 to 4096 that the button allows, so showing the
    // first entry has to raise it to 1.
    EXPECT_EQ(app.settings.sequenceList.values.repeats[0], 1);
    EXPECT_EQ(dialog->maxEntries->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->currentEntry->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->repsButton->Text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->repsButton->intMinimum, 1);
    EXPECT_EQ(dialog->repsButton->intMaximum, 4096);
    EXPECT_TRUE(dialog->segField->text().isEmpty());
    EXPECT_TRUE(dialog->seqName->text().isEmpty());
    // Send and Remove need a sequence name and stay disabled without one. The file buttons work on
    // the entries alone and are enabled from the start.
    EXPECT_FALSE(dialog->sendSequenceButton->isEnabled());
    EXPECT_FALSE(dialog->removeSequenceButton->isEnabled());
    EXPECT_TRUE(dialog->getFileButton->isEnabled());
    EXPECT_TRUE(dialog->saveFileButton->isEnabled());
    EXPECT_EQ(dialog->titleStrip->Text(), QStringLiteral("Sequence  List Panel"));
    EXPECT_EQ(dialog->showSequenceButton->text(), QStringLiteral("Show  Sequence"));
    EXPECT_EQ(dialog->sequenceEditBox->title(), QStringLiteral("SequenceEdit"));
    // The frame's central widget takes the panel's size, so a panel of another size resizes the
    // frame's content with it.
    EXPECT_EQ(frame.centralWidget()->size(), dialog->size());
    // Positions go through the dialog's own Dlu conversion, so the layout is checked without
    // fixing pixel counts here.
    EXPECT_EQ(dialog->seqName->geometry(), dialog->Dlu(53, 39, 42, 13));
    EXPECT_EQ(dialog->maxEntriesSpin->geometry(), dialog->Dlu(86, 80, 9, 12));
    EXPECT_EQ(dialog->currentEntrySpin->geometry(), dialog->Dlu(87, 98, 9, 12));
    EXPECT_EQ(dialog->repsButton->geometry(), dialog->Dlu(130, 80, 35, 12));
    EXPECT_EQ(dialog->segField->geometry(), dialog->Dlu(119, 98, 47, 13));
    EXPECT_EQ(dialog->saveFileButton->geometry(), dialog->Dlu(108, 130, 50, 12));
    EXPECT_EQ(dialog->initiateButton->geometry(), dialog->Dlu(8, 156, 56, 14));
    EXPECT_EQ(dialog->outputToggle->geometry(), dialog->Dlu(69, 156, 47, 14));
    EXPECT_EQ(dialog->abortButton->geometry(), dialog->Dlu(122, 156, 50, 14));
}

TEST_F(ListDlgTest, ReopeningKeepsTheCurrentEntryAndAStoredNameEnablesItsButtons) {
    Store(10, 6);
    // The name is put straight into the settings, as an earlier visit would leave it; opening must
    // show it and enable both buttons without any typing.
    app.settings.sequenceName = "MYSEQ";
    Open();
    EXPECT_EQ(dialog->currentEntry->text(), QStringLiteral("6"));
    EXPECT_EQ(dialog->maxEntries->text(), QStringLiteral("10"));
    // Entry 6's count of 0 is raised as it is shown.
    EXPECT_EQ(app.settings.sequenceList.values.repeats[5], 1);
    EXPECT_EQ(dialog->repsButton->Text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->segField->text(), QStringLiteral("SEG6"));
    EXPECT_EQ(dialog->seqName->text(), QStringLiteral("MYSEQ"));
    EXPECT_TRUE(dialog->sendSequenceButton->isEnabled());
    EXPECT_TRUE(dialog->removeSequenceButton->isEnabled());

    // Sync reads the output state only, and leaves the entry shown.
    panel.dialog = dialog;
    panel.Refresh();
    EXPECT_EQ(fake.Traffic(), Strings{"cmdInt16_Q|OUTP:STAT?||"});
    EXPECT_EQ(dialog->currentEntry->text(), QStringLiteral("6"));
}

// ---- The field and spin rules --------------------------------------------

struct RuleCase {
    const char* name;
    // Both are handed to Store, which also fixes the counts and names that the expected texts rely
    // on.
    int length, current; // stored before opening
    // Played in order on the open panel. A typed text without a following LeaveField shows what
    // typing alone does, before the number is applied.
    std::vector<Input> inputs;
    int expectedLength, expectedCurrent;
    const char* maxText;
    const char* currentText;
    const char* repsText;
    const char* segText;
    // `entry` counts from 1 and may differ from the current entry, which lets a case check a count
    // the panel is not showing.
    int entry, entryRepeats; // one entry's stored repeat count afterwards
};

KVX_PRINT_CASE_BY_NAME(RuleCase)

class ListRules : public ListDlgTest, public ::testing::WithParamInterface<RuleCase> {};

// Each case stores a list, opens the panel, plays the inputs and then compares the settings with
// the widgets. Checking both sides catches a value that is shown but not stored, or stored but not
// shown.
TEST_P(ListRules, FieldsAndSpinsChangeTheSequenceAsTheirRulesSay) {
    const RuleCase& c = GetParam();
    Store(c.length, c.current);
    Open();
    // The two fields come first and then their two spins, in the order maximum, current; a swap
    // would still compile, as the types in each pair are the same.
    Play(c.inputs, dialog->maxEntries, dialog->currentEntry, dialog->maxEntriesSpin,
         dialog->currentEntrySpin);
    EXPECT_EQ(app.settings.sequenceList.length, c.expectedLength);
    EXPECT_EQ(app.settings.sequenceList.current, c.expectedCurrent);
    EXPECT_EQ(dialog->maxEntries->text(), QString::fromLatin1(c.maxText));
    EXPECT_EQ(dialog->currentEntry->text(), QString::fromLatin1(c.currentText));
    EXPECT_EQ(dialog->repsButton->Text(), QString::fromLatin1(c.repsText));
    EXPECT_EQ(dialog->segField->text(), QString::fromLatin1(c.segText));
    // Entries are numbered from 1 in the cases and on the panel, but the arrays start at 0, hence
    // the subtraction here and below.
    EXPECT_EQ(app.settings.sequenceList.values.repeats[c.entry - 1], c.entryRepeats);
    // Editing never talks to the instrument, and the names stay as stored.
    EXPECT_EQ(Commands(), Strings());
    EXPECT_EQ(app.settings.sequenceList.values.segments[c.expectedCurrent - 1],
              "SEG" + std::to_string(c.expectedCurrent));
}

// The expected counts follow from Store's n % 3: entry 5 shows 2 and entry 100 shows 1. Entry 3
// holds 0, which becomes 1 when an arrow or a shortened list leads to it, but stays 0 when its
// number is typed. Typing accepts lengths from 4 to 100, while the spin goes down to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListRules,
    ::testing::Values(
        // The spin reaches 1, which typing refuses.
        RuleCase{"MaxDownReachesOne", 2, 1, {{Step::MaxDown}}, 1, 1, "1", "1", "1", "SEG1", 1, 1},
        RuleCase{"MaxDownAtOneChangesNothing",
                 1,
                 1,
                 {{Step::MaxDown}},
                 1,
                 1,
                 "1",
                 "1",
                 "1",
                 "SEG1",
                 1,
                 1},
        RuleCase{"MaxUpAt100ChangesNothing",
                 100,
                 100,
                 {{Step::MaxUp}},
                 100,
                 100,
                 "100",
                 "100",
                 "1",
                 "SEG100",
                 100,
                 1},
        // The new entry 3 keeps its count of 0 until it is stepped onto.
        RuleCase{
            "MaxUpNeverRaisesNewEntries", 2, 2, {{Step::MaxUp}}, 3, 2, "3", "2", "2", "SEG2", 3, 0},
        RuleCase{"Typing3IsRefused",
                 5,
                 5,
                 {{Step::TypeMax, "3"}, {Step::LeaveField}},
                 5,
                 5,
                 "5",
                 "5",
                 "2",
                 "SEG5",
                 5,
                 2},
        RuleCase{"Typing1IsRefused",
                 5,
                 5,
                 {{Step::TypeMax, "1"}, {Step::LeaveField}},
                 5,
                 5,
                 "5",
                 "5",
                 "2",
                 "SEG5",
                 5,
                 2},
        RuleCase{"Typing101IsRefused",
                 5,
                 5,
                 {{Step::TypeMax, "101"}, {Step::LeaveField}},
                 5,
                 5,
                 "5",
                 "5",
                 "2",
                 "SEG5",
                 5,
                 2},
        // The current entry is not brought into the shorter list.
        RuleCase{"Typing4IsTakenAndTheCurrentEntryStays",
                 10,
                 8,
                 {{Step::TypeMax, "4"}, {Step::LeaveField}},
                 4,
                 8,
                 "4",
                 "8",
                 "2",
                 "SEG8",
                 8,
                 2},
        RuleCase{"SteppingOntoACountOf0ShowsAndStores1",
                 5,
                 2,
                 {{Step::CurrentUp}},
                 5,
                 3,
                 "5",
                 "3",
                 "1",
                 "SEG3",
                 3,
                 1},
        RuleCase{"TypingTheNumberOfACountOf0ShowsItAsStored",
                 5,
                 2,
                 {{Step::TypeCurrent, "3"}},
                 5,
                 3,
                 "5",
                 "3",
                 "0",
                 "SEG3",
                 3,
                 0},
        RuleCase{"LoweringTheLengthBelowTheCurrentEntryMovesItAndRaisesItsCount",
                 4,
                 4,
                 {{Step::MaxDown}},
                 3,
                 3,
                 "3",
                 "3",
                 "1",
                 "SEG3",
                 3,
                 1},
        RuleCase{"CurrentUpAtTheLastEntryChangesNothing",
                 4,
                 4,
                 {{Step::CurrentUp}},
                 4,
                 4,
                 "4",
                 "4",
                 "1",
                 "SEG4",
                 4,
                 1},
        RuleCase{"CurrentDownAtTheFirstEntryChangesNothing",
                 4,
                 1,
                 {{Step::CurrentDown}},
                 4,
                 1,
                 "4",
                 "1",
                 "1",
                 "SEG1",
                 1,
                 1},
        RuleCase{"AnEntryBeyondTheLengthIsRefusedOnLeaving",
                 5,
                 2,
                 {{Step::TypeCurrent, "7"}, {Step::LeaveField}},
                 5,
                 2,
                 "5",
                 "2",
                 "2",
                 "SEG2",
                 2,
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The two name fields follow different rules on leaving: a segment name keeps its ten characters,
// while the sequence name is cut to eight. Both cut a text of more than twelve characters while it
// is typed, as the shared name rules say.
TEST_F(ListDlgTest, NameRulesKeepTwelveCharactersWhileTypingAndCutOnLeaving) {
    Store(2, 2);
    // A name from a file, longer than typing keeps: showing it changes nothing.
    app.settings.sequenceList.values.segments[1] = "FOURTEENCHARS1";
    Open();
    EXPECT_EQ(dialog->segField->text(), QStringLiteral("FOURTEENCHARS1"));
    // Had the typing rule run on the text the panel itself put in the field, these 14 characters
    // would have been stored as FOURTEEN.
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "FOURTEENCHARS1");

    // Seg: 10 characters stay whole, 13 count as 8, an emptied field keeps
    // the last name until it is left.
    Type(dialog->segField, QStringLiteral("TENCHARSAB"));
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "TENCHARSAB");
    Leave();
    // Leaving does not shorten a segment name: the ten characters stay, where the sequence name
    // further down ends up with eight.
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "TENCHARSAB");
    Type(dialog->segField, QStringLiteral("THIRTEENCHARS"));
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "THIRTEEN");
    Type(dialog->segField, QString());
    // Clearing the field is not stored at once, so a name about to be retyped is not lost half
    // way; leaving the field empty is what stores the empty name.
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "THIRTEEN");
    Leave();
    EXPECT_EQ(app.settings.sequenceList.values.segments[1], "");
    // Editing entry 2 must not spill into its neighbour, which still has the name Store gave it.
    EXPECT_EQ(app.settings.sequenceList.values.segments[0], "SEG1");

    // Seq Name: whole while typing up to 12, cut to 8 on leaving; the name
    // is what INIT:IMMediate selects from the moment it is typed.
    Type(dialog->seqName, QStringLiteral("TENCHARSAB"));
    EXPECT_EQ(app.settings.sequenceName, "TENCHARSAB");
    EXPECT_TRUE(dialog->sendSequenceButton->isEnabled());
    EXPECT_TRUE(dialog->removeSequenceButton->isEnabled());
    Leave();
    EXPECT_EQ(app.settings.sequenceName, "TENCHARS");
    // The cut applies to the stored name alone: the field goes on showing ten characters while the
    // settings hold eight.
    EXPECT_EQ(dialog->seqName->text(), QStringLiteral("TENCHARSAB"));
    Type(dialog->seqName, QString());
    // Unlike a segment name, an emptied sequence name is stored immediately, so that both buttons
    // are disabled without waiting for the field to be left.
    EXPECT_EQ(app.settings.sequenceName, "");
    EXPECT_FALSE(dialog->sendSequenceButton->isEnabled());
    EXPECT_FALSE(dialog->removeSequenceButton->isEnabled());
    EXPECT_EQ(Commands(), Strings());
}

TEST_F(ListDlgTest, RepsTakesACountForTheCurrentEntryOnly) {
    Store(3, 2);
    Open();
    // The answer has to be set up before the click, because the click does not return until the
    // modal dialog has closed.
    AnswerNextModalWithText(QStringLiteral("17"));
    QTest::mouseClick(dialog->repsButton, Qt::LeftButton);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[1], 17);
    EXPECT_EQ(dialog->repsButton->Text(), QStringLiteral("17"));
    // Beyond the range it is held to 4096; Cancel keeps the count.
    AnswerNextModalWithText(QStringLiteral("5000"));
    QTest::mouseClick(dialog->repsButton, Qt::LeftButton);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[1], 4096);
    // The false answers the dialog with Cancel, so the typed 3 must not replace the 4096 stored
    // just before.
    AnswerNextModalWithText(QStringLiteral("3"), false);
    QTest::mouseClick(dialog->repsButton, Qt::LeftButton);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[1], 4096);
    // The neighbours keep Store's counts of 1 and 0. Entry 3's 0 is not raised, as that entry was
    // not shown.
    EXPECT_EQ(app.settings.sequenceList.values.repeats[0], 1);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[2], 0);
    EXPECT_EQ(Commands(), Strings());
}

// ---- Send, Remove, Show ----------------------------------------------------

struct SendCase {
    const char* name;
    // The two vectors are read with one index, so `segments` needs at least as many elements as
    // `repeats`.
    std::vector<int16_t> repeats;
    std::vector<std::string> segments;
    const char* typedLength; // typed into Max Entries after opening, or null
    int length;
    // The argument texts expected in the dwell and segment commands, with the entries joined by
    // commas and no blanks.
    std::string dwell, names;
};

KVX_PRINT_CASE_BY_NAME(SendCase)

class ListSend : public ListDlgTest, public ::testing::WithParamInterface<SendCase> {};

// The expected order is select, length, repeat counts, segment names and select again. The
// commands are compared as one list, so an extra, lost or reordered call fails the case.
TEST_P(ListSend, SendSequenceSendsItsSixStepsWithTheExactTexts) {
    const SendCase& c = GetParam();
    for (std::size_t i = 0; i < c.repeats.size(); ++i) {
        app.settings.sequenceList.values.repeats[i] = c.repeats[i];
        app.settings.sequenceList.values.segments[i] = c.segments[i];
    }
    // A case with no entries stores a length of 0, which opening turns into a sequence of one
    // entry, as on a first visit.
    app.settings.sequenceList.length = static_cast<int16_t>(c.repeats.size());
    app.settings.sequenceList.current = 1;
    Open();
    if (c.typedLength) {
        // The typed length counts once the field is left. For the fresh sequence it makes four
        // entries, of which the first alone was shown and raised: the counts become 1,0,0,0 and
        // the four empty names leave just three commas.
        Type(dialog->maxEntries, QString::fromLatin1(c.typedLength));
        Leave();
    }
    // Twelve characters is the longest name typing keeps whole. The expected select carries them
    // all, so pressing Send does not first cut the name to eight.
    Type(dialog->seqName, QStringLiteral("MYSEQUENCE12"));
    Click(dialog->sendSequenceButton);
    const std::string select = kSelect + "MYSEQUENCE12|1";
    EXPECT_EQ(Commands(), (Strings{select, kDefine + std::to_string(c.length) + "|1",
                                   kDwell + c.dwell + "|1", kSegments + c.names + "|1", select}));
    EXPECT_EQ(op.messages, Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSend,
    ::testing::Values(SendCase{"ThreeEntries",
                               {1, 5, 2},
                               {"SINE", "RAMP", "SINE"},
                               nullptr,
                               3,
                               "1,5,2",
                               "SINE,RAMP,SINE"},
                      SendCase{"OneEntry", {7}, {"SQUARE"}, nullptr, 1, "7", "SQUARE"},
                      // Entries 2 to 4 were never shown: their counts are still 0, and the
                      // instrument's own refusal will reach the operator.
                      SendCase{"FourTypedOnAFreshSequence", {}, {}, "4", 4, "1,0,0,0", ",,,"}),
    [](const auto& info) { return std::string(info.param.name); });

// A semicolon would end the command inside a name and run what follows.
TEST_F(ListDlgTest, NamesThatWouldSplitTheCommandAreNotSent) {
    // Entry 1 is the one shown, so entry 2 can be changed behind the panel's back below without
    // the shown field getting in the way.
    Store(2, 1);
    Open();
    struct Bad {
        const char* sequence;
        const char* segment;
    };
    // The first pair has a bad sequence name and the other two a bad segment name. The tab shows
    // that control characters are refused as well as semicolons.
    for (const Bad& bad : {Bad{"A;*RST", "SEG2"}, Bad{"OK", "SEG2;*RST"}, Bad{"OK", "SEG\tTWO"}}) {
        app.settings.sequenceList.values.segments[1] = bad.segment; // as a file may hold it
        // The text is set rather than typed; it must still become the name that Send uses.
        dialog->seqName->setText(QString::fromLatin1(bad.sequence));
        // Emptied on each round, so that the size check below counts the reports of one click. A
        // name refused without a report would fail there.
        op.messages.clear();
        Click(dialog->sendSequenceButton);
        EXPECT_EQ(Commands(), Strings()) << bad.sequence << " " << bad.segment;
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_NE(op.messages[0].find("nothing was sent"), std::string::npos);
    }
}

struct CatalogCase {
    const char* name;
    // The raw catalog text the fake returns, for the Show button as well as for the Remove button.
    std::string reply;
    const char* typed;
    // Whether the typed name is found in the reply. It also decides whether the name field, the
    // stored name and the Send button change.
    bool removed;
};

KVX_PRINT_CASE_BY_NAME(CatalogCase)

class ListCatalogs : public ListDlgTest, public ::testing::WithParamInterface<CatalogCase> {};

// Show runs first, because a successful Remove empties the name field. Both buttons read the same
// scripted reply, so the names listed are also the ones Remove may delete.
TEST_P(ListCatalogs, RemoveDeletesOnlyANameTheCatalogHoldsAndShowListsThemAll) {
    const CatalogCase& c = GetParam();
    fake.Answer(kCatalog, c.reply);
    Open();
    Type(dialog->seqName, QString::fromLatin1(c.typed));

    Click(dialog->showSequenceButton);
    // The expected names are in the order of the reply, not sorted: the panel hands them over as
    // received and the sorting is left to the chooser. An empty catalog opens no chooser at all.
    const std::vector<std::string> names = SplitCatalog(c.reply);
    if (names.empty())
        EXPECT_TRUE(op.catalogs.empty());
    else
        EXPECT_EQ(op.catalogs, std::vector<std::vector<std::string>>{names});

    // Drops what Show caused, so that the comparison below sees the calls of Remove alone.
    fake.ClearCalls();
    Click(dialog->removeSequenceButton);
    // The name goes out in capitals whatever was typed: "SeqC" finds SEQC in the reply and is
    // deleted as SEQC. Just the letters a to z are changed here, independently of the locale.
    std::string upper = c.typed;
    for (char& ch : upper)
        ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    // The catalog query is not among the commands expected here. A name that is not in the catalog
    // leads to no select and no delete.
    EXPECT_EQ(Commands(), c.removed ? (Strings{kSelect + upper + "|1", kDelete}) : Strings());
    // A deleted sequence takes its name with it, in the field and in the settings, which in turn
    // disables Send. A name that was not found stays for correction.
    EXPECT_EQ(dialog->seqName->text().isEmpty(), c.removed);
    EXPECT_EQ(app.settings.sequenceName.empty(), c.removed);
    EXPECT_EQ(dialog->sendSequenceButton->isEnabled(), !c.removed);
    // Not finding the name is no failure, so the operator gets no message for it.
    EXPECT_EQ(op.messages, Strings());
}

// "SEQB,,SEQA,SEQC," has an empty piece in the middle and one at the end; both are skipped,
// leaving three names to show and to search.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCatalogs,
    ::testing::Values(CatalogCase{"Empty", "", "SEQA", false},
                      CatalogCase{"OneName", "SEQA", "seqa", true},
                      CatalogCase{"NameAbsent", "SEQB,SEQA,SEQC", "SEQD", false},
                      CatalogCase{"NameAmongOthers", "SEQB,,SEQA,SEQC,", "SeqC", true}),
    [](const auto& info) { return std::string(info.param.name); });

// These actions used to end silently at a failing call, so that the
// operator believed the sequence was in the instrument.
struct FailureCase {
    const char* name;
    // A function rather than a pointer, because the table is built before any dialog exists; the
    // test calls it on the dialog it has opened.
    std::function<QPushButton*(CListDlg*)> button;
    // The command text the fake is told to fail, without the call type and argument that the
    // recorded commands carry.
    std::string failing;
    int32_t status;
    // What may have been sent when the action stops, the failing command included. A failing query
    // leaves this list empty.
    Strings commands;
    Strings messages;
};

KVX_PRINT_CASE_BY_NAME(FailureCase)

class ListFailures : public ListDlgTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ListFailures, AFailingCallStopsTheActionAndIsReported) {
    const FailureCase& c = GetParam();
    // Two entries with counts 1 and 2 and names SEG1 and SEG2, which is where the texts of the
    // SendSegments case come from.
    Store(2, 1);
    fake.Answer(kCatalog, "SEQA");
    // Queued for every case, but its text shows up only where the status says that the instrument
    // reports an error; a time-out has a message of its own.
    fake.errorQueue.push_back({-224, "Illegal parameter value"});
    Open();
    Type(dialog->seqName, QStringLiteral("SEQA"));
    // Set after opening and typing, so that the failure meets the button's action and not the
    // preparation.
    fake.FailCommand(c.failing, c.status);
    Click(c.button(dialog));
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(op.messages, c.messages);
    EXPECT_TRUE(op.catalogs.empty());
    // The typed name survives a failure, even one at the delete itself, so the action can be tried
    // again.
    EXPECT_EQ(dialog->seqName->text(), QStringLiteral("SEQA"));
}

// SendSegments breaks off at the fourth command, so the closing select is missing from its list.
// RemoveDelete gets past the catalog query because the reply scripted in the test contains SEQA.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFailures,
    ::testing::Values(FailureCase{"SendSelect",
                                  [](CListDlg* d) { return d->sendSequenceButton; },
                                  "SOUR:LIST:SSEQ:SEL ",
                                  kStatusTimeout,
                                  {kSelect + "SEQA|1"},
                                  {"Time Out !"}},
                      // An unknown segment: the instrument's own error reaches the operator.
                      FailureCase{"SendSegments",
                                  [](CListDlg* d) { return d->sendSequenceButton; },
                                  "SOUR:LIST:SSEQ:SEQ",
                                  kStatusInstrumentReportsError,
                                  {kSelect + "SEQA|1", kDefine + "2|1", kDwell + "1,2|1",
                                   kSegments + "SEG1,SEG2|1"},
                                  {"Instrument reports error: Illegal parameter value"}},
                      FailureCase{"RemoveCatalog",
                                  [](CListDlg* d) { return d->removeSequenceButton; },
                                  kCatalog,
                                  kStatusTimeout,
                                  {},
                                  {"Time Out !"}},
                      FailureCase{"RemoveDelete",
                                  [](CListDlg* d) { return d->removeSequenceButton; },
                                  "SOUR:LIST:SSEQ:DEL:SEL ",
                                  kStatusTimeout,
                                  {kSelect + "SEQA|1", kDelete},
                                  {"Time Out !"}},
                      FailureCase{"ShowCatalog",
                                  [](CListDlg* d) { return d->showSequenceButton; },
                                  kCatalog,
                                  kStatusTimeout,
                                  {},
                                  {"Time Out !"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files and the rest ----------------------------------------------------

TEST_F(ListDlgTest, SaveAndGetFileRoundTripTheSequenceAndGoToItsLastEntry) {
    Store(3, 1);
    Open();
    const std::string path = PathOf("three.seq");
    // The path is queued before the click, since the save handler asks for it during the click.
    op.saveAnswers.push_back(path);
    Click(dialog->saveFileButton);
    // Each entry is written as its count followed by its name. Entry 3 was not shown, so its count
    // of 0 is saved as it stands.
    EXPECT_EQ(Contents(path), "1,SEG1,2,SEG2,0,SEG3");

    // The last entry's count of 0 is raised as it is shown; the name stays.
    app.settings.sequenceName = "KEEP";
    Write(path, "2,SINE,3,RAMP,0,SQU");
    op.openAnswers.push_back(path);
    Click(dialog->getFileButton);
    // The file holds six fields, which make three entries; the current entry moves from 1 to the
    // last one.
    EXPECT_EQ(app.settings.sequenceList.length, 3);
    EXPECT_EQ(app.settings.sequenceList.current, 3);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[1], 3);
    EXPECT_EQ(app.settings.sequenceList.values.repeats[2], 1);
    EXPECT_EQ(app.settings.sequenceList.values.segments[2], "SQU");
    EXPECT_EQ(dialog->maxEntries->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->currentEntry->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->repsButton->Text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->segField->text(), QStringLiteral("SQU"));
    // The file carries no sequence name, so loading it must leave the stored one alone.
    EXPECT_EQ(app.settings.sequenceName, "KEEP");
    EXPECT_EQ(op.messages, Strings());
    EXPECT_EQ(Commands(), Strings());
}

TEST_F(ListDlgTest, CancelledOrFailedFilesLeaveTheSequenceAsItWasAndFailuresAreSaid) {
    Store(4, 4);
    Open();
    // Taken after opening, because showing an entry may itself raise a count and make the
    // comparison at the end fail.
    const InstrumentSettings before = app.settings;
    // With no answer queued both file dialogs count as cancelled. The recorded events prove that
    // they were asked for, and nothing is reported.
    Click(dialog->getFileButton);
    Click(dialog->saveFileButton);
    EXPECT_EQ(op.events, (Strings{"open", "save"}));
    op.openAnswers.push_back(PathOf("missing.seq"));
    Click(dialog->getFileButton);
    // A name with a comma would read back as two fields.
    app.settings.sequenceList.values.segments[0] = "A,B";
    op.saveAnswers.push_back(PathOf("comma.seq"));
    Click(dialog->saveFileButton);
    // The name is put back before the comparison, so that a difference found there can only come
    // from the panel.
    app.settings.sequenceList.values.segments[0] = before.sequenceList.values.segments[0];
    // One message for the missing file and one for the comma; the two cancelled dialogs add none.
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_NE(op.messages[0].find("missing.seq"), std::string::npos) << op.messages[0];
    EXPECT_NE(op.messages[1].find("comma"), std::string::npos) << op.messages[1];
    // The refusal comes before a file is left behind, so no half-written sequence remains on disk.
    EXPECT_FALSE(std::filesystem::exists(PathOf("comma.seq")));
    EXPECT_TRUE(app.settings == before);
    EXPECT_EQ(dialog->maxEntries->text(), QStringLiteral("4"));
}

// INIT:IMMediate in ARB mode selects the sequence name typed here, sent or
// not; Enter does nothing on this panel.
TEST_F(ListDlgTest, InitiateSelectsTheTypedSequenceAndEnterDoesNothing) {
    // With the frequency in list mode, starting takes just two commands: the selection of the user
    // function with its sequence, and INIT. Nothing was sent to define SEQA beforehand.
    app.settings.functionCode = FunctionCode::User;
    app.settings.frequencyMode = FrequencyMode::List;
    Open();
    Type(dialog->seqName, QStringLiteral("SEQA"));
    // Enter is pressed inside the field, where a dialog could take it for its default button; no
    // command may follow, and the panel is still open at the end.
    QTest::keyClick(dialog->seqName, Qt::Key_Return);
    EXPECT_EQ(Commands(), Strings());
    Click(dialog->initiateButton);
    EXPECT_EQ(Commands(), (Strings{"cmdString|SOUR:FUNC:USER |SEQA|1", "cmd|INIT:IMM||"}));
    EXPECT_TRUE(dialog->isVisible());
}

// A name that would split its command reaches the instrument from no entry:
// typed and started with INIT in ARB mode (not even the fixed frequency goes
// before the refusal), or loaded from a sequence file and sent. The live
// instrument and the emulation refuse it alike, with one report.
TEST_F(ListDlgTest, AHostileNameIsSentFromNoEntry) {
    // The frequency mode keeps its default here, so a fixed frequency would normally be sent ahead
    // of the function. The empty command list below shows that the name is checked before that.
    app.settings.functionCode = FunctionCode::User;
    Open();
    const std::string file = PathOf("hostile.seq");
    Write(file, "1,SEGA;*RST,2,SEGB");
    // The live instrument has to come first: the emulation replaces it in the application and is
    // not swapped back.
    for (const bool emulated : {false, true}) {
        if (emulated)
            app.instrument = std::make_unique<CEmulatedInstrument>();
        // Both separators are tried, the semicolon and the carriage return, each followed by what
        // would be a command of its own.
        for (const char* typed : {"A;*RST", "S;OUTP 1", "S\rOUTP 1"}) {
            SCOPED_TRACE(std::string(typed) + (emulated ? " emulated" : " live"));
            dialog->seqName->setText(QString::fromLatin1(typed));
            fake.ClearCalls();
            op.messages.clear();
            Click(dialog->initiateButton);
            // The emulation is built without the fake driver, so in that round the list would be
            // empty anyway and the message is the check that counts.
            EXPECT_EQ(Commands(), Strings());
            EXPECT_EQ(op.messages, Strings{kTextSplitsCommandMessage});
        }
        SCOPED_TRACE(emulated ? "file, emulated" : "file, live");
        op.openAnswers.push_back(file);
        Click(dialog->getFileButton);
        // Loading accepts the name as it stands in the file; the refusal comes at Send. Without
        // this check a file that failed to load could pass for a refused name.
        ASSERT_EQ(app.settings.sequenceList.values.segments[0], "SEGA;*RST");
        // A harmless sequence name, so that the refusal below can only be due to the segment from
        // the file.
        dialog->seqName->setText(QStringLiteral("SEQA"));
        fake.ClearCalls();
        op.messages.clear();
        Click(dialog->sendSequenceButton);
        EXPECT_EQ(Commands(), Strings());
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_NE(op.messages[0].find("nothing was sent"), std::string::npos) << op.messages[0];
    }
}

TEST_F(ListDlgTest, InTheEmulationRemoveFindsNothingAndShowOpensNoChooser) {
    // Swapped in before opening, so the panel works with the emulation from its first query on.
    app.instrument = std::make_unique<CEmulatedInstrument>();
    Open();
    Type(dialog->seqName, QStringLiteral("SEQA"));
    // Sending succeeds without a message, yet the catalog stays empty: Show has no names to offer,
    // and Remove does not find SEQA and so leaves it in the field.
    Click(dialog->sendSequenceButton);
    Click(dialog->showSequenceButton);
    Click(dialog->removeSequenceButton);
    EXPECT_TRUE(op.catalogs.empty());
    EXPECT_EQ(dialog->seqName->text(), QStringLiteral("SEQA"));
    EXPECT_EQ(op.messages, Strings());
}

} // namespace

namespace {

using ListPanelsInTheFrame = FrameFixture;

// The Panels menu's two list panels open their dialogs, and Sync keeps them.
TEST_F(ListPanelsInTheFrame, OpenTheirDialogsAndSyncKeepsThem) {
    Start();
    for (const char* title : {kSequenceListPanelTitle, kFrequencyListPanelTitle}) {
        frame->ShowPanel(title);
        // A QPointer turns null when its widget is destroyed. The comparison after Sync therefore
        // fails if the dialog was closed or rebuilt, and cannot be fooled by a new dialog at the
        // old address.
        QPointer<QWidget> shown = Current()->dialog;
        EXPECT_TRUE(qobject_cast<CListDlg*>(shown.data()) ||
                    qobject_cast<CFreqListDlg*>(shown.data()))
            << title;
        frame->Sync();
        EXPECT_EQ(Current()->dialog, shown) << title;
    }
}

} // namespace
