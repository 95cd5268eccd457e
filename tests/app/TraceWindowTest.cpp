// The I/O trace window on the real widgets: rows as calls are recorded,
// failed calls in red with their errors under them, the filter, Pause,
// Clear, Copy, and the two Save buttons against small expected files.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "app/TraceModel.h"
#include "app/TraceWindow.h"
#include "instrument/Instrument.h"
#include "instrument/TraceCall.h"
#include "instrument/TraceRecorder.h"
#include "support/RecordingOperator.h"

namespace {

// The stream is binary so that line ends compare byte for byte with the expected files. A file
// that cannot be opened reads as an empty string; no error is raised here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Expected(const char* name) {
    return ReadFile(std::string(KVX_TEST_DATA_DIR) + "/" + name);
}

class TraceWindowTest : public ::testing::Test {
protected:
    TraceWindowTest() {
        // The expected files hold UTC times.
        setenv("TZ", "UTC", 1);
        // The C library takes a changed TZ up only once tzset is called, which is why the
        // destructor calls it again after removing the variable.
        tzset();
        // The recorder asks this function for the time, so starts and durations are exactly what
        // Begin and End put into `now`. Clock zero is paired with twelve hours after the epoch, so
        // a call starting at 2 ms is shown as 12:00:00.002.
        recorder.SetClock([this] { return now; },
                          std::chrono::system_clock::time_point(std::chrono::hours(12)));
    }
    ~TraceWindowTest() override {
        unsetenv("TZ");
        tzset();
    }

    // A call starting on the next millisecond and lasting `micros`.
    CTraceCall& Begin(const char* operation, TraceCallKind kind, const char* command) {
        // The start depends only on how many calls came before, not on how long they lasted. End
        // has to add less than 1000 microseconds, or the next Begin would turn the clock back.
        now = std::chrono::milliseconds(calls++);
        // The optional keeps the call alive between Begin and End. emplace destroys the previous
        // call first, so a reference returned earlier must not be used after the next Begin.
        call.emplace(&recorder, operation, kind, command);
        return *call;
    }
    void End(int micros, int32_t status = 0) {
        // The clock moves before Finish, so the call ends `micros` after its start: 400 is shown
        // as 0.400 ms. Begin must have run first, since `call` starts out empty.
        now += std::chrono::microseconds(micros);
        call->Finish(status);
    }

    // The session the expected files show: a setting, a query, a rejected
    // amplitude with the report that read its error, two good settings.
    void RecordSession() {
        // These are seven calls, and the one attached error makes them eight table rows. The tests
        // count on the order: the failed SetVoltage is row 2 and its error row 3.
        Begin("SetFunction", TraceCallKind::Command, "SOUR:FUNC ").SentText("SIN");
        End(250);
        Begin("GetFunction", TraceCallKind::Query, "SOUR:FUNC?").ReceivedText("SIN\n");
        End(180);
        Begin("SetVoltage", TraceCallKind::Command, "VOLT").SentReal(9.0);
        End(400, kStatusInstrumentReportsError);
        Begin("ErrorQuery", TraceCallKind::Driver, "").ReceivedEntry(-222, "Data out of range");
        End(150);
        // The error is attached after the query that read it was recorded, yet it belongs to the
        // failed SetVoltage and is shown above the ErrorQuery row.
        recorder.AttachInstrumentError(-222, "Data out of range");
        Begin("ErrorQuery", TraceCallKind::Driver, "").ReceivedEntry(0, "No error");
        End(150);
        Begin("SetVoltage", TraceCallKind::Command, "VOLT").SentReal(0.5);
        End(300);
        Begin("SetOutputAmplitude", TraceCallKind::Command, "OUTP:AMPL ").SentInteger(3);
        End(200);
    }

    QString Cell(int row, int column) const {
        return window.Model()->index(row, column).data().toString();
    }
    // An error row has no operation of its own, so it stands in the list as "error". One
    // comparison then checks both the order of the calls and the place of their errors.
    QStringList Operations() const {
        QStringList names;
        for (int row = 0; row < window.Model()->rowCount(); ++row)
            names << (window.Model()->IsErrorRow(row) ? QStringLiteral("error")
                                                      : Cell(row, CTraceModel::Operation));
        return names;
    }
    std::string TempPath(const char* name) const {
        return std::string(::testing::TempDir()) + "/" + name;
    }

    std::chrono::nanoseconds now{0};
    int calls = 0;
    // The call and the window are given this recorder's address. Both are declared after it and
    // are therefore destroyed before it; the window, declared last, goes first of all.
    CTraceRecorder recorder;
    std::optional<CTraceCall> call;
    RecordingOperator op;
    CTraceWindow window{op, &recorder, nullptr};
};

TEST_F(TraceWindowTest, RowsAppearAsCallsAreMadeWithFailuresRedAndTheirErrorsBeneath) {
    window.show();
    RecordSession();
    // The window's own timer takes the calls in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model()->rowCount() >= 8; }, 5000));
    // The wait accepts eight rows or more, so a surplus row fails here with its count instead of
    // running into the timeout.
    ASSERT_EQ(window.Model()->rowCount(), 8);
    EXPECT_EQ(Operations(),
              (QStringList{"SetFunction", "GetFunction", "SetVoltage", "error", "ErrorQuery",
                           "ErrorQuery", "SetVoltage", "SetOutputAmplitude"}));
    // The real value brings its own space after "VOLT", while the commands used with SentText and
    // SentInteger already end in one.
    EXPECT_EQ(Cell(2, CTraceModel::Sent), "VOLT 9");
    // The newline that ends the reply is shown as a backslash and an n, which keeps the reply on
    // one line.
    EXPECT_EQ(Cell(1, CTraceModel::Received), "SIN\\n");
    EXPECT_EQ(Cell(3, 0), "Instrument reports error: -222,\"Data out of range\"");
    // An error's text sits in column 0 and stretches over the whole row; the row of a call keeps
    // its columns.
    EXPECT_TRUE(window.findChild<QTreeView*>("calls")->isFirstColumnSpanned(3, QModelIndex()));
    EXPECT_FALSE(window.findChild<QTreeView*>("calls")->isFirstColumnSpanned(2, QModelIndex()));
    const auto color = [this](int row) {
        return window.Model()->index(row, CTraceModel::Status).data(Qt::ForegroundRole);
    };
    EXPECT_EQ(color(2).value<QColor>(), QColor(192, 0, 0));
    EXPECT_EQ(color(3).value<QColor>(), QColor(192, 0, 0));
    // A call that succeeded gives no color at all, so the view paints it in its ordinary text
    // color.
    EXPECT_FALSE(color(1).isValid());

    // An error read after its call was shown goes under it.
    recorder.AttachInstrumentError(-224, "Illegal parameter value");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model()->rowCount() >= 9; }, 5000));
    ASSERT_EQ(window.Model()->rowCount(), 9);
    // Later calls have succeeded since, but the new error still goes to the failed SetVoltage,
    // below its first error in row 3.
    EXPECT_EQ(Cell(4, 0), "Instrument reports error: -224,\"Illegal parameter value\"");
    EXPECT_TRUE(window.findChild<QTreeView*>("calls")->isFirstColumnSpanned(4, QModelIndex()));
}

TEST_F(TraceWindowTest, ErrorsOnlyPauseAndClear) {
    RecordSession();
    // Refresh takes the recorded calls in at once, so this test need not wait for the timer.
    window.Refresh();
    QTest::mouseClick(window.findChild<QCheckBox*>("errorsOnly"), Qt::LeftButton);
    // The filter keeps an error row together with the failed call above it.
    EXPECT_EQ(Operations(), (QStringList{"SetVoltage", "error"}));
    QTest::mouseClick(window.findChild<QCheckBox*>("errorsOnly"), Qt::LeftButton);
    EXPECT_EQ(window.Model()->rowCount(), 8);

    // Paused, the table stands still while capture goes on.
    QTest::mouseClick(window.findChild<QPushButton*>("pause"), Qt::LeftButton);
    EXPECT_TRUE(window.Paused());
    Begin("Abort", TraceCallKind::Command, "ABOR");
    End(100);
    window.Refresh();
    EXPECT_EQ(window.Model()->rowCount(), 8);
    QTest::mouseClick(window.findChild<QPushButton*>("pause"), Qt::LeftButton);
    // Leaving Pause catches up by itself: the call made meanwhile appears without another Refresh.
    EXPECT_EQ(window.Model()->rowCount(), 9);

    QTest::mouseClick(window.findChild<QPushButton*>("clear"), Qt::LeftButton);
    EXPECT_EQ(window.Model()->rowCount(), 0);
    // The recorder is emptied along with the table; otherwise the old calls could come back with
    // the next Refresh.
    EXPECT_EQ(recorder.Size(), 0u);
    Begin("Abort", TraceCallKind::Command, "ABOR");
    End(100);
    window.Refresh();
    EXPECT_EQ(Operations(), QStringList{"Abort"});
}

TEST_F(TraceWindowTest, SavesWhatTheTableShowsAndTheScriptOfItsSettings) {
    RecordSession();
    window.Refresh();
    const std::string text = TempPath("trace.txt");
    const std::string script = TempPath("trace.scpi");
    // The answers are used in order, the first path by the text button and the second by the
    // script button.
    op.saveAnswers = {text, script};
    QTest::mouseClick(window.findChild<QPushButton*>("saveText"), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QPushButton*>("saveScript"), Qt::LeftButton);
    EXPECT_EQ(ReadFile(text), Expected("trace-table.txt"));
    EXPECT_EQ(ReadFile(script), Expected("trace-script.scpi"));
    EXPECT_TRUE(op.messages.empty());

    // The filter applies to what is saved; nothing is written on Cancel.
    window.findChild<QCheckBox*>("errorsOnly")->setChecked(true);
    ASSERT_TRUE(window.SaveAsText(text, nullptr));
    // Fields are separated by tabs. Nothing was received, so two tabs stand between the sent text
    // and the status.
    EXPECT_EQ(ReadFile(text),
              "12:00:00.002\t0.400 ms\tSetVoltage\tVOLT 9\t\t0xBFFC0D07 instrument error\n"
              "  Instrument reports error: -222,\"Data out of range\"\n");
    QTest::mouseClick(window.findChild<QPushButton*>("saveText"), Qt::LeftButton);
    EXPECT_EQ(op.events.back(), "save");

    // A file that cannot be written is reported.
    op.saveAnswers = {"/nonexistent-dir/trace.txt"};
    QTest::mouseClick(window.findChild<QPushButton*>("saveScript"), Qt::LeftButton);
    ASSERT_EQ(op.messages.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(op.messages[0].rfind("Unable to write /nonexistent-dir/trace.txt: ", 0), 0u)
        << op.messages[0];
}

TEST_F(TraceWindowTest, CopiesTheSelectedRowsInTableOrder) {
    RecordSession();
    window.Refresh();
    QItemSelectionModel* selection = window.findChild<QTreeView*>("calls")->selectionModel();
    const auto select = [&](int row) {
        // Select adds to the selection instead of replacing it, and Rows extends it over all
        // columns.
        selection->select(window.Model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // The rows are picked in reverse, so text copied in the order of selection would put the error
    // first.
    select(3);
    select(2);
    QTest::mouseClick(window.findChild<QPushButton*>("copy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "12:00:00.002\t0.400 ms\tSetVoltage\tVOLT 9\t\t0xBFFC0D07 instrument error\n"
              "  Instrument reports error: -222,\"Data out of range\"\n");
}

TEST(TraceWindow, CallsPushedOutOfTheRingLeaveTheTable) {
    // The ring holds three calls. Error rows do not count towards that, as the two rounds below
    // show.
    CTraceRecorder recorder(3);
    RecordingOperator op;
    CTraceWindow window(op, &recorder, nullptr);
    for (int i = 0; i < 2; ++i) {
        CTraceCall call(&recorder, "SetOutputAmplitude", TraceCallKind::Command, "OUTP:AMPL ");
        call.SentInteger(i);
        call.Finish(i == 0 ? kStatusTimeout : 0);
    }
    // Call 0 timed out and takes the error, so two calls and one error give three rows.
    recorder.AttachInstrumentError(-1, "first");
    window.Refresh();
    ASSERT_EQ(window.Model()->rowCount(), 3);
    for (int i = 2; i < 6; ++i) {
        CTraceCall call(&recorder, "SetOutputAmplitude", TraceCallKind::Command, "OUTP:AMPL ");
        call.SentInteger(i);
        call.Finish(0);
    }
    window.Refresh();
    // Calls 2 to 5 push out 0, 1 and 2, and the error leaves with its call. The three rows are now
    // calls 3, 4 and 5, hence row + 3 below.
    ASSERT_EQ(window.Model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window.Model()->index(row, CTraceModel::Sent).data().toString(),
                  QStringLiteral("OUTP:AMPL %1").arg(row + 3));
}

TEST(TraceWindow, InEmulationSaysThereIsNoTraffic) {
    RecordingOperator op;
    // A null recorder is what tells the window that it runs in emulation. The note then takes the
    // place of the table, and the controls that need calls are disabled.
    CTraceWindow window(op, nullptr, nullptr);
    ASSERT_NE(window.findChild<QLabel*>("emulationNote"), nullptr);
    EXPECT_EQ(window.findChild<QLabel*>("emulationNote")->text().toStdString(),
              kTraceEmulationNote);
    EXPECT_EQ(window.findChild<QTreeView*>("calls"), nullptr);
    EXPECT_FALSE(window.findChild<QPushButton*>("saveText")->isEnabled());
    EXPECT_FALSE(window.findChild<QCheckBox*>("errorsOnly")->isEnabled());
    EXPECT_EQ(window.windowTitle(), "I/O Trace");
}

} // namespace
