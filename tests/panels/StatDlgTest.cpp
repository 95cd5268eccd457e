// The Status panel on the real widgets over the scripted driver fake, and on
// the emulation.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/ColorStatic.h"
#include "instrument/EmulatedInstrument.h"
#include "panels/PanelObjects.h"
#include "panels/StatDlg.h"
#include "support/PanelFixture.h"

namespace {

// Presses the Status panel's buttons over the scripted fake, and once over the emulated
// instrument, and compares the read-outs with the queued errors and status bytes. Opening or
// refreshing the panel asks the instrument nothing, so a value appears only after its button is
// pressed. A failed read empties its read-out, so an old value cannot be taken for a new one.
class StatDlgTest : public PanelFixture<CStatDlg, CStatObj> {
protected:
    // The three read-outs: error number, message, status byte.
    Strings Shown() const {
        return {dialog->errorNumber->Text().toStdString(),
                dialog->errorMessage->text().toStdString(),
                dialog->statusByte->text().toStdString()};
    }
};

TEST_F(StatDlgTest, OpensEmptyWithoutAskingAnything) {
    dialog = new CStatDlg(frame.centralWidget(), panel);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Shown(), (Strings{"", "", ""}));
    EXPECT_EQ(dialog->titleBar->Text(), QStringLiteral("Status Panel"));
    EXPECT_TRUE(dialog->errorMessage->isReadOnly());
    EXPECT_TRUE(dialog->statusByte->isReadOnly());
    // Sync leaves the panel alone.
    panel.dialog = dialog;
    // The dialog was built directly, so it is attached to the panel by hand first; otherwise
    // Refresh() would have no dialog to act on and the empty traffic would prove little.
    panel.Refresh();
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(StatDlgTest, EachPressReadsOneEntryOfTheErrorQueue) {
    fake.errorQueue = {{-113, "Undefined header"}, {-222, "Data out of range"}};
    Open();
    const Strings expected[] = {
        {"-113", "Undefined header", ""}, {"-222", "Data out of range", ""}, {"0", "No error", ""}};
    // Two errors are queued but the button is pressed three times: the third press finds the queue
    // empty and shows 0 with "No error".
    for (const Strings& shown : expected) {
        Click(dialog->readErrorButton);
        EXPECT_EQ(Shown(), shown);
    }
    EXPECT_EQ(fake.Traffic("error_query").size(), 3u);
    EXPECT_EQ(op.messages, Strings());
}

TEST_F(StatDlgTest, AFailedErrorQueryLeavesNoStaleEntryOnScreen) {
    fake.errorQueue = {{-113, "Undefined header"}};
    Open();
    Click(dialog->readErrorButton);
    fake.FailCall(1, kStatusTimeout);
    Click(dialog->readErrorButton);
    EXPECT_EQ(Shown(), (Strings{"", "", ""}));
}

TEST_F(StatDlgTest, ReadStatusShowsTheByteAndClearStatusKeepsWhatIsShown) {
    fake.errorQueue = {{-113, "Undefined header"}};
    Open();
    // 255 checks that the byte is shown unsigned, and 0 that a zero byte is shown as "0" and not
    // as an empty field.
    for (const auto& [byte, text] : {std::pair<int, const char*>{255, "255"}, {0, "0"}}) {
        fake.statusByte = static_cast<ViInt16>(byte);
        Click(dialog->readStatusButton);
        EXPECT_EQ(dialog->statusByte->text().toStdString(), text);
    }
    Click(dialog->readErrorButton);
    fake.ClearCalls();
    Click(dialog->clearStatusButton);
    EXPECT_EQ(Commands(), Strings{"cmd|*CLS||"});
    EXPECT_EQ(Shown(), (Strings{"-113", "Undefined header", "0"}));
}

// A failing Read Status or Clear Status is said, and Read Status leaves no
// old byte that could pass for a fresh one.
TEST_F(StatDlgTest, FailingStatusActionsAreReported) {
    Open();
    fake.statusByte = 64;
    Click(dialog->readStatusButton);
    fake.FailCall(1, kStatusTimeout);
    Click(dialog->readStatusButton);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
    EXPECT_EQ(dialog->statusByte->text(), QString());

    op.messages.clear();
    fake.statusByte = 16;
    // The failed read left the field empty, so 16 is read first to give the failing *CLS something
    // it must leave on screen.
    Click(dialog->readStatusButton);
    fake.FailCommand("*CLS", kStatusTimeout);
    Click(dialog->clearStatusButton);
    EXPECT_EQ(op.messages, Strings{"Time Out !"});
    EXPECT_EQ(dialog->statusByte->text(), QStringLiteral("16"));
}

TEST_F(StatDlgTest, TheEmulationHasNoErrors) {
    app.instrument = std::make_unique<CEmulatedInstrument>();
    Open();
    Click(dialog->readErrorButton);
    EXPECT_EQ(dialog->errorNumber->Text(), QStringLiteral("0"));
    // The emulation reports 0 with an empty text, where the fake's empty queue gives "No error".
    EXPECT_EQ(dialog->errorMessage->text(), QString());
}

} // namespace
