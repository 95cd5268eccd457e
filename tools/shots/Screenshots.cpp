// Renders the frame with each panel, and each dialog, to PNG files in the
// folder given as the first argument, on the emulated instrument. Run it
// under the offscreen platform (tools/screenshots does). It prints the
// name of every file it writes, and what it could not render yet.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QPushButton>
#include <QPixmap>
#include <QTextBrowser>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "app/AboutDlg.h"
#include "app/DialogColors.h"
#include "app/MainFrame.h"
#include "app/ProgramIcon.h"
#include "app/QtOperator.h"
#include "app/SfpApp.h"
#include "app/TraceWindow.h"
#include "app/WaitingBox.h"
#include "controls/DialogUnits.h"
#include "controls/EditField.h"
#include "controls/IntDlg.h"
#include "controls/RealDlg.h"
#include "instrument/EmulatedInstrument.h"
#include "instrument/Instrument.h"
#include "instrument/TraceCall.h"
#include "instrument/TraceRecorder.h"
#include "lists/CatalogDlg.h"
#include "lists/SegListDlg.h"
#include "lists/WaveDlg.h"
#include "lists/ListPanelObjects.h"
#include "waveforms/ImportDlg.h"
#include "waveforms/PreviewPlot.h"
#include "panels/PanelObjects.h"
#include "panels/StatDlg.h"
#include "app/SelectDlg.h"

namespace {

QDir output;
int failures = 0;

void Save(QWidget& widget, const QString& name) {
    widget.show();
    QCoreApplication::processEvents();
    const QString path = output.filePath(name + QStringLiteral(".png"));
    if (widget.grab().save(path)) {
        std::printf("wrote %s\n", qPrintable(path));
    } else {
        std::printf("could not write %s\n", qPrintable(path));
        ++failures;
    }
    widget.hide();
}

// A live session as the trace shows it: the Main panel read, a rejected
// amplitude with the error its report read from the queue, and a good one.
void RecordLiveSession(CTraceRecorder& recorder) {
    using Kind = TraceCallKind;
    auto query = [&](const char* operation, const char* command, auto reply) {
        CTraceCall call(&recorder, operation, Kind::Query, command);
        if constexpr (std::is_same_v<decltype(reply), double>)
            call.ReceivedReal(reply);
        else
            call.ReceivedText(reply);
        call.Finish(0);
    };
    query("GetFunction", "SOUR:FUNC?", "SIN\n");
    query("GetVoltageUnit", "SOUR:VOLT:UNIT?", "V\n");
    query("GetVoltage", "VOLT?", 0.316227766);
    query("GetFrequency", "SOUR:FREQ? ", 1000.0);
    {
        CTraceCall call(&recorder, "SetVoltage", Kind::Command, "VOLT");
        call.SentReal(9.0);
        call.Finish(kStatusInstrumentReportsError);
    }
    for (int32_t code : {-222, 0}) {
        CTraceCall call(&recorder, "ErrorQuery", Kind::Driver, "");
        call.ReceivedEntry(code, code ? "Data out of range" : "No error");
        call.Finish(0);
        if (code)
            recorder.AttachInstrumentError(code, "Data out of range");
    }
    query("GetVoltage", "VOLT?", 0.316227766);
    {
        CTraceCall call(&recorder, "SetVoltage", Kind::Command, "VOLT");
        call.SentReal(1.5);
        call.Finish(0);
    }
    query("GetVoltage", "VOLT?", 1.5);
}

QString FileName(const std::string& title) {
    QString name = QString::fromStdString(title).toLower().simplified();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("frame-") + name;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    ApplyDialogColors(qtApp);
    // Menus, message boxes and panels share the dialog font, so that one
    // font engine serves every text the window shows.
    QApplication::setFont(DialogFont());
    output.setPath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!output.mkpath(QStringLiteral("."))) {
        std::printf("cannot create %s\n", qPrintable(output.path()));
        return 1;
    }

    CQtOperator qtOperator;
    SfpApp app(qtOperator);
    // The emulation, without searching for a generator.
    app.activeColour = kActiveColorEmulated;
    app.instrument = std::make_unique<CEmulatedInstrument>();
    auto frame = std::make_unique<CMainFrame>(app);
    qtOperator.SetWindow(frame.get());
    qtOperator.SetPollTimer(frame->PollTimer());
    frame->Initialise();
    // Every panel, the Modulation and list panels included whatever the menu
    // enables.
    for (const char* title : {kMainPanelTitle, kFrequencyPanelTitle, kModulationPanelTitle,
                              kCompanionPanelTitle, kStatusPanelTitle, kSequenceListPanelTitle,
                              kFrequencyListPanelTitle, kSegmentListPanelTitle}) {
        frame->ShowPanel(title);
        Save(*frame, FileName(title));
    }
    frame->ShowPanel(kMainPanelTitle);
    frame->show();
    // The three menus as they open on the emulation.
    for (QMenu* menu :
         {frame->findChild<QMenu*>("fileMenu"), frame->findChild<QMenu*>("systemsMenu"),
          frame->findChild<QMenu*>("panelsMenu"), frame->findChild<QMenu*>("helpMenu")}) {
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        QCoreApplication::processEvents();
        QString name = menu->title().remove(QLatin1Char('&')).toLower();
        Save(*menu, QStringLiteral("menu-") + name);
    }
    {
        // The Frequency panel in its telling states: a sweep with each pair of
        // edit modes, FSK, List and Contin. (its mode is the Main panel's).
        const InstrumentSettings kept = app.settings;
        const struct {
            FrequencyMode mode;
            SweepPairMode pair;
            const char* name;
        } states[] = {
            {FrequencyMode::Sweep, SweepPairMode::StartStop, "sweep-start-stop"},
            {FrequencyMode::Sweep, SweepPairMode::StartCenter, "sweep-start-center"},
            {FrequencyMode::Sweep, SweepPairMode::StartSpan, "sweep-start-span"},
            {FrequencyMode::Sweep, SweepPairMode::CenterSpan, "sweep-center-span"},
            {FrequencyMode::Sweep, SweepPairMode::CenterStop, "sweep-center-stop"},
            {FrequencyMode::Sweep, SweepPairMode::StopSpan, "sweep-stop-span"},
            {FrequencyMode::Fsk, SweepPairMode::StartStop, "fsk"},
            {FrequencyMode::List, SweepPairMode::StartStop, "list"},
            {FrequencyMode::Cw, SweepPairMode::StartStop, "contin"},
        };
        app.settings.fskFrequency1 = 1000.0;
        app.settings.fskFrequency2 = 2500.0;
        for (const auto& state : states) {
            // A square wave shows the frequency range too.
            app.settings.functionCode =
                state.mode == FrequencyMode::Cw ? FunctionCode::Square : kept.functionCode;
            app.settings.frequencyMode = state.mode;
            app.settings.sweepPairMode = state.pair;
            frame->ShowPanel(kFrequencyPanelTitle);
            Save(*frame, QStringLiteral("frame-frequency-panel-") + QLatin1String(state.name));
        }
        app.settings = kept;
        frame->ShowPanel(kMainPanelTitle);
    }
    {
        // The Modulation panel with phase modulation on (the loop above shows
        // it off), and the Status panel after the operator read the error
        // queue and the status byte.
        app.instrument->SetPhaseModulationState(OnOff::On, 1);
        app.instrument->SetPhaseModulationSource(PmSource::Internal, 1);
        app.instrument->SetPhaseModulationDeviation(90.0, 1);
        frame->ShowPanel(kModulationPanelTitle);
        Save(*frame, FileName(kModulationPanelTitle) + QStringLiteral("-enabled"));
        app.instrument->SetPhaseModulationState(OnOff::Off, 1);
        frame->ShowPanel(kStatusPanelTitle);
        if (auto* status = qobject_cast<CStatDlg*>(frame->Panels().currentPanel->dialog.data())) {
            status->readErrorButton->click();
            status->readStatusButton->click();
        }
        Save(*frame, FileName(kStatusPanelTitle) + QStringLiteral("-read"));
        frame->ShowPanel(kMainPanelTitle);
    }

    {
        CAboutDlg about(app, frame.get());
        Save(about, QStringLiteral("dialog-about"));
    }
    {
        CRealDlg real(frame.get());
        real.SetRange(1e-6, 60e6);
        real.SetValue(1000.0);
        Save(real, QStringLiteral("dialog-real-number"));
    }
    {
        CIntDlg integer(frame.get());
        integer.SetRange(0, 100);
        integer.value = 1;
        Save(integer, QStringLiteral("dialog-integer-number"));
    }
    {
        // As it shows when a call has taken 150 ms.
        QElapsedTimer since;
        since.start();
        CWaitingBox waiting(QStringLiteral("SOUR:FREQ?"), since, frame.get());
        waiting.adjustSize();
        Save(waiting, QStringLiteral("dialog-waiting-for-the-instrument"));
    }
    {
        CSelectDlg select({"VXI0::24::INSTR", "GPIB0::9::INSTR", "TCPIP0::127.0.0.1::5025::SOCKET"},
                          frame.get());
        Save(select, QStringLiteral("dialog-select-instrument"));
    }
    {
        // The waveform window with the zig-zag list, then with 100 points of
        // a damped sine.
        CWaveDlg wave(frame.get());
        InstrumentSettings segment;
        segment.segmentList.length = 4;
        segment.segmentList.values[0] = 0;
        segment.segmentList.values[1] = 1;
        segment.segmentList.values[2] = 0;
        segment.segmentList.values[3] = -1;
        wave.ShowSegment(segment);
        Save(wave, QStringLiteral("dialog-waveform-4-points"));
        segment.segmentList.length = kListCapacity;
        for (int i = 0; i < kListCapacity; ++i)
            segment.segmentList.values[static_cast<size_t>(i)] =
                8 * std::exp(-i / 60.0) * std::sin(2 * M_PI * i / 25);
        wave.ShowSegment(segment);
        Save(wave, QStringLiteral("dialog-waveform-100-points"));
    }
    {
        // The Segment List panel editing the zig-zag list, on its second point.
        InstrumentSettings& list = app.settings;
        list.segmentName = "ZIGZAG";
        list.segmentList.length = 4;
        list.segmentList.values[0] = 0;
        list.segmentList.values[1] = 1;
        list.segmentList.values[2] = 0;
        list.segmentList.values[3] = -1;
        frame->ShowPanel(kSegmentListPanelTitle);
        if (auto* segments = qobject_cast<CSegListDlg*>(frame->Panels().currentPanel->dialog)) {
            segments->currentPoint->setText(QStringLiteral("2"));
            segments->OnCurrentEdited();
        }
        Save(*frame, QStringLiteral("frame-segment-list-panel-zigzag"));
        frame->ShowPanel(kMainPanelTitle);
    }
    {
        CCatalogDlg catalog(frame.get());
        catalog.SetNames({"SINC", "RAMP_UP", "PULSE_TRAIN_10US", "NOISE", "ARB1", "ZIGZAG",
                          "STAIRCASE", "DAMPED_SINE", "SQUARE_50", "TRIANGLE"});
        Save(catalog, QStringLiteral("dialog-catalog"));
    }
    {
        // The Sequence List panel with a sequence of three entries, on its
        // second, and the Frequency List panel with a list of four points.
        InstrumentSettings& lists = app.settings;
        const std::array<std::pair<int16_t, const char*>, 3> entries{
            {{2, "SINC"}, {5, "RAMP_UP"}, {1, "ZIGZAG"}}};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            lists.sequenceList.values.repeats[i] = entries[i].first;
            lists.sequenceList.values.segments[i] = entries[i].second;
        }
        lists.sequenceList.length = 3;
        lists.sequenceList.current = 2;
        lists.sequenceName = "DEMOSEQ";
        frame->ShowPanel(kSequenceListPanelTitle);
        Save(*frame, FileName(kSequenceListPanelTitle) + QStringLiteral("-filled"));
        const std::array<double, 4> points{1000.0, 2500.0, 10000.0, 125000.0};
        std::copy(points.begin(), points.end(), lists.frequencyList.values.begin());
        lists.frequencyList.length = 4;
        lists.frequencyList.current = 3;
        frame->ShowPanel(kFrequencyListPanelTitle);
        Save(*frame, FileName(kFrequencyListPanelTitle) + QStringLiteral("-filled"));
        frame->ShowPanel(kMainPanelTitle);
    }
    {
        CTraceRecorder recorder;
        RecordLiveSession(recorder);
        CTraceWindow trace(qtOperator, &recorder, frame.get());
        Save(trace, QStringLiteral("window-io-trace"));
        CTraceWindow emulated(qtOperator, nullptr, frame.get());
        Save(emulated, QStringLiteral("window-io-trace-emulation"));
    }
    {
        // The Import Waveform window on a full-memory sinc, scaled to 4 Vpp,
        // with the cursor on the main lobe.
        frame->ImportWaveform();
        CImportDlg* import = frame->ImportDialog();
        import->shapeCombo->setCurrentIndex(import->shapeCombo->findText(QStringLiteral("Sinc")));
        import->shapePoints->setValue(262144);
        import->shapeCycles->setValue(2);
        import->peakToPeak->setValue(4);
        import->nameEdit->setText(QStringLiteral("SINC2"));
        import->resize(640, 660);
        QCoreApplication::processEvents();
        CPreviewPlot* plot = import->plot;
        const QPoint lobe(plot->PlotArea().left() + plot->PlotArea().width() / 4,
                          plot->height() / 2);
        QMouseEvent move(QEvent::MouseMove, lobe, plot->mapToGlobal(lobe), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        Save(*import, QStringLiteral("window-import-waveform"));
    }
    frame->HelpContents();
    if (frame->findChild<QTextBrowser*>("helpBrowser"))
        Save(*frame->findChild<QTextBrowser*>("helpBrowser")->window(),
             QStringLiteral("help-contents"));
    else
        std::printf("missing: the help file was not found\n");
    {
        QPixmap icon = ProgramIconPixmap(128);
        const QString path = output.filePath(QStringLiteral("program-icon.png"));
        if (icon.save(path))
            std::printf("wrote %s\n", qPrintable(path));
        else
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
