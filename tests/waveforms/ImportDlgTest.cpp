// The Import Waveform window on the real widgets: what Send sends and in
// which order, what it refuses before sending anything, one report when the
// instrument fails, and the File menu item that opens the one window.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "instrument/AppState.h"
#include "lists/ListText.h"
#include "support/FrameFixture.h"
#include "support/RecordingOperator.h"
#include "support/TestFileDir.h"
#include "waveforms/ImportDlg.h"
#include "waveforms/PreviewPlot.h"

namespace {

using Strings = std::vector<std::string>;

// Records the segment operations with their arguments; fails the operation
// named in `failing`, as a live instrument does.
class SegmentInstrument final : public CInstrument {
public:
    Strings calls;
    std::string failing;
    std::string catalog = "OTHER";
    std::string lastVoltages;

    void Op(const std::string& what) {
        calls.push_back(what);
        if (what.rfind(failing, 0) == 0 && !failing.empty()) {
            lastStatus = static_cast<int32_t>(0xBFFF0000u);
            throw InstrumentError();
        }
    }
    void SelectSegment(const char* name, int32_t flag) override {
        Op("SelectSegment " + std::string(name) + " " + std::to_string(flag));
        selected = name;
    }
    void DefineSegmentLength(int32_t length, int32_t flag) override {
        Op("DefineSegmentLength " + std::to_string(length) + " " + std::to_string(flag));
    }
    void SetSegmentVoltages(const char* list, int32_t flag) override {
        lastVoltages = list;
        Op("SetSegmentVoltages " + std::to_string(flag));
        // Stored in upper case, as the generator does.
        std::string upper = selected;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        catalog += "," + upper;
    }
    void GetSegmentCatalog(char* buffer) override {
        Op("GetSegmentCatalog");
        std::snprintf(buffer, kCatalogBufferSize, "%s", catalog.c_str());
    }
    void GetVoltageUnit(VoltageUnit* unit) override { *unit = VoltageUnit::VoltsPeak; }
    void GetVoltageMax(double* value) override { *value = 5.12; }
    const char* ErrorMessage(int32_t) override { return "it broke"; }

    std::string selected;
};

class ImportWindow : public ::testing::Test {
protected:
    ImportWindow() {
        auto owned = std::make_unique<SegmentInstrument>();
        instrument = owned.get();
        app.instrument = std::move(owned);
        dialog = std::make_unique<CImportDlg>(nullptr, app);
        dialog->show();
        dialog->ReadLimit();
    }

    void Send(const QString& name) {
        dialog->nameEdit->setText(name);
        QTest::mouseClick(dialog->sendButton, Qt::LeftButton);
    }

    TestFileDir dir{"kvx-importdlg"};
    RecordingOperator op;
    AppState app{op};
    SegmentInstrument* instrument = nullptr;
    std::unique_ptr<CImportDlg> dialog;
};

TEST_F(ImportWindow, SendsASpreadsheetFileAsASegmentAndFindsItInTheCatalog) {
    const std::string path = dir.PathOf("sheet.csv");
    TestFileDir::Write(path, "Time;Signal\n0;0\n0,5;1,5\n1;3\n1,5;1,5\n2;0\n");
    op.openAnswers.push_back(path);
    QTest::mouseClick(dialog->browseButton, Qt::LeftButton);
    EXPECT_TRUE(dialog->fileSource->isChecked());
    EXPECT_TRUE(dialog->fileInfo->text().contains("semicolon, decimal comma, header line"));
    EXPECT_TRUE(dialog->fileInfo->text().contains("time: 2 samples/s"));
    EXPECT_EQ(dialog->columnCombo->currentText(), "Signal");

    // As they are: the values of the file.
    dialog->scaleAsIs->setChecked(true);
    Send("wave_1");
    EXPECT_EQ(instrument->calls, (Strings{"SelectSegment wave_1 1", "DefineSegmentLength 5 1",
                                          "SetSegmentVoltages 1", "GetSegmentCatalog"}));
    EXPECT_EQ(instrument->lastVoltages, "0.000000,1.500000,3.000000,1.500000,0.000000 ");
    EXPECT_TRUE(dialog->statusLabel->text().contains("catalog lists it"))
        << dialog->statusLabel->text().toStdString();
    EXPECT_TRUE(op.messages.empty());

    // Scaled to 2 Vpp around -1 V, resampled to 9 points.
    instrument->calls.clear();
    dialog->scalePeakToPeak->setChecked(true);
    dialog->peakToPeak->setValue(2);
    dialog->offset->setValue(-1);
    dialog->lengthResample->setChecked(true);
    dialog->resampleCount->setValue(9);
    EXPECT_EQ(dialog->plot->Points().size(), 9u);
    Send("wave_2");
    EXPECT_EQ(instrument->calls[1], "DefineSegmentLength 9 1");
    EXPECT_EQ(instrument->lastVoltages, "-2.000000,-1.500000,-1.000000,-0.500000,0.000000,"
                                        "-0.500000,-1.000000,-1.500000,-2.000000 ");
}

TEST_F(ImportWindow, RefusesBeforeSendingAnything) {
    struct Case {
        const char* name;
        QString segment;
        std::function<void(CImportDlg&)> setUp;
        std::string message; // empty: Send is disabled and the length says why
    };
    const std::string bad = dir.PathOf("bad.csv");
    TestFileDir::Write(bad, "1\n2\nnan\n");
    const Case cases[] = {
        {"semicolon in the name",
         "A;RST",
         {},
         "A segment name cannot hold a semicolon or a control character: nothing was sent."},
        {"line end in the name",
         "A\nB",
         {},
         "A segment name cannot hold a semicolon or a control character: nothing was sent."},
        {"no name", "", {}, "Type a segment name first: nothing was sent."},
        {"more points than the generator holds", "BIG",
         [](CImportDlg& d) { d.shapePoints->setValue(300000); }, ""},
        {"too few points", "TINY", [](CImportDlg& d) { d.shapePoints->setValue(3); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = std::make_unique<CImportDlg>(nullptr, app);
        op.messages.clear();
        instrument->calls.clear();
        if (c.setUp)
            c.setUp(*dialog);
        if (c.message.empty()) {
            EXPECT_FALSE(dialog->sendButton->isEnabled());
            EXPECT_TRUE(
                dialog->lengthLabel->text().contains(c.name[0] == 'm' ? "262,144" : "at least 4"));
            dialog->nameEdit->setText(c.segment);
            dialog->OnSend();
            EXPECT_EQ(op.messages.size(), 1u);
        } else {
            Send(c.segment);
            EXPECT_EQ(op.messages, (Strings{c.message}));
        }
        EXPECT_TRUE(instrument->calls.empty());
    }
    // A bad file: its message, and no points to send.
    op.messages.clear();
    EXPECT_FALSE(dialog->LoadFile(QString::fromStdString(bad)));
    EXPECT_EQ(op.messages, (Strings{"Line 3, column 1: \"nan\" is not a finite number."}));
    EXPECT_TRUE(dialog->plot->Points().empty());
    EXPECT_FALSE(dialog->sendButton->isEnabled());
}

TEST_F(ImportWindow, AFailedSendIsReportedOnceAndGoesNoFurther) {
    instrument->failing = "SetSegmentVoltages";
    Send("WAVE");
    EXPECT_EQ(instrument->calls, (Strings{"SelectSegment WAVE 1", "DefineSegmentLength 1000 1",
                                          "SetSegmentVoltages 1"}));
    EXPECT_EQ(op.messages, (Strings{"it broke"}));
    EXPECT_EQ(dialog->statusLabel->text(), "The segment was not sent.");
}

TEST_F(ImportWindow, ClipsAtTheInstrumentsLimitAndCountsIt) {
    EXPECT_EQ(dialog->limitLabel->text(), "Instrument limit: +/-5.12 V");
    dialog->shapePoints->setValue(4); // a sine of 0, 1, 0, -1
    dialog->peakToPeak->setValue(12);
    EXPECT_EQ(dialog->Prepared().clipped, 2u); // its two peaks
    EXPECT_EQ(dialog->clippedLabel->text(), "Clipped at the limit: 2");
    const auto [lo, hi] =
        std::minmax_element(dialog->Prepared().points.begin(), dialog->Prepared().points.end());
    EXPECT_EQ(*lo, -5.12);
    EXPECT_EQ(*hi, 5.12);
}

TEST_F(ImportWindow, ExportWritesTheSentPointsOneALine) {
    dialog->shapePoints->setValue(4);
    const std::string path = dir.PathOf("out.csv");
    op.saveAnswers.push_back(path);
    QTest::mouseClick(dialog->exportButton, Qt::LeftButton);
    // A 4-point sine scaled to 1 Vpp: 0, 0.5, 0, -0.5 (sin pi is not quite 0).
    const std::string text = TestFileDir::Contents(path);
    EXPECT_EQ(text.substr(0, 6), "0\n0.5\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(ImportWindow, ThePreviewZoomsWithWheelAndDragAndGoesBackOnDoubleClick) {
    CPreviewPlot* plot = dialog->plot;
    const QRect area = plot->PlotArea();
    EXPECT_EQ(plot->View(), WholeView(1000));
    QWheelEvent wheel(QPointF(area.left() + area.width() / 2, area.center().y()), QPointF(),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_EQ(plot->View().Count(), 800u);
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(area.left() + 10, area.center().y()));
    QTest::mouseMove(plot, QPoint(area.left() + 60, area.center().y()));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(area.left() + 60, area.center().y()));
    EXPECT_LT(plot->View().Count(), 800u);
    EXPECT_TRUE(dialog->readout->text().startsWith("Point "))
        << dialog->readout->text().toStdString();
    QTest::mouseDClick(plot, Qt::LeftButton, {}, area.center());
    EXPECT_EQ(plot->View(), WholeView(1000));
    // And by keyboard.
    plot->setFocus();
    QTest::keyClick(plot, Qt::Key_Plus);
    EXPECT_EQ(plot->View().Count(), 500u);
    QTest::keyClick(plot, Qt::Key_Home);
    EXPECT_EQ(plot->View(), WholeView(1000));
}

class ImportMenu : public FrameFixture {};

TEST_F(ImportMenu, FileImportWaveformOpensOneModelessWindowOwnedByTheFrame) {
    Start();
    QAction* item = Item(frame->findChild<QMenu*>("fileMenu"), "Import &Waveform...");
    ASSERT_TRUE(item);
    item->trigger();
    CImportDlg* first = frame->ImportDialog();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parent(), frame.data());
    item->trigger();
    EXPECT_EQ(frame->ImportDialog(), first);
}

} // namespace
