// The Import Waveform window on the real driver and VISA libraries against
// the simulator: waveforms from a CSV file, a spreadsheet's export, a 16-bit
// WAV file and a full-memory noise shape are sent, found in the catalog and
// read back point for point; the sine is then played in ARB mode. It runs
// under a locale whose decimal point is a comma.
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "controls/Engineering.h"
#include "e2e/LiveRig.h"
#include "lists/CatalogNames.h"
#include "support/RecordingOperator.h"
#include "support/TestFileDir.h"
#include "support/TestLocale.h"
#include "waveforms/ImportDlg.h"

namespace {

using Points = std::vector<double>;

// The values as the segment text carries them: six decimals.
Points AsSent(const Points& points) {
    Points sent;
    sent.reserve(points.size());
    for (double v : points)
        sent.push_back(Reals(Engineering::FormatF(v)).front());
    return sent;
}

// The selected segment's points, through a driver session of the test's
// own with room for the whole reply.
Points ReadBack(LiveRig& rig, const std::string& name) {
    const LoadedLibraries& l = Libraries();
    ViSession vi = 0;
    std::string resource = rig.Resource();
    if (l.driver.init(resource.data(), 0, 0, &vi) != 0)
        return {};
    std::string select = "SOUR:LIST:SEGM:SEL ";
    std::string value = name;
    l.driver.cmdString(vi, select.data(), value.data(), 0);
    std::vector<char> reply(16 * 1024 * 1024);
    std::string query = "SOUR:LIST:SEGM:VOLT?";
    const ViStatus status =
        l.driver.cmdString_Q(vi, query.data(), static_cast<ViInt32>(reply.size()), reply.data());
    l.driver.close(vi);
    if (status < 0)
        return {};
    return Reals(reply.data());
}

std::string Put16(int16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Put32(uint32_t v) {
    return Put16(static_cast<int16_t>(v & 0xFFFF)) + Put16(static_cast<int16_t>(v >> 16));
}

TEST(ImportLive, WaveformsFromFilesAndShapesReachTheSimulatorPointForPoint) {
    UseBuildLibraries();
    LiveRig rig(Transport::Socket);
    // Room for a full segment in the comma format.
    ASSERT_TRUE(rig.Start({"--max-message", "8388608"})) << rig.Error();
    TestLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Active()) << locale.Why();
    TestFileDir dir("kvx-import-live");

    RecordingOperator op;
    SfpApp app{op};
    app.instrument = rig.Open(op, 30000);
    ASSERT_TRUE(app.instrument) << rig.Error();
    CImportDlg dialog(nullptr, app);
    dialog.show();
    dialog.ReadLimit();

    // A 100,000-point sine, one value per line, 17 significant digits.
    Points sine(100000);
    {
        std::string text;
        for (std::size_t i = 0; i < sine.size(); ++i) {
            sine[i] = 0.8 * std::sin(2 * M_PI * 3 * static_cast<double>(i) / 100000.0);
            char line[40];
            std::snprintf(line, sizeof line, "%.17g\n", sine[i]);
            text += line;
        }
        // snprintf wrote the comma locale's decimal point: put "." back.
        for (char& c : text)
            if (c == ',')
                c = '.';
        TestFileDir::Write(dir.PathOf("sine.csv"), text);
    }
    // A spreadsheet's export: header, semicolons, decimal commas, time first.
    TestFileDir::Write(dir.PathOf("sheet.csv"),
                       "Zeit;Spannung\n0;0,5\n0,001;-0,25\n0,002;1,125\n0,003;-2\n0,004;0\n");
    // A 16-bit mono WAV file.
    {
        const int16_t samples[] = {0, 16384, 32767, -16384, -32768, 8192};
        std::string data;
        for (int16_t s : samples)
            data += Put16(s);
        std::string body = "WAVEfmt " + Put32(16) + Put16(1) + Put16(1) + Put32(44100) +
                           Put32(88200) + Put16(2) + Put16(16) + "data" +
                           Put32(static_cast<uint32_t>(data.size())) + data;
        TestFileDir::Write(dir.PathOf("tone.wav"),
                           "RIFF" + Put32(static_cast<uint32_t>(body.size())) + body);
    }

    struct Case {
        const char* name;
        std::function<void()> choose; // sets the window's source
        Points expected;              // the points the segment must hold
    };
    const Case cases[] = {
        {"NOISE",
         [&] {
             dialog.shapeSource->setChecked(true);
             dialog.shapeCombo->setCurrentIndex(dialog.shapeCombo->findText("Noise"));
             dialog.shapeSeed->setValue(5);
             dialog.shapePoints->setValue(1000);
             dialog.shapePoints->setValue(262144);
             dialog.scalePeakToPeak->setChecked(true);
             dialog.peakToPeak->setValue(1);
         },
         {}},
        {"SHEET",
         [&] {
             ASSERT_TRUE(dialog.LoadFile(QString::fromStdString(dir.PathOf("sheet.csv"))));
             dialog.scaleAsIs->setChecked(true);
         },
         {0.5, -0.25, 1.125, -2, 0}},
        {"TONE",
         [&] {
             ASSERT_TRUE(dialog.LoadFile(QString::fromStdString(dir.PathOf("tone.wav"))));
             dialog.scalePeakToPeak->setChecked(true);
             dialog.peakToPeak->setValue(2);
             dialog.offset->setValue(0);
         },
         AsSent({-1 + 2 * 32768 / 65535.0, -1 + 2 * 49152 / 65535.0, 1, -1 + 2 * 16384 / 65535.0,
                 -1, -1 + 2 * 40960 / 65535.0})},
        {"SINE",
         [&] {
             ASSERT_TRUE(dialog.LoadFile(QString::fromStdString(dir.PathOf("sine.csv"))));
             dialog.scaleAsIs->setChecked(true);
         },
         AsSent(sine)},
    };
    // The full-memory noise goes first, into an empty memory; each but the
    // last, the sine, is removed again and leaves room for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        const Points prepared = dialog.Prepared().points;
        ASSERT_TRUE(dialog.Prepared().problem.empty()) << dialog.Prepared().problem;
        const Points expected = c.expected.empty() ? AsSent(prepared) : c.expected;
        dialog.nameEdit->setText(QString::fromLatin1(c.name).toLower());
        QTest::mouseClick(dialog.sendButton, Qt::LeftButton);
        EXPECT_EQ(op.messages, std::vector<std::string>());
        EXPECT_TRUE(dialog.statusLabel->text().contains("catalog lists it"))
            << dialog.statusLabel->text().toStdString();
        const Points back = ReadBack(rig, c.name);
        ASSERT_EQ(back.size(), expected.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < back.size(); ++i)
            wrong += std::fabs(back[i] - expected[i]) > 1e-12;
        EXPECT_EQ(wrong, 0u);
        if (std::string(c.name) != "SINE") {
            app.instrument->SelectSegment(c.name, 1);
            app.instrument->DeleteSelectedSegment();
        }
    }
    EXPECT_EQ(SplitCatalog(rig.Query("SOUR:LIST:SEGM:CAT?")), std::vector<std::string>{"SINE"});

    // Played in ARB mode.
    app.instrument->SetUserFunction("SINE", 1);
    app.instrument->SetFunction(FunctionCode::User, 1);
    app.instrument->Initiate();
    auto state = rig.State();
    EXPECT_EQ(state["running"], "1");
    EXPECT_EQ(state["function"], "USER");
    EXPECT_EQ(state["user"], "SINE");
    EXPECT_EQ(state["errors"], "");
    const std::vector<std::string> log = rig.SimLog();
    bool initiated = false;
    for (const std::string& line : log)
        initiated = initiated || line.find("INIT") != std::string::npos;
    EXPECT_TRUE(initiated);
}

} // namespace
